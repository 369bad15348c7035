/*
 * Takes a library folder into one SQLite snapshot, restores it elsewhere and compares the two by
 * rows and bytes. The Backup fixture fills the tables and user files; Restore goes on from there
 * by restoring a snapshot into target, so its tests begin with a start folder that already holds a
 * library. Refusals follow one pattern: a copy of the snapshot is changed by SQL, the restore has
 * to throw DatabaseError, and the target must be as it was. The small helpers read the files
 * straight through SQLite and not through the program's data layer. One test forks a second
 * process that lends books while snapshots are being taken.
 */
#include "data/Backup.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Sqlite.h"
#include "support/Fixture.h"
#include "support/TestBackend.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty one, so a comparison proves something only when
// one side is known to have content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders first, so a test may name a path in a folder that is not there
// yet. A failed ASSERT returns from this helper only: the test is marked as failed but goes on.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every row of a table file, as text, in storage order.
QStringList rowsOf(const QString& file, const QString& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Stays null when the SELECT cannot be prepared, for instance when the table is missing. The
    // loop then gives no rows, and sqlite3_finalize accepts a null.
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ("SELECT * FROM " + table).toUtf8(), -1, &statement, nullptr);
    QStringList rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList values;
        // Each value is preceded by its SQLite type code: the integer 5 reads 1:5, the text 5
        // reads 3:5 and a NULL reads 5: with nothing after it. A value that came back with another
        // storage class is therefore a difference.
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            values << QString::number(sqlite3_column_type(statement, i)) + ':' +
                          QString::fromUtf8(
                              reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
        rows << values.join('|');
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

int count(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8(), -1, &statement, nullptr);
    // -1 means no row or a statement that could not be prepared, so a broken query cannot pass for
    // a count of 0. Text without leading digits is read as 0.
    const int result =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// Opens the file for writing, unlike the readers above, and takes several statements separated by
// semicolons.
void run(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A book marked with a loan number exactly while that loan is open.
int brokenMarks(const QString& snapshot) {
    // Adds up two kinds of failure: books whose loan number has no matching open loan, and open
    // loans whose book does not bear their number. A snapshot with DGIVE from after an issue and
    // DBOOK from before it would count 1 in the second part.
    return count(snapshot, "SELECT (SELECT count(*) FROM DBOOK b WHERE b.NUMBERG <> 0 AND NOT "
                           "EXISTS (SELECT 1 FROM DGIVE g WHERE g.NUMBERG = b.NUMBERG AND "
                           "g.NUMBERB = b.NUMBERB AND g.STATUS)) + (SELECT count(*) FROM DGIVE g "
                           "WHERE g.STATUS AND NOT EXISTS (SELECT 1 FROM DBOOK b WHERE "
                           "b.NUMBERB = g.NUMBERB AND b.NUMBERG = g.NUMBERG))");
}

// A second program at a desk, over the same connection layout as the
// program's own: issues and takes back books 1..20 to reader 1, each issue
// and each return one write transaction over both files.
[[noreturn]] void deskLoop(const QString& startFolder) {
    // Linux kills this process when its parent dies, so a crashed test leaves no endless loop
    // behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Database desk;
    desk.setStartFolder(startFolder);
    desk.setTables(libraryTables());
    desk.open();
    sqlite3* db = desk.handle();
    // Waits up to ten seconds for a lock, where SQLite would otherwise report a busy database at
    // once.
    sqlite3_busy_timeout(db, 10000);
    for (int i = 0;; ++i) {
        // Runs through books 1 to 20 again and again. As long as no step fails, the first round
        // issues and the second takes back, except for book 5, which is lent from the start and so
        // begins with its return.
        const QString book = QString::number(i % 20 + 1);
        // One batch serves both directions. If the book's mark is 0, the INSERT adds a loan
        // numbered max + 1 and the CASE copies that number to the book. If it is not, the INSERT
        // selects no row, the mark becomes 0, and the last UPDATE closes the open loan, whose
        // number now differs from the mark. BEGIN IMMEDIATE takes the write lock before the
        // numbers are read.
        const QString step =
            "BEGIN IMMEDIATE;"
            "INSERT INTO DGIVE SELECT (SELECT coalesce(max(NUMBERG), 0) + 1 FROM DGIVE), " +
            book +
            ", 1, '2024-01-01', NULL, 1, '' WHERE (SELECT NUMBERG FROM DBOOK WHERE NUMBERB = " +
            book +
            ") = 0;"
            "UPDATE DBOOK SET NUMBERG = CASE NUMBERG WHEN 0 THEN (SELECT max(NUMBERG) FROM DGIVE) "
            "ELSE 0 END WHERE NUMBERB = " +
            book +
            ";"
            "UPDATE DGIVE SET STATUS = 0, DATAT = '2024-01-02' WHERE NUMBERB = " +
            book + " AND STATUS AND NUMBERG <> (SELECT NUMBERG FROM DBOOK WHERE NUMBERB = " + book +
            ");"
            "COMMIT;";
        // An error stops the batch with its transaction still open, and the next BEGIN would then
        // fail as well, so it has to be rolled back.
        if (sqlite3_exec(db, step.toUtf8(), nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // A librarian takes a moment between two loans. SQLite's busy wait
        // polls, so a loop committing back to back would starve the
        // snapshot's wait for the locks.
        usleep(10000);
    }
}

// Gives each test a library with twenty books, one reader, one open loan and two user files, and a
// separate folder for the snapshot. The base for Restore as well.
class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_ON_SERVER(); // copies of the local files
        // Twenty is also the range deskLoop lends from, so the two numbers belong together.
        QList<BookRow> books(20);
        for (int n = 1; n <= 20; ++n) {
            books[n - 1].number = n;
            books[n - 1].title = QString("Книга %1").arg(n);
            books[n - 1].annotation = "a\r\nb";
        }
        // Index 4 is book number 5. Its mark 1 agrees with the open loan added below, so
        // brokenMarks counts 0 before the desk starts.
        books[4].loan = 1;
        addBooks(books);
        ReaderRow reader;
        reader.number = 1;
        reader.tabNumber = "0042";
        reader.name = "Иванов";
        reader.entered = QDate(2024, 1, 1);
        addReaders({reader});
        LoanRow loan;
        loan.number = 1;
        loan.book = 5;
        loan.reader = 1;
        loan.issued = QDate(2024, 3, 1);
        loan.note = "x";
        addLoans({loan});
        writeFile(library.folder() + "/clas/УДК.lbr", "A\r\n\tB\r\n");
        // The length 6 counts x, CR, LF, the byte C0, CR and LF. C0 cannot occur in UTF-8, so a
        // file carried over as text and not as bytes would come back changed.
        writeFile(library.folder() + "/rep/books.rpt", QByteArray("x\r\n\xC0\r\n", 6));
        snapshot = elsewhere.filePath("library.orna");
    }

    // In a library folder each table has a database file of its own, DBOOK in dat/DBOOK.db,
    // whereas the snapshot holds the tables together in one file.
    QString dataFile(const QString& folder, const QString& table) const {
        return folder + "/dat/" + table + ".db";
    }

    TestLibrary library;
    QTemporaryDir elsewhere;
    QString snapshot;
};

TEST_F(Backup, RestoreReproducesEveryRowAndFile) {
    backupLibrary(library.folder(), snapshot);
    EXPECT_EQ(count(snapshot, "PRAGMA integrity_check"), 0); // "ok" reads as 0
    QTemporaryDir target;
    restoreLibrary(snapshot, target.path(), false);
    for (const TableDef& table : libraryTables())
        EXPECT_EQ(rowsOf(dataFile(target.path(), table.name), table.name),
                  rowsOf(dataFile(library.folder(), table.name), table.name))
            << table.name.toStdString();
    for (const QString file : {"/clas/УДК.lbr", "/rep/books.rpt"})
        EXPECT_EQ(readAll(target.path() + file), readAll(library.folder() + file));
    EXPECT_FALSE(QFileInfo::exists(target.path() + "/dat.restoring"));
}

// Files are kept whole whatever their size, above the cap on foreign values too.
TEST_F(Backup, ALargeFileIsBackedUpAndRestoredWhole) {
    const QByteArray large(17 * 1024 * 1024, 'x');
    writeFile(library.folder() + "/clas/large.lbr", large);
    backupLibrary(library.folder(), snapshot);
    QTemporaryDir target;
    restoreLibrary(snapshot, target.path(), false);
    EXPECT_EQ(readAll(target.path() + "/clas/large.lbr"), large);
}

TEST_F(Backup, RestoreReplacesALibraryWithBooksOnlyWhenForced) {
    backupLibrary(library.folder(), snapshot);
    QTemporaryDir target;
    restoreLibrary(snapshot, target.path(), false);
    // Leaves one book, so the count tells the two states apart: 1 is the library that was there
    // and 20 is the snapshot. One book is already enough for the unforced restore to refuse.
    run(dataFile(target.path(), "DBOOK"), "DELETE FROM DBOOK WHERE NUMBERB > 1");

    EXPECT_THROW(restoreLibrary(snapshot, target.path(), false), DatabaseError);
    EXPECT_EQ(count(dataFile(target.path(), "DBOOK"), "SELECT count(*) FROM DBOOK"), 1);

    restoreLibrary(snapshot, target.path(), true);
    EXPECT_EQ(count(dataFile(target.path(), "DBOOK"), "SELECT count(*) FROM DBOOK"), 20);
    // The replaced data are not deleted but kept beside the new ones, here with their single book.
    EXPECT_EQ(count(target.path() + "/dat.before-restore/DBOOK.db", "SELECT count(*) FROM DBOOK"),
              1);
}

// A restore killed before its swap leaves its half-built folder beside dat;
// the next restore starts that folder anew and the old library stays whole.
TEST_F(Backup, ARestoreAfterAKilledOneStartsAnew) {
    backupLibrary(library.folder(), snapshot);
    QTemporaryDir target;
    restoreLibrary(snapshot, target.path(), false);
    // This text is no database, so a restore that went on with the leftover file could not end
    // with the 20 books expected below.
    writeFile(target.path() + "/dat.restoring/DBOOK.db", "half written");
    restoreLibrary(snapshot, target.path(), true);
    EXPECT_EQ(count(dataFile(target.path(), "DBOOK"), "SELECT count(*) FROM DBOOK"), 20);
    EXPECT_EQ(count(target.path() + "/dat.before-restore/DBOOK.db", "SELECT count(*) FROM DBOOK"),
              20);
    EXPECT_FALSE(QFileInfo::exists(target.path() + "/dat.restoring"));
}

TEST_F(Backup, AForeignOrDamagedFileIsRefusedAndNothingIsWritten) {
    backupLibrary(library.folder(), snapshot);
    const QByteArray good = readAll(snapshot);
    const QString bad = elsewhere.filePath("bad.orna");
    // Starts from the intact snapshot each time, so damages do not add up. The old copy is removed
    // first because QFile::copy does not overwrite.
    auto copyThen = [&](const QString& sql) {
        QFile::remove(bad);
        QFile::copy(snapshot, bad);
        run(bad, sql);
    };
    // In order: plain text, a file cut in half, a missing table, a missing column, no table of
    // user files, and two paths leading out of the target, one through .. and one absolute.
    const QList<std::function<void()>> damages = {
        [&] { writeFile(bad, "not a database at all, just text"); },
        [&] { writeFile(bad, good.left(good.size() / 2)); },
        [&] { copyThen("DROP TABLE DPRZ"); },
        [&] { copyThen("ALTER TABLE DBOOK DROP COLUMN KODM"); },
        [&] { copyThen("DROP TABLE ORNA_FILES"); },
        [&] { copyThen("INSERT INTO ORNA_FILES VALUES ('clas/../../escape.lbr', x'00')"); },
        [&] { copyThen("INSERT INTO ORNA_FILES VALUES ('/tmp/escape.lbr', x'00')"); },
    };
    for (int i = 0; i < damages.size(); ++i) {
        damages[i]();
        QTemporaryDir target;
        // Forced, so the refusal has to come from the file itself and not from a library in the
        // way.
        EXPECT_THROW(restoreLibrary(bad, target.path(), true), DatabaseError) << "damage " << i;
        EXPECT_TRUE(QDir(target.path()).isEmpty()) << "damage " << i;
    }
    EXPECT_THROW(restoreLibrary(elsewhere.filePath("missing.orna"), elsewhere.path(), true),
                 DatabaseError);
}

TEST_F(Backup, ASnapshotTakenWhileADeskIsLendingHoldsWholeLoans) {
    // Closed before the fork, since an SQLite connection must not be carried over into a child
    // process.
    DataM->Database1->close();
    const pid_t desk = fork();
    ASSERT_GE(desk, 0);
    if (desk == 0)
        deskLoop(library.folder());
    // Owns nothing: the address of snapshot only serves as a non-null pointer, so that the deleter
    // runs at the end of the scope, even when a failed ASSERT returns early. The desk is then
    // killed and reaped before the fixture removes the folder it writes to.
    const std::unique_ptr<void, std::function<void(void*)>> stopDesk(&snapshot, [desk](void*) {
        kill(desk, SIGKILL);
        waitpid(desk, nullptr, 0);
    });
    for (int round = 0; round < 8; ++round) {
        // Lets the desk go on between two snapshots, so that the rounds meet the tables in
        // different states.
        usleep(20000);
        ASSERT_NO_THROW(backupLibrary(library.folder(), snapshot)) << "round " << round;
        EXPECT_EQ(brokenMarks(snapshot), 0) << "round " << round;
    }
    // More than the one loan of the fixture; otherwise the eight rounds would have copied a
    // library nobody was changing.
    EXPECT_GT(count(snapshot, "SELECT count(*) FROM DGIVE"), 1); // the desk did lend meanwhile
}

// Every file and folder below a folder with the bytes of each file.
std::vector<std::string> folderState(const QString& folder) {
    std::vector<std::string> state;
    // Hidden entries count too, so a leftover whose name begins with a dot is noticed.
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        // A folder gets a fixed word in place of its bytes, so that an empty folder made or
        // removed also changes the result.
        const QByteArray bytes = entries.fileInfo().isDir() ? "folder" : readAll(path);
        state.push_back((QDir(folder).relativeFilePath(path) + ' ' +
                         QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
                            .toStdString());
    }
    // QDirIterator promises no order, and two states can be compared only when sorted alike.
    std::sort(state.begin(), state.end());
    return state;
}

class Restore : public Backup {
protected:
    void SetUp() override {
        Backup::SetUp();
        // The skip in the base class returns from its own SetUp only. Without this check the lines
        // below would run on a library that was never filled.
        if (IsSkipped())
            return;
        backupLibrary(library.folder(), snapshot);
        restoreLibrary(snapshot, target.path(), false);
        // Only the target has this file, not the snapshot, so its text tells whether a restore has
        // touched the user files.
        writeFile(target.path() + "/clas/udc.lbr", "original");
    }

    // A copy of the snapshot changed by the statements (writable schema on).
    QString changed(const QString& sql) {
        // The counter gives each copy a new name, changed1.orna, then changed2.orna, as
        // QFile::copy fails on an existing file.
        const QString file = elsewhere.filePath(QString("changed%1.orna").arg(++changes));
        QFile::copy(snapshot, file);
        run(file, "PRAGMA writable_schema=ON; " + sql);
        return file;
    }

    // The refusal of restoring the file, and the start folder unchanged by it.
    QString refusal(const QString& file) {
        // Taken right before the forced restore and compared right after it. If nothing is thrown,
        // the message stays empty and fails the comparison made by the caller.
        const std::vector<std::string> before = folderState(target.path());
        QString message;
        try {
            restoreLibrary(file, target.path(), true);
        } catch (const DatabaseError& error) {
            message = error.message();
        }
        EXPECT_EQ(folderState(target.path()), before);
        return message;
    }

    // A change of the snapshot, and the reason the restore gives for refusing it.
    struct RefusedChange {
        QString sql;
        QString reason;
    };
    // Each changed snapshot is refused as no copy of a library, with its reason.
    void expectEachRefused(const std::vector<RefusedChange>& cases) {
        for (const RefusedChange& c : cases) {
            SCOPED_TRACE(c.sql.toStdString());
            const QString file = changed(c.sql);
            EXPECT_EQ(refusal(file).toStdString(),
                      QString("Файл %1 не является копией библиотеки: %2")
                          .arg(QDir::toNativeSeparators(file), c.reason)
                          .toStdString());
        }
    }

    // DBOOK's column names in the program's order. The tests rebuild the table with them and fill
    // it by SELECT * from the old one, which matches columns by position and not by name.
    QString dbookColumns() const {
        QStringList columns;
        for (const ColumnDef& column : libraryTables().first().columns)
            columns << column.name;
        return columns.join(", ");
    }

    QTemporaryDir target;
    int changes = 0;
};

// What the restore reads is checked before it writes: each of these is
// refused as no copy of a library, with the reason, and nothing changes.
TEST_F(Restore, SnapshotsThatAreNoCopyOfALibraryAreRefusedBeforeAnythingIsWritten) {
    // Guards dbookColumns(), which takes the first table without looking at its name.
    ASSERT_EQ(libraryTables().first().name, "DBOOK");
    // In the first case clas/x would have to be a file and the folder of clas/x/y at once. The
    // recursive view yields rows without end, so it must be refused as a view before it is read.
    // The path given as x'636c61732f61' has the bytes of clas/a but is a blob and not text.
    const std::vector<RefusedChange> cases = {
        {"DELETE FROM ORNA_FILES; INSERT INTO ORNA_FILES VALUES ('clas/udc.lbr', 'replaced'), "
         "('clas/x', 'a'), ('clas/x/y', 'b')",
         "путь clas/x назван и файлом, и папкой"},
        {"DROP TABLE ORNA_FILES; CREATE VIEW ORNA_FILES AS WITH RECURSIVE p(PATH, DATA) AS "
         "(SELECT 'clas/a', x'00' UNION ALL SELECT PATH || 'a', DATA FROM p) SELECT * FROM p",
         "в файле есть представление ORNA_FILES"},
        {"ALTER TABLE DBOOK RENAME TO OLD; CREATE VIEW DBOOK AS SELECT * FROM OLD",
         "в файле есть представление DBOOK"},
        {"CREATE TRIGGER T AFTER INSERT ON DPRZ BEGIN SELECT 1; END", "в файле есть триггер T"},
        {"INSERT INTO ORNA_FILES VALUES (x'636c61732f61', x'00')",
         "недопустимый путь файла clas/a"},
        {"UPDATE sqlite_master SET sql = replace(sql, '(name,', '(nbme,') WHERE name = "
         "'sqlite_sequence'",
         "столбцы таблицы sqlite_sequence не те"},
        {"DELETE FROM sqlite_sequence; INSERT INTO sqlite_sequence VALUES ('DKPRZB', 'many')",
         "в таблице sqlite_sequence не числа"},
    };
    expectEachRefused(cases);
}

// The restored tables are the program's own, whatever the snapshot's declare.
TEST_F(Restore, TablesAreMadeFromTheProgramsOwnDefinitions) {
    const QString columns = dbookColumns();
    // This DBOOK has the right rows but no column types, no rowid and an index of its own. The
    // snapshot also carries 100 as the last key given in DKPRZB, which has to survive although the
    // table definitions do not.
    const QString file = changed(
        "ALTER TABLE DBOOK RENAME TO OLD; CREATE TABLE DBOOK (" + columns +
        ", PRIMARY KEY (NUMBERB)) WITHOUT ROWID; INSERT INTO DBOOK SELECT * FROM OLD; "
        "DROP TABLE OLD; CREATE INDEX DBOOK_ODD ON DBOOK (NAMEB); DELETE FROM sqlite_sequence; "
        "INSERT INTO sqlite_sequence VALUES ('DKPRZB', 100)");
    restoreLibrary(file, target.path(), true);
    const QString books = dataFile(target.path(), "DBOOK");
    // A table WITHOUT ROWID has no such column: the query would fail and count would return -1.
    EXPECT_EQ(count(books, "SELECT count(rowid) FROM DBOOK"), 20);
    EXPECT_EQ(count(books, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%WITHOUT ROWID%'"
                           " OR name = 'DBOOK_ODD'"),
              0);
    // rowsOf compares storage classes too, so the values must also have come through the typeless
    // columns with their types intact.
    EXPECT_EQ(rowsOf(books, "DBOOK"), rowsOf(dataFile(library.folder(), "DBOOK"), "DBOOK"));
    EXPECT_EQ(count(dataFile(target.path(), "DKPRZB"),
                    "SELECT seq FROM sqlite_sequence WHERE name = 'DKPRZB'"),
              100); // a key once given is never given again

    // Opens the result the way the program does, after the checks made with plain SQLite.
    Database restored;
    restored.setStartFolder(target.path());
    restored.setTables(libraryTables());
    restored.open();
    Statement select(restored.handle(), "SELECT rowid, NAMEB FROM DBOOK WHERE NUMBERB = 3");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1))),
        "Книга 3");
}

TEST_F(Restore, ColumnsOrKeysTheProgramCannotHoldAreRefused) {
    const QString columns = dbookColumns();
    // EXTRA is a generated column, which SELECT * INTO the table leaves unfilled. CREATE TABLE AS
    // SELECT copies rows but not the primary key, and that is what lets the text x, or the number
    // 7 twice, into KOD.
    const std::vector<RefusedChange> cases = {
        {"ALTER TABLE DBOOK RENAME TO OLD; CREATE TABLE DBOOK (" + columns +
             ", EXTRA AS (NUMBERB * 2)); INSERT INTO DBOOK SELECT * FROM OLD; DROP TABLE OLD",
         "столбец EXTRA таблицы DBOOK вычисляется или скрыт"},
        {"ALTER TABLE DKPRZB RENAME TO OLD; CREATE TABLE DKPRZB AS SELECT * FROM OLD; DROP TABLE "
         "OLD; INSERT INTO DKPRZB (KOD) VALUES ('x')",
         "в таблице DKPRZB есть ключ KOD, не целое число"},
        {"ALTER TABLE DKPRZB RENAME TO OLD; CREATE TABLE DKPRZB AS SELECT * FROM OLD; DROP TABLE "
         "OLD; INSERT INTO DKPRZB (KOD) VALUES (7), (7)",
         "в таблице DKPRZB ключ KOD повторяется"},
    };
    expectEachRefused(cases);
}

// A failure while the new folders are built, after every check: the start
// folder stays as it was and no staging folder is left.
TEST_F(Restore, AFailureWhileBuildingLeavesTheStartFolderAsItWas) {
    // Passes the checks of the snapshot, where rep/a is just a file. The clash is with a folder
    // that exists only in the target, so it comes to light during building.
    const QString file = changed("DELETE FROM ORNA_FILES; INSERT INTO ORNA_FILES VALUES "
                                 "('clas/udc.lbr', 'replaced'), ('rep/a', 'file')");
    writeFile(target.path() + "/rep/a/inside", "a folder where the snapshot has a file");
    const QString message = refusal(file);
    EXPECT_EQ(message,
              "Не удалось создать файл " + QDir::toNativeSeparators(target.path() + "/rep/a"));
    // The snapshot has a new text for this file as well. That the old one is still there shows
    // that user files are not put in place one by one while building goes on.
    EXPECT_EQ(readAll(target.path() + "/clas/udc.lbr"), "original");
    for (const char* staging : {"dat.restoring", "clas.restoring", "rep.restoring"})
        EXPECT_FALSE(QFileInfo::exists(target.path() + '/' + staging)) << staging;
}

// The classification and layout files come in with the data: the snapshot's
// files over the folder's own, which stay.
TEST_F(Restore, UserFilesComeInWithTheDataAndTheOthersStay) {
    const QString file = changed("INSERT INTO ORNA_FILES VALUES ('clas/udc.lbr', 'replaced')");
    // Three fates of a user file: udc.lbr is in both places and is replaced, mine.rpt is only in
    // the folder and stays, books.rpt comes from the snapshot.
    writeFile(target.path() + "/rep/mine.rpt", "mine");
    restoreLibrary(file, target.path(), true);
    EXPECT_EQ(readAll(target.path() + "/clas/udc.lbr"), "replaced");
    EXPECT_EQ(readAll(target.path() + "/rep/mine.rpt"), "mine");
    EXPECT_EQ(readAll(target.path() + "/rep/books.rpt"),
              readAll(library.folder() + "/rep/books.rpt"));
    const QStringList left = QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The full list of folders also shows that no staging folder is left and that dat alone keeps
    // its earlier state beside it.
    EXPECT_EQ(left, (QStringList{"clas", "dat", "dat.before-restore", "rep"}));
}

} // namespace
