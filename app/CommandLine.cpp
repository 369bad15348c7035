#include "app/CommandLine.h"
#include "data/Backup.h"
#include "data/DatabaseError.h"
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

const char* const usage = "usage: orna [--folder DIR] [--backup FILE | --restore FILE [--force]]";

void report(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine command;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == "--force") {
            command.force = true;
            continue;
        }
        // Single-dash arguments and their values are Qt's own (-platform offscreen).
        if (!argument.startsWith("--"))
            continue;
        QString* value = argument == "--folder"    ? &command.folder
                         : argument == "--backup"  ? &command.backupFile
                         : argument == "--restore" ? &command.restoreFile
                                                   : nullptr;
        if (!value || i + 1 == arguments.size() || arguments.at(i + 1).isEmpty()) {
            command.error = usage;
            return command;
        }
        *value = arguments.at(++i);
    }
    if ((!command.backupFile.isEmpty() && !command.restoreFile.isEmpty()) ||
        (command.force && command.restoreFile.isEmpty()))
        command.error = usage;
    // A desktop entry cannot expand "~" itself: "~/Orna" is the user's own folder.
    if (command.folder == "~" || command.folder.startsWith("~/"))
        command.folder = QDir::homePath() + command.folder.mid(1);
    for (QString* file : {&command.backupFile, &command.restoreFile})
        if (!file->isEmpty())
            *file = QFileInfo(*file).absoluteFilePath();
    return command;
}

bool enterStartFolder(const CommandLine& command) {
    if (command.folder.isEmpty())
        return true;
    if (!QDir().mkpath(command.folder) || !QDir::setCurrent(command.folder)) {
        report(
            QString("Не удалось открыть папку %1").arg(QDir::toNativeSeparators(command.folder)));
        return false;
    }
    return true;
}

int runCommand(const CommandLine& command) {
    const QString folder = QDir::currentPath();
    try {
        if (!command.backupFile.isEmpty()) {
            backupLibrary(folder, command.backupFile);
            report(QString("Копия библиотеки записана в %1")
                       .arg(QDir::toNativeSeparators(command.backupFile)));
        } else {
            restoreLibrary(command.restoreFile, folder, command.force);
            report(QString("Библиотека восстановлена в %1").arg(QDir::toNativeSeparators(folder)));
        }
    } catch (const DatabaseError& error) {
        report(error.message());
        return 1;
    }
    return 0;
}
