#pragma once
#include <QString>
#include <QVariant>

// What the windows remember for the user between runs (the library's name, a
// loan period, a label sheet): an INI file in the user's configuration folder,
// never in the start folder, so workstations sharing one folder keep their own.
// Tests point XDG_CONFIG_HOME at a folder of their own.
namespace UserSettings {
QVariant value(const QString& key, const QVariant& fallback = {});
// Written through at once, so a killed program keeps what was set before.
void setValue(const QString& key, const QVariant& value);

// The library's name printed on letters, slips and cards.
QString libraryName();
void setLibraryName(const QString& name);
} // namespace UserSettings
