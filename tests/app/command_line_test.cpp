/*
 * Checks how command-line arguments are read. A table of argument lists goes through
 * parseCommandLine to see which are refused and which ask for a command. Two further tests cover
 * how a relative file name is resolved and how runCommand refuses local backups when a server
 * database is set.
 */
#include "app/CommandLine.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One row of the table. runsCommand is compared only when valid is true, so its value in a refused
// row has no effect.
struct Case {
    QStringList arguments;
    bool valid;
    bool runsCommand;
};

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, AreReadOrRefused) {
    const CommandLine command = parseCommandLine(GetParam().arguments);
    EXPECT_EQ(command.error.isEmpty(), GetParam().valid) << command.error.toStdString();
    if (GetParam().valid) {
        EXPECT_EQ(command.runsCommand(), GetParam().runsCommand);
    }
}

// The rows pin the combinations: --grant-to needs --setup-server or --copy-to beside it, --force
// alone is refused, and so are two commands together.
INSTANTIATE_TEST_SUITE_P(
    All, CommandLineCases,
    ::testing::Values(
        Case{{}, true, false}, Case{{"-platform", "offscreen"}, true, false},
        Case{{"--folder", "/tmp/x"}, true, false}, Case{{"--backup", "a.orna"}, true, true},
        Case{{"--restore", "a.orna", "--force", "--folder", "x"}, true, true},
        Case{{"--backup"}, false, false}, Case{{"--force"}, false, false},
        Case{{"--backup", "a", "--restore", "b"}, false, false},
        Case{{"--bakup", "a"}, false, false},
        Case{{"--copy-to", "host=/run/pg dbname=lib"}, true, true},
        Case{{"--copy-to"}, false, false},
        Case{{"--copy-to", "dbname=lib", "--backup", "a"}, false, false},
        Case{{"--setup-server", "dbname=lib"}, true, true},
        Case{{"--setup-server", "dbname=lib", "--grant-to", "librarians"}, true, true},
        Case{{"--copy-to", "dbname=lib", "--grant-to", "librarians"}, true, true},
        Case{{"--grant-to", "librarians"}, false, false},
        Case{{"--setup-server", "dbname=lib", "--grant-to"}, false, false},
        Case{{"--setup-server", "dbname=lib", "--copy-to", "dbname=lib"}, false, false}));

TEST(CommandLine, FilesResolveAgainstTheFolderTheProgramStartedIn) {
    const CommandLine command = parseCommandLine({"--folder", "/elsewhere", "--backup", "a.orna"});
    // The relative name follows the current folder, not the one given with --folder.
    EXPECT_EQ(command.backupFile, QDir::current().filePath("a.orna"));
    EXPECT_EQ(command.folder, "/elsewhere");
}

// With the library on a server, a backup or restore of the local files is refused.
TEST(CommandLine, BackupAndRestoreAreRefusedForALibraryOnAServer) {
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // The relative file names would land in this empty folder, so finding it still empty
    // afterwards shows that neither command left a file.
    QDir::setCurrent(folder.path());
    qputenv("ORNA_DATABASE", "host=/nowhere dbname=lib");
    for (const QStringList& arguments :
         {QStringList{"--backup", "copy.orna"}, QStringList{"--restore", "copy.orna"}})
        EXPECT_EQ(runCommand(parseCommandLine(arguments)), 1) << arguments.join(' ').toStdString();
    qunsetenv("ORNA_DATABASE");
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    // The current folder belongs to the whole process, so it is put back for later tests and
    // before the temporary folder is removed.
    QDir::setCurrent(previous);
}

} // namespace
