/*
 * Fixes an error's text and codes at construction, so what() already holds the message the user
 * sees.
 */
#include "data/DatabaseError.h"
#include <sqlite3.h>

namespace {

QString shownMessage(const QString& message, int code) {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, which
    // masks to 5, SQLITE_BUSY.
    if ((code & 0xff) != SQLITE_BUSY)
        return message;
    return QStringLiteral("Данные заняты другой программой, работающей с той же папкой данных. "
                          "Ничего не записано; повторите действие позже.\n(") +
           message + ')';
}

} // namespace

DatabaseError::DatabaseError(const QString& message, int code, int extendedCode)
    : std::runtime_error(shownMessage(message, code).toStdString()), m_code(code & 0xff),
      m_extendedCode(extendedCode ? extendedCode : code) {}

QString DatabaseError::message() const {
    return QString::fromStdString(what());
}

bool DatabaseError::busy() const {
    return m_code == SQLITE_BUSY;
}

DatabaseError DatabaseError::serverBusy(const QString& message) {
    DatabaseError error(QStringLiteral("Данные заняты другим рабочим местом. Ничего не "
                                       "записано; повторите действие позже.\n(") +
                        message + ')');
    // Set only now: given to the constructor, this code would wrap the text in the local-folder
    // message too.
    error.m_code = SQLITE_BUSY;
    error.m_extendedCode = SQLITE_BUSY;
    return error;
}
