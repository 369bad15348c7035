/*
 * Holds what the readers of foreign tables share: wording and raising their errors, loading a
 * file, finding a companion file and writing a time of day. Both error functions build their
 * message through cannotRead, so each such message names the file first and the fault after it.
 */
#include "data/foreign/ForeignFile.h"
#include "data/DatabaseError.h"
#include "data/Sqlite.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <sqlite3.h>

namespace {

QString cannotRead(const QString& file, const QString& what) {
    return "Не удалось прочитать таблицу «" + QDir::toNativeSeparators(file) + "»: " + what;
}

// What an SQLite result code says about a file being read.
QString readingFault(int code) {
    switch (code) {
    case SQLITE_CORRUPT:
        return QStringLiteral("файл повреждён");
    case SQLITE_NOTADB:
        return QStringLiteral("файл не является таблицей");
    case SQLITE_CANTOPEN:
        return QStringLiteral("файл не открывается");
    case SQLITE_IOERR:
        return QStringLiteral("ошибка чтения файла");
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY:
        return QStringLiteral("нет доступа к файлу");
    case SQLITE_NOMEM:
        return QStringLiteral("недостаточно памяти");
    case SQLITE_FULL:
        return QStringLiteral("нет места на диске");
    case SQLITE_TOOBIG: // the cap on a connection reading foreign files
        return QString("значение длиннее %1 МБ").arg(ForeignValueLimit / (1024 * 1024));
    default:
        return QStringLiteral("ошибка SQLite");
    }
}

} // namespace

void throwDamaged(const QString& file, const QString& what) {
    throw DatabaseError(cannotRead(file, what));
}

void throwUnreadableOwnTable(const QString& file, const DatabaseError& error) {
    // A busy file is not a damaged one, so the caller gets the error with its message and codes
    // unchanged.
    if (error.busy())
        throw error;
    const QString what = error.code() == 0
                             ? error.message()
                             : readingFault(error.code()) + " (" + error.message() + ")";
    throw DatabaseError(cannotRead(file, what), error.code(), error.extendedCode());
}

QString timeOfDayText(const QTime& time) {
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Dropping the zone from "HH:mm:ss t" leaves a blank at the end, which simplified() takes
    // away.
    format.remove(u't'); // the zone
    return locale.toString(time, format.simplified());
}

QByteArray readWholeFile(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throwDamaged(file, "файл не открывается (" + in.errorString() + ")");
    return in.readAll();
}

QString findBeside(const QString& file, const QString& suffix) {
    const QFileInfo info(file);
    // Only the last suffix is replaced: for "books.old.dbf" and "fpt" the name wanted is
    // "books.old.fpt".
    const QString wanted = info.completeBaseName() + '.' + suffix;
    const QDir dir = info.absoluteDir();
    // The folder is listed rather than the name tried directly, so that "BOOKS.FPT" is found for
    // "books.dbf" on a case-sensitive file system too. If several names differ only in case, the
    // first one listed is taken.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}
