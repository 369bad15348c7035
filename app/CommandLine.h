#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// What the command line asks of the program. Without arguments it starts in
// the current folder, as always.
//   --folder DIR    the start folder (created when missing; "~/" is the home folder)
//   --backup FILE   write a snapshot of the library in the start folder, then end
//   --restore FILE  rebuild the start folder from a snapshot, then end
//   --force         let --restore replace a library that holds books
//   --copy-to CONN  copy the library in the start folder onto an empty server
//                   (a libpq connection string), then end
//   --setup-server CONN  make or upgrade the library on the server as its
//                   owner, then end
//   --grant-to ROLE with --setup-server or --copy-to: the librarians' group
//                   role, given the right to work with the rows
//   --serve         the web catalogue of the library, headless, until SIGINT or
//                   SIGTERM; with --listen ADDRESS:PORT (127.0.0.1:8080 unless
//                   given) and --title NAME (the library's name on the pages)
struct CommandLine {
    QString folder;
    QString backupFile; // absolute, resolved against the folder the program was started in
    QString restoreFile;
    QString copyTo; // connection string of the server
    QString setupServer;
    QString grantTo;
    bool force = false;
    bool serve = false;
    QString listen; // --serve: "ADDRESS:PORT"
    QString title;  // --serve: the library's name
    QString error;  // a usage error to report instead of doing anything

    bool runsCommand() const {
        return !backupFile.isEmpty() || !restoreFile.isEmpty() || !copyTo.isEmpty() ||
               !setupServer.isEmpty();
    }
};

CommandLine parseCommandLine(const QStringList& arguments); // without the program's own name

// Makes the start folder the current folder; false with a message on stderr.
bool enterStartFolder(const CommandLine& command);

// Runs --backup, --restore, --copy-to or --setup-server in the current
// folder; the process's exit code.
int runCommand(const CommandLine& command);

// Serves the web catalogue of the current folder (--serve); the process's exit code.
int runServe(const CommandLine& command);
