/*
 * Turns the argument list into a CommandLine and carries out what it asks for when no main window
 * is wanted. Parsing touches nothing on disk: it fills the fields or sets an error. The start
 * folder is then entered as the process's current directory, and runCommand and runServe take the
 * library's folder from there, so enterStartFolder must succeed before either is called. Messages
 * go to stderr, and the return values are exit codes: 0 for done, 1 for failed work, 2 for a
 * listen address that cannot be read.
 */
#include "app/CommandLine.h"
#include "data/Backup.h"
#include "data/DatabaseError.h"
#include "data/Server.h"
#include "data/ServerCopy.h"
#include "toolkit/UserSettings.h"
#include "web/WebServer.h"
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// Every parsing error carries this same text in CommandLine::error; the caller prints it instead
// of running anything.
const char* const usage =
    "usage: orna [--folder DIR] [--backup FILE | --restore FILE [--force] | --copy-to CONNINFO "
    "[--grant-to ROLE] | --setup-server CONNINFO [--grant-to ROLE]]\n"
    "       orna [--folder DIR] --serve [--listen ADDRESS:PORT] [--title NAME]";

void report(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

// Fields are filled in one pass and the combinations are checked only afterwards, so the order of
// the options does not matter. An option given twice keeps its last value.
CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine command;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == "--force") {
            command.force = true;
            continue;
        }
        if (argument == "--serve") {
            command.serve = true;
            continue;
        }
        // Single-dash arguments and their values are Qt's own (-platform offscreen).
        if (!argument.startsWith("--"))
            continue;
        // Options that take a value differ only in the field they fill, so the name is mapped to a
        // pointer and one check and one assignment serve them all. A null pointer means an unknown
        // option.
        QString* value = argument == "--folder"         ? &command.folder
                         : argument == "--backup"       ? &command.backupFile
                         : argument == "--restore"      ? &command.restoreFile
                         : argument == "--copy-to"      ? &command.copyTo
                         : argument == "--setup-server" ? &command.setupServer
                         : argument == "--grant-to"     ? &command.grantTo
                         : argument == "--listen"       ? &command.listen
                         : argument == "--title"        ? &command.title
                                                        : nullptr;
        // An empty value is refused like a missing one, because from here on an empty field means
        // that the option was not given.
        if (!value || i + 1 == arguments.size() || arguments.at(i + 1).isEmpty()) {
            command.error = usage;
            return command;
        }
        *value = arguments.at(++i);
    }
    // At most one of these may be present: "--backup a --restore b" counts 2 and is a usage error,
    // while a count of 0 means the window or --serve.
    const int commands = int(!command.backupFile.isEmpty()) + int(!command.restoreFile.isEmpty()) +
                         int(!command.copyTo.isEmpty()) + int(!command.setupServer.isEmpty());
    // A modifier without its command is an error rather than ignored: --force needs --restore, and
    // --grant-to needs --copy-to or --setup-server.
    if (commands > 1 || (command.force && command.restoreFile.isEmpty()) ||
        (!command.grantTo.isEmpty() && command.copyTo.isEmpty() && command.setupServer.isEmpty()))
        command.error = usage;
    // --serve excludes the one-shot commands, and --listen and --title mean nothing without it.
    // --folder goes with every mode.
    if ((command.serve && commands > 0) ||
        (!command.serve && (!command.listen.isEmpty() || !command.title.isEmpty())))
        command.error = usage;
    // A desktop entry cannot expand "~" itself: "~/Orna" is the user's own folder.
    if (command.folder == "~" || command.folder.startsWith("~/"))
        command.folder = QDir::homePath() + command.folder.mid(1);
    // This has to happen before enterStartFolder changes the current directory. Started in
    // /home/me with "--folder /data --backup b", the snapshot goes to /home/me/b, not /data/b.
    for (QString* file : {&command.backupFile, &command.restoreFile})
        if (!file->isEmpty())
            *file = QFileInfo(*file).absoluteFilePath();
    return command;
}

bool enterStartFolder(const CommandLine& command) {
    if (command.folder.isEmpty())
        return true;
    // mkpath also succeeds when the folder already exists, so only a folder that can be neither
    // made nor entered fails here.
    if (!QDir().mkpath(command.folder) || !QDir::setCurrent(command.folder)) {
        report(
            QString("Не удалось открыть папку %1").arg(QDir::toNativeSeparators(command.folder)));
        return false;
    }
    return true;
}

namespace {

// A copy of the local files, or a restore into them, is of no use when the
// library lives on a server: it would copy or replace files nobody reads.
void refuseServerLibrary(const QString& folder) {
    // A value here means that the folder's library is on a server. The setting may hold a
    // password, so it is stripped before the text reaches the terminal.
    if (const std::optional<QString> server = Server::setting(folder))
        throw DatabaseError(QString("Библиотека этой папки хранится на сервере %1: её копию "
                                    "делает и восстанавливает администратор сервера "
                                    "(pg_dump, pg_restore).")
                                .arg(Server::withoutPassword(*server)));
}

void reportGrant(const QString& role) {
    if (!role.isEmpty())
        report(QString("Права библиотекарей выданы роли %1").arg(role));
}

} // namespace

// Expects a command for which runsCommand() is true: the last branch takes a restore for granted.
// Only DatabaseError becomes a message and exit code 1; other exceptions pass to the caller.
int runCommand(const CommandLine& command) {
    const QString folder = QDir::currentPath();
    try {
        // The two server commands skip this check, as they work on the server named in their own
        // connection string.
        if (command.copyTo.isEmpty() && command.setupServer.isEmpty())
            refuseServerLibrary(folder);
        if (!command.backupFile.isEmpty()) {
            backupLibrary(folder, command.backupFile);
            report(QString("Копия библиотеки записана в %1")
                       .arg(QDir::toNativeSeparators(command.backupFile)));
        } else if (!command.copyTo.isEmpty()) {
            const QString role = copyLibraryToServer(
                folder, command.copyTo,
                [](const QString& line) {
                    // One line, rewritten in place as the copy goes on.
                    std::fprintf(stderr, "\rКопирование на сервер: %s\033[K",
                                 line.toLocal8Bit().constData());
                },
                command.grantTo);
            // The progress line ends without a line break, so one is written before the next
            // message.
            std::fprintf(stderr, "\n");
            report(QString("Библиотека скопирована на сервер %1 от имени роли %2")
                       .arg(Server::withoutPassword(command.copyTo), role));
            reportGrant(command.grantTo);
        } else if (!command.setupServer.isEmpty()) {
            const QString role = setUpServerLibrary(command.setupServer, command.grantTo);
            report(QString("Библиотека на сервере %1 готова; установку выполнила роль %2")
                       .arg(Server::withoutPassword(command.setupServer), role));
            reportGrant(command.grantTo);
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

int runServe(const CommandLine& command) {
    WebOptions options;
    options.startFolder = QDir::currentPath();
    if (!command.title.isEmpty())
        options.libraryName = command.title;
    // parseListen writes the address into the options; without --listen they keep their defaults.
    if (!command.listen.isEmpty() && !parseListen(command.listen, options)) {
        report(QString("Адрес %1 не понят: нужен АДРЕС:ПОРТ, например 0.0.0.0:8080")
                   .arg(command.listen));
        return 2;
    }
    // At least one connection is kept: a missing setting gives 64, while 0, a negative number or
    // text that is not a number ends as 1.
    options.connections = qMax(1, UserSettings::value("web/connections", 64).toInt());
    return serveCatalogue(options);
}
