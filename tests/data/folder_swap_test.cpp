/*
 * Tests the swap of built folders into a library during a restore, above all what is left when the
 * process doing it dies part of the way. The fixture writes a mark file into folders of a
 * temporary start folder, "old" for the library in use and "new" for the built one, so the marks
 * show whose contents stand under which name. Tests run the swap here or in a killed child, then
 * check the marks, some after starting something else on the folder. The disk is the state they
 * share, and SetUp has to lay it out before a swap.
 */
#include "data/Backup.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/FolderSwap.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A mark that cannot be read compares as "(none)", unlike an empty file, so a missing folder
    // shows up in the failure text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void writeMark(const QString& folder, const QByteArray& mark) {
    QDir().mkpath(folder);
    QFile file(folder + "/mark");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(mark);
}

// A start folder in the middle of a restore: dat and clas to be exchanged
// with their built folders, rep to be made from its built one.
class FolderSwapTest : public ::testing::Test {
protected:
    // Also called by hand to lay the folders out again. It does not remove rep, so an earlier swap
    // must have been undone by then.
    void SetUp() override {
        writeMark(path("dat"), "old");
        writeMark(path("clas"), "old");
        for (const char* built : {"dat.restoring", "clas.restoring", "rep.restoring"})
            writeMark(path(built), "new");
    }
    QString path(const QString& name) const { return QDir(start.path()).filePath(name); }

    // The swap in a child killed once it has made `done` swaps.
    void swapKilledAfter(int done) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // For done = 0 the callback must come with 0 before the first swap, or the child would
            // reach _exit and the signal check below would fail.
            FolderSwap::swapIn(start.path(), swaps, [done](int made) {
                if (made == done)
                    raise(SIGKILL);
            });
            // _exit skips destructors, so the child cannot delete the temporary folder the parent
            // still uses.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "after " << done;
        ASSERT_TRUE(QFile::exists(path("restore.swapping")));
        // Between the swaps the folder holds parts of both libraries.
        ASSERT_EQ(readAll(path("dat/mark")), done >= 1 ? "new" : "old");
        ASSERT_EQ(readAll(path("clas/mark")), done >= 2 ? "new" : "old");
    }

    // dat names the folder where the old dat is expected, as a restore may have moved it aside.
    void expectOldLibrary(const QString& dat, const std::string& where) const {
        EXPECT_EQ(readAll(path(dat) + "/mark"), "old") << where;
        EXPECT_EQ(readAll(path("clas/mark")), "old") << where;
        EXPECT_FALSE(QFile::exists(path("rep"))) << where;
        EXPECT_FALSE(QFile::exists(path("restore.swapping"))) << where;
    }
    void expectNoStaging(const std::string& where) const {
        for (const char* built : {"dat.restoring", "clas.restoring", "rep.restoring"})
            EXPECT_FALSE(QFile::exists(path(built))) << where << ": " << built;
    }

    QTemporaryDir start;
    const QList<FolderSwap::Swap> swaps{
        {"dat.restoring", "dat"}, {"clas.restoring", "clas"}, {"rep.restoring", "rep"}};
};

TEST_F(FolderSwapTest, SwapsEveryFolderInAndLeavesNoMarker) {
    FolderSwap::swapIn(start.path(), swaps);
    for (const char* folder : {"dat", "clas", "rep"})
        EXPECT_EQ(readAll(path(folder) + "/mark"), "new") << folder;
    // An existing folder is exchanged, so its old contents end up under the built name; rep had
    // nothing to exchange with.
    EXPECT_EQ(readAll(path("dat.restoring/mark")), "old");
    EXPECT_FALSE(QFile::exists(path("rep.restoring")));
    EXPECT_FALSE(QFile::exists(path("restore.swapping")));
    FolderSwap::undoInterrupted(start.path()); // nothing to undo
    EXPECT_EQ(readAll(path("dat/mark")), "new");
}

TEST_F(FolderSwapTest, AFailedSwapIsSwappedBackAtOnce) {
    EXPECT_THROW(FolderSwap::swapIn(start.path(), swaps,
                                    [](int made) {
                                        // By now dat and clas are exchanged, so both have to go
                                        // back; rep has not been touched.
                                        if (made == 2)
                                            throw DatabaseError("no room");
                                    }),
                 DatabaseError);
    expectOldLibrary("dat", "failed");
    EXPECT_EQ(readAll(path("dat.restoring/mark")), "new");
}

// Killed before, between or after the swaps (the marker still there), the
// next program on the folder finds the old library whole, however it starts.
TEST_F(FolderSwapTest, ASwapKilledHalfWayIsUndoneByTheNextProgram) {
    const QList<std::pair<const char*, std::function<void()>>> starts = {
        {"undo", [&] { FolderSwap::undoInterrupted(start.path()); }},
        {"program start",
         [&] {
             Database library;
             library.setStartFolder(start.path());
             library.setTables(libraryTables());
             library.open();
         }},
        {"backup",
         [&] { backupLibrary(start.path(), QDir(start.path()).filePath("../swap-test.orna")); }},
    };
    for (const auto& [name, startProgram] : starts)
        for (int done = 0; done <= swaps.size(); ++done) {
            const std::string where = std::string(name) + ", killed after " + std::to_string(done);
            // Later rounds need the staging folders back, since the start before them had to
            // remove them.
            SetUp();
            swapKilledAfter(done);
            startProgram();
            expectOldLibrary("dat", where);
            expectNoStaging(where);
        }
    // The backup lies beside the temporary folder, which therefore does not take it along when
    // deleted.
    QFile::remove(QDir(start.path()).filePath("../swap-test.orna"));
}

// The next restore first undoes the killed one, so the library it replaces
// (kept as dat.before-restore) is the old one whole.
TEST_F(FolderSwapTest, ARestoreAfterOneKilledWhileSwappingReplacesTheOldLibrary) {
    QTemporaryDir other;
    {
        Database empty;
        empty.setStartFolder(other.path());
        empty.setTables(libraryTables());
        empty.open();
    }
    const QString snapshot = QDir(other.path()).filePath("empty.orna");
    backupLibrary(other.path(), snapshot);
    // dat is new and clas old at this point; without the undo the mark in dat.before-restore would
    // read "new".
    swapKilledAfter(1);
    restoreLibrary(snapshot, start.path(), true);
    expectOldLibrary("dat.before-restore", "restore");
    expectNoStaging("restore");
    EXPECT_TRUE(QFile::exists(path("dat/DBOOK.db")));
}

} // namespace
