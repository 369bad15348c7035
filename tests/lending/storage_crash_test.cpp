// The desk under faults: a child program driving the desk is killed at
// chosen file changes, and two children work on one folder at once. After
// each, every file is sound, a book carries a loan number exactly when that
// loan is open, and every loan the desk announced is stored.
#include "data/DAT.h"
#include "support/DeskChildren.h"
#include "support/Fixture.h"
#include <QProcess>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// How one child run ended and the lines it printed up to that end.
struct ChildRun {
    bool killed = false;
    QStringList lines;
};

// Runs one desk child on the folder to its end. killAt 0 lets it finish, a positive number has it
// killed before that file change, and a negative one stands for a power cut before it.
ChildRun runChild(const QString& folder, int operations, int seed, long killAt) {
    QProcess child;
    child.start(DESK_CHILD, {folder, QString::number(operations), QString::number(seed),
                             QString::number(killAt)});
    EXPECT_TRUE(child.waitForFinished(60000));
    ChildRun run;
    // An abnormal end counts as the kill asked for. The exit code has a meaning only after a
    // normal exit, so it is checked in that case alone, with the child's error output as the
    // message.
    run.killed = child.exitStatus() == QProcess::CrashExit;
    if (!run.killed) {
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
    run.lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// Asks SQLite itself through a connection of its own and gives the first row of the answer, which
// is "ok" for a sound file. If the statement cannot be prepared or gives no row, "no answer"
// stays, which fails the comparison too.
QString integrity(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    QString result = "no answer";
    if (sqlite3_step(statement) == SQLITE_ROW)
        result =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The text was copied into result before this, as finalizing frees the column's memory. The
    // statement goes before the connection, because sqlite3_close refuses to close while one is
    // outstanding.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

class StorageFaultTest : public ::testing::Test {
protected:
    TestLibrary library;

    void SetUp() override { addDeskChildLibrary(); }

    // Checks the stored state against the lending rules and against what was announced; when names
    // the moment in failure messages.
    void expectSound(const Announced& announced, const std::string& when) {
        SCOPED_TRACE(when);
        for (const char* table :
             {"DBOOK", "DGIVE", "DPEOPL", "DLIST", "DARXB", "DPRZ", "DKPRZB", "CLASB"})
            EXPECT_EQ(integrity(library.folder() + "/dat/" + table + ".db"), "ok") << table;
        // NUMBERG 0 marks a book that is not lent. This query and the next look from both sides: a
        // mark without its open loan, then an open loan without its mark.
        EXPECT_EQ(count("select count(*) from DBOOK B where B.NUMBERG<>0 and not exists (select 1 "
                        "from DGIVE G where G.NUMBERG=B.NUMBERG and G.NUMBERB=B.NUMBERB and "
                        "G.STATUS=TRUE)"),
                  0)
            << "books marked with no open loan";
        EXPECT_EQ(count("select count(*) from DGIVE G where G.STATUS=TRUE and not exists (select 1 "
                        "from DBOOK B where B.NUMBERB=G.NUMBERB and B.NUMBERG=G.NUMBERG)"),
                  0)
            << "open loans whose book is not marked";
        // Rows less distinct numbers: loans numbered 4, 5, 5 give 3 - 2 = 1.
        EXPECT_EQ(count("select count(*) - count(distinct NUMBERG) from DGIVE"), 0)
            << "loan numbers given twice";
        EXPECT_EQ(
            count("select count(*) from (select NUMBERB from DGIVE where STATUS=TRUE group by "
                  "NUMBERB having count(*) > 1)"),
            0)
            << "books with two open loans";
        // An announced loan must be there with its book whatever its status, since it may have
        // been returned since; STATUS is looked at for announced returns alone.
        for (auto loan = announced.books.begin(); loan != announced.books.end(); ++loan) {
            EXPECT_EQ(count(QString("select count(*) from DGIVE where NUMBERG=%1 and NUMBERB=%2")
                                .arg(loan.key())
                                .arg(loan.value())),
                      1)
                << "announced loan " << loan.key();
            if (announced.returned.contains(loan.key())) {
                EXPECT_EQ(
                    count(QString("select STATUS from DGIVE where NUMBERG=%1").arg(loan.key())), 0)
                    << "announced return " << loan.key();
            }
        }
        // At least, not exactly: rows may be stored by a child that ended before announcing them.
        EXPECT_GE(count("select count(*) from DLIST"), announced.batchRows);
    }
};

TEST_F(StorageFaultTest, KilledAtEveryFileChangeOfItsCommitsLosesNothingAnnounced) {
    const int operations = 5; // issues and returns, and one batch
    // The run without a kill shows how many file changes the work takes; its last line carries
    // that number after the first space.
    const ChildRun calibration = runChild(library.folder(), operations, 1, 0);
    ASSERT_FALSE(calibration.killed);
    ASSERT_FALSE(calibration.lines.isEmpty());
    // Gathers the announcements of all the runs, which share one folder, so a loan announced early
    // must still be stored after the later kills.
    Announced announced;
    announced.take(calibration.lines);
    expectSound(announced, "after the whole run");
    const long changes = calibration.lines.last().section(' ', 1).toLong();
    // Too small a count would leave the loop below with next to nothing to try.
    ASSERT_GT(changes, 10);

    int kills = 0;
    for (long killAt = 1; killAt <= changes; ++killAt) {
        const ChildRun run = runChild(library.folder(), operations, 1, killAt);
        kills += run.killed ? 1 : 0;
        announced.take(run.lines);
        expectSound(announced, "killed before file change " + std::to_string(killAt));
        // The next run would start from the same damaged folder, so the first failing point ends
        // the test and stays the one reported.
        if (HasFailure())
            return;
    }
    // Not each run has to be killed, but if none were, the loop would have proved nothing about
    // kills.
    EXPECT_GT(kills, 0);
}

// The power goes before a file change: what no sync made durable is lost.
// Every loan the desk announced was synced before it said so.
TEST_F(StorageFaultTest, APowerCutAtEveryFileChangeLosesNothingAnnounced) {
    const int operations = 5;
    const ChildRun calibration = runChild(library.folder(), operations, 2, 0);
    ASSERT_FALSE(calibration.lines.isEmpty());
    Announced announced;
    announced.take(calibration.lines);
    const long changes = calibration.lines.last().section(' ', 1).toLong();
    for (long cutAt = 1; cutAt <= changes; ++cutAt) {
        // The minus sign turns the kill into a power cut: cutAt 3 is passed as -3.
        const ChildRun run = runChild(library.folder(), operations, 2, -cutAt);
        announced.take(run.lines);
        expectSound(announced, "power cut before file change " + std::to_string(cutAt));
        if (HasFailure())
            return;
    }
}

TEST_F(StorageFaultTest, TwoDesksOnOneFolderLendEachBookOnceUnderOneNumber) {
    QList<QProcess*> children;
    // Both children are started before either is waited for, so that their work overlaps; the two
    // seeds differ.
    for (int seed : {11, 12}) {
        auto* child = new QProcess;
        child->start(DESK_CHILD, {library.folder(), "40", QString::number(seed), "0"});
        children << child;
    }
    Announced announced;
    for (QProcess* child : children) {
        EXPECT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
        // Both outputs go into one record, so the checks below cover the loans of the two desks
        // together.
        announced.take(
            QString::fromUtf8(child->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts));
        delete child;
    }
    EXPECT_GT(announced.books.size(), 5);
    expectSound(announced, "after both desks");
}

} // namespace
