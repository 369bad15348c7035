/*
 * Keeps named values in an INI file of the user; the library's name is one such value under a
 * fixed key, and value() and setValue() both obtain a fresh QSettings from settings().
 */
#include "toolkit/UserSettings.h"
#include <QSettings>

namespace {
const QString libraryNameKey = QStringLiteral("library/name");

// QSettings cannot be copied, so returning it by value relies on C++17 constructing it in place.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orna"),
                     QStringLiteral("Orna"));
}
} // namespace

namespace UserSettings {
QVariant value(const QString& key, const QVariant& fallback) {
    return settings().value(key, fallback);
}

void setValue(const QString& key, const QVariant& value) {
    QSettings stored = settings();
    stored.setValue(key, value);
    stored.sync();
}

QString libraryName() {
    return value(libraryNameKey, QStringLiteral("Библиотека")).toString();
}

void setLibraryName(const QString& name) {
    setValue(libraryNameKey, name);
}
} // namespace UserSettings
