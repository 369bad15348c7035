#include "app/CommandLine.h"
#include "app/QtTranslations.h"
#include "app/Start.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

QStringList arguments(int argc, char** argv) {
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

// --backup and --restore run without a display and end the program.
int runCommandOnly(int argc, char** argv, const CommandLine& command) {
    QCoreApplication application(argc, argv);
    return enterStartFolder(command) ? runCommand(command) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine command = parseCommandLine(arguments(argc, argv));
    if (!command.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", command.error.toLocal8Bit().constData());
        return 2;
    }
    if (command.runsCommand())
        return runCommandOnly(argc, argv, command);
    if (command.serve) { // the web catalogue: headless, no display needed
        QCoreApplication application(argc, argv);
        // It only reads: a start folder that is not there is not made.
        if (!command.folder.isEmpty() && !QFileInfo(command.folder).isDir()) {
            std::fprintf(stderr, "Нет папки %s\n",
                         QDir::toNativeSeparators(command.folder).toLocal8Bit().constData());
            return 1;
        }
        return enterStartFolder(command) ? runServe(command) : 1;
    }
    if (!enterStartFolder(command))
        return 1;
    QApplication application(argc, argv);
    // The application title of the task bar and of message boxes. Only the name is set:
    // a display name would be appended to every window's title bar.
    QApplication::setApplicationName("Orna");
    installQtTranslations();
    return runApplication();
}
