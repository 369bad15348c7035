#include "data/DatabaseError.h"

DatabaseError::DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString DatabaseError::message() const {
    return QString::fromStdString(what());
}
