// The engine's promises under faults and strict values: durable settings on
// every file, write transactions taken at once, one transaction model, codes
// in errors, 32-bit integers, one form of empty text, named unset
// parameters, short dates, composed text and one path resolution.
#include "EngineFixture.h"
#include "data/DatabaseError.h"
#include "data/ResultSet.h"
#include "data/Transaction.h"
#include "support/FaultVfs.h"
#include "text/TextFile.h"
#include "text/opstring.h"
#include <QFile>
#include <climits>
#include <sqlite3.h>

namespace {

// A second program's plain connection to one table file.
class OtherProgram {
public:
    // No busy timeout is set on this connection, so a lock held by the engine shows up at once as
    // SQLITE_BUSY.
    explicit OtherProgram(const QString& file) { sqlite3_open(file.toUtf8().constData(), &m_db); }
    ~OtherProgram() { sqlite3_close(m_db); }
    // A copy would close the same handle a second time.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // Gives back SQLite's result code and does not throw, so a test can compare it or ignore it.
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // Meant for a query of one row and one number, since only the first column after a single step
    // is read.
    int count(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        sqlite3_step(statement);
        const int n = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return n;
    }

private:
    sqlite3* m_db = nullptr;
};

using StorageTest = EngineTest;

TEST_F(StorageTest, EveryFileUsesADurableRollbackJournalUnderARealMainFile) {
    SKIP_ON_SERVER();
    // Each table file is attached under a schema of its own name, and these settings belong to a
    // schema, so they are asked for one by one.
    for (const char* schema : {"main", "BOOKS", "LIST", "DICT"}) {
        SCOPED_TRACE(schema);
        EXPECT_EQ(scalarOf(QString("PRAGMA \"%1\".journal_mode").arg(schema)).toString(),
                  "truncate");
        EXPECT_EQ(scalarOf(QString("PRAGMA \"%1\".synchronous").arg(schema)).toInt(), 2); // FULL
    }
    // SQLite commits several attached files as one unit only if the main database is a real file
    // and the journal is not WAL; with a main database in memory each file would be atomic just by
    // itself.
    EXPECT_TRUE(QFile::exists(dataDirectory() + "/ORNA.main"));
    EXPECT_FALSE(QFile::exists(dataDirectory() + "/BOOKS.db-wal"));
}

// A folder an earlier version wrote in WAL mode, with '' stored from parameters.
TEST_F(StorageTest, AWalFolderOfAnEarlierVersionOpensAndKeepsItsRows) {
    SKIP_ON_SERVER();
    QTemporaryDir earlier;
    QDir().mkpath(earlier.path() + "/dat");
    {
        OtherProgram old(earlier.path() + "/dat/BOOKS.db");
        old.exec("PRAGMA journal_mode=WAL");
        old.exec("CREATE TABLE BOOKS (NUMBERB INTEGER, NAMEB TEXT, DATAW DATE, STATUS BOOLEAN, "
                 "ANNOT CLOB)");
        // Without automatic checkpoints the rows stay in the -wal file, so opening the folder has
        // to bring them over from there.
        old.exec("PRAGMA wal_autocheckpoint=0");
        old.exec("INSERT INTO BOOKS VALUES (1, 'Азбука', NULL, 0, ''), (2, '', NULL, 0, NULL)");
        // Has to be checked while the connection is open: closing the last connection to a WAL
        // database normally moves the rows into the main file and deletes the -wal file.
        ASSERT_TRUE(QFile::exists(earlier.path() + "/dat/BOOKS.db-wal"));
    }
    makeDatabase(earlier.path());
    EXPECT_EQ(scalarOf("PRAGMA BOOKS.journal_mode").toString(), "truncate");
    EXPECT_EQ(scalarOf("select count(*) from BOOKS").toInt(), 2);
    // Row 2 was stored with NAMEB '' and now reads as NULL.
    EXPECT_EQ(scalarOf("select count(*) from BOOKS where NAMEB is null").toInt(), 1);
    // Row 1 held '' and row 2 held NULL in ANNOT; after opening both are NULL.
    EXPECT_EQ(scalarOf("select count(*) from BOOKS where ANNOT is null").toInt(), 2);
    exec("insert into BOOKS (NUMBERB) values (3)");
    // The engine's connection is closed first, so that the second program counts what really is in
    // the file: the two old rows and the new one.
    database->close();
    EXPECT_FALSE(QFile::exists(earlier.path() + "/dat/BOOKS.db-wal"));
    OtherProgram reader(earlier.path() + "/dat/BOOKS.db");
    EXPECT_EQ(reader.count("select count(*) from BOOKS"), 3);
}

// Two files changed in one scope are committed through one super-journal:
// a second program sees both changes or neither.
TEST_F(StorageTest, AScopeTakesTheWriteLockBeforeItsFirstStatement) {
    SKIP_ON_SERVER();
    Transaction scope(database.get());
    OtherProgram other(dataDirectory() + "/BOOKS.db");
    // The scope has run no statement yet. Had it begun as a deferred transaction, the file would
    // still be free and this would return SQLITE_OK.
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_BUSY);
    scope.commit();
    EXPECT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    // Ends the transaction that the line above has just begun.
    other.exec("ROLLBACK");
}

TEST_F(StorageTest, ABusyFileGivesARussianErrorWithSqlitesCodes) {
    SKIP_ON_SERVER();
    // A short wait keeps the test quick, as the lock is not released while the scope tries to
    // begin.
    database->setBusyTimeout(20);
    OtherProgram other(dataDirectory() + "/LIST.db");
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    try {
        // Only LIST.db is held, and the scope has not named a table, yet its start must fail: it
        // takes the lock on the attached files together.
        Transaction scope(database.get());
        FAIL() << "the scope began while another program held the file";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.busy());
        EXPECT_EQ(error.code(), SQLITE_BUSY);
        EXPECT_TRUE(error.message().startsWith("Данные заняты другой программой"));
    }
    other.exec("ROLLBACK");
    // A constructor that throws gets no destructor call, so the failed start itself has to leave
    // the database outside a scope.
    EXPECT_FALSE(database->inScope());
}

TEST_F(StorageTest, ErrorsCarryResultCodeAndExtendedCode) {
    SKIP_ON_SERVER();
    exec("insert into DICT values(1, 'a', 1)");
    try {
        // The key 1 is taken, so the primary key refuses the row.
        exec("insert into DICT values(1, 'b', 1)");
        FAIL();
    } catch (const DatabaseError& error) {
        // SQLite keeps the plain code in the low byte of the extended one:
        // SQLITE_CONSTRAINT_PRIMARYKEY is 1555, that is 6 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    try {
        exec("select nothing from nowhere");
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_ERROR);
    }
}

TEST_F(StorageTest, CloseRollsBackAScopeStillOpen) {
    Transaction scope(database.get());
    exec("insert into DICT values(1, 'a', 1)");
    // Closes under a living scope, whose row was never committed and must not be found after
    // reopening.
    database->close();
    database->open();
    EXPECT_EQ(scalarOf("select count(*) from DICT").toInt(), 0);
    EXPECT_FALSE(database->inScope());
    // The scope's transaction ended with the close. Its commit has to report that instead of
    // passing silently, or the caller would believe the row stored.
    EXPECT_THROW(scope.commit(), DatabaseError);
}

// A batch its handler left open (here: a conversion error before unprepare)
// ends with the handler: its rows are stored and no transaction stays open
// to swallow later scopes.
TEST_F(StorageTest, ABatchCannotOutliveTheHandlerThatBeganIt) {
    auto insert = query("insert into DICT values(:K, 'x', :T)");
    try {
        // Declared inside the try block, so it is destroyed while the exception unwinds, before
        // the checks below run.
        BatchGuard handler;
        // Preparing begins the batch, which unprepare() would normally end; the exception keeps
        // this handler from getting that far.
        insert->prepare();
        insert->paramByName("K").setAsInteger(1);
        insert->paramByName("T").setAsInteger(1);
        insert->execSQL();
        // 100000 is beyond the 16-bit limit of 32767, so the conversion throws after one row has
        // been executed.
        insert->paramByName("T").setAsSmallInt(100000);
        FAIL();
    } catch (const DatabaseError&) {
    }
    EXPECT_FALSE(insert->prepared());
    // The row executed before the error is kept; the guard commits the batch and does not roll it
    // back.
    EXPECT_EQ(committedRows(), 1);
    {
        // If the batch's transaction were still open, this commit would not reach the file and the
        // count below would stay at 1.
        Transaction scope(database.get());
        exec("insert into DICT values(2, 'y', 1)");
        scope.commit();
    }
    EXPECT_EQ(committedRows(), 2);
}

// SQLite attaches nothing inside a transaction; inside a scope that is an
// error, and nothing of the scope is committed by it.
TEST_F(StorageTest, AForeignTableInsideAScopeIsRefusedNotCommitted) {
    SKIP_ON_SERVER();
    QTemporaryDir elsewhere;
    {
        // The block closes this connection before the engine is asked to attach the file.
        OtherProgram foreign(elsewhere.path() + "/OTHER.db");
        foreign.exec("CREATE TABLE OTHER (N INTEGER)");
    }
    {
        Transaction scope(database.get());
        exec("insert into DICT values(1, 'a', 1)");
        // Ending the transaction to make the attachment possible would store the row above too
        // early, so the statement must fail instead.
        EXPECT_THROW(scalarOf("select count(*) from '" + elsewhere.path() + "/OTHER.db'"),
                     DatabaseError);
        // A second connection sees committed rows only, so 0 proves that the refused statement did
        // not commit the scope.
        OtherProgram other(dataDirectory() + "/DICT.db");
        EXPECT_EQ(other.count("select count(*) from DICT"), 0);
    }
    // The scope was left without commit(), which rolled its row back.
    EXPECT_EQ(scalarOf("select count(*) from DICT").toInt(), 0);
    // The same reference works once no scope is open; the 0 is the row count of an empty table,
    // not a failure.
    EXPECT_EQ(scalarOf("select count(*) from '" + elsewhere.path() + "/OTHER.db'").toInt(), 0);
}

// The batch's final commit fails as on a full disk: the rows it promised to
// keep are stored one by one instead of being lost.
TEST_F(StorageTest, ABatchWhoseFinalCommitFailsKeepsItsRows) {
    SKIP_ON_SERVER();
    // SQLite chooses its file layer when a file is opened, so the layer is installed before the
    // database is made anew.
    FaultVfs::install();
    makeDatabase(dir.path()); // its files through the fault layer
    auto insert = query("insert into DICT values(:K, :T, 1)");
    // From here to unprepare() the three inserts share one transaction, so a single failed commit
    // puts them all at risk.
    insert->prepare();
    for (int k = 1; k <= 3; ++k) {
        insert->paramByName("K").setAsInteger(k);
        insert->paramByName("T").setAsString(QString(3000, QChar('a' + k)));
        insert->execSQL();
    }
    // Armed after the last insert, so that the one failing write to DICT.db falls into the commit
    // made by unprepare().
    FaultVfs::failWrites("/DICT.db", 1);
    // Does not throw although its commit fails: the rows are then written again, and by that time
    // the single fault is used up.
    insert->unprepare();
    EXPECT_EQ(FaultVfs::failuresLeft(), 0); // the commit did fail
    // Switches the faults off again, so that neither the checks below nor later tests run into
    // them.
    FaultVfs::failWrites("", 0);
    OtherProgram other(dataDirectory() + "/DICT.db");
    EXPECT_EQ(other.count("select count(*) from DICT"), 3);
    EXPECT_EQ(other.exec("PRAGMA integrity_check"), SQLITE_OK);
}

TEST_F(StorageTest, IntegersAreThirtyTwoBitEverywhere) {
    auto insert = query("insert into BOOKS (NUMBERB) values (:N)");
    // The range is -2147483648 to 2147483647. A value outside it has to throw for text and for a
    // 64-bit number alike, as cutting it to 32 bits would store another number.
    EXPECT_THROW(insert->paramByName("N").setValue(QString("3000000000"), FieldType::Integer),
                 DatabaseError);
    EXPECT_THROW(insert->paramByName("N").setValue(qint64(-3000000000LL), FieldType::Integer),
                 DatabaseError);
    // The lowest value is still in range and must pass.
    insert->paramByName("N").setValue(qint64(INT_MIN), FieldType::Integer);
    insert->execSQL();

    auto books = query("select * from BOOKS", true);
    books->open();
    books->edit();
    // The second text does not fit 64 bits either, and the third lies just one below INT_MIN.
    for (const char* typed : {"3000000000", "99999999999999999999", "-2147483649"})
        EXPECT_THROW(books->fieldByName("NUMBERB").setAsString(typed), DatabaseError) << typed;
    // 2 to the power of 40 has its low 32 bits all zero, so a plain cut would turn it into 0
    // unnoticed.
    EXPECT_THROW(books->fieldByName("NUMBERB").setValue(qint64(1) << 40), DatabaseError);
    // A refused value leaves the field as it was, still holding the INT_MIN inserted above.
    EXPECT_EQ(books->fieldByName("NUMBERB").asInteger(), INT_MIN);
    books->fieldByName("NUMBERB").setAsString("2147483647");
    books->post();
    EXPECT_EQ(scalarOf("select NUMBERB from BOOKS").toLongLong(), INT_MAX);

    // A value stored beyond the range by another program is refused on reading.
    // (A server's integer column holds none.)
    if (testingOnServer())
        return;
    // Literal SQL does not pass through a field or a parameter, so the engine's range check does
    // not see this number.
    exec("update BOOKS set NUMBERB = 3000000000");
    // The dataset still holds the old row; the stored number arrives with the refresh.
    books->refresh();
    EXPECT_THROW(books->fieldByName("NUMBERB").asInteger(), DatabaseError);
    auto detail = query("select count(*) from LIST where NUMBER=:NUMBERB");
    detail->setDataSource(nullptr);
    // value() hands the number on unconverted, so the parameter has to refuse it by its own check.
    EXPECT_THROW(detail->paramByName("NUMBERB").setValue(books->fieldByName("NUMBERB").value(),
                                                         FieldType::Integer),
                 DatabaseError);
}

// Empty text is NULL in every table, however it was written.
TEST_F(StorageTest, EmptyTextIsStoredOneWay) {
    // Three rows with an empty KOD, written by a parameter, by a field set to "" and by a field
    // set to a null QString.
    auto insert = query("insert into LIST values(1, :N, :K, 'x')");
    insert->paramByName("N").setAsInteger(1);
    insert->paramByName("K").setAsString("");
    insert->execSQL();
    auto list = query("select * from LIST", true);
    list->open();
    list->append();
    list->fieldByName("NUMBER").setAsInteger(2);
    list->fieldByName("KOD").setAsString("");
    list->post();
    list->append();
    list->fieldByName("NUMBER").setAsInteger(3);
    list->fieldByName("KOD").setValue(QString());
    list->post();
    EXPECT_EQ(scalarOf("select count(*) from LIST where KOD is null").toInt(), 3);
    // A comparison with NULL is never true, so 0 here means that no row holds an empty string.
    EXPECT_EQ(scalarOf("select count(*) from LIST where KOD = ''").toInt(), 0);
}

TEST_F(StorageTest, AParameterNobodySetIsAnErrorNamingIt) {
    auto count = query("select count(*) from BOOKS where NUMBERB=:N and NAMEB=:Title");
    // One parameter is set and the other is not; the message must name the missing one in the
    // spelling of the statement.
    count->paramByName("N").setAsInteger(1);
    try {
        count->open();
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "No value for parameter 'Title'");
    }
    // clear() counts as setting the parameter, so the query now runs; it binds NULL, which equals
    // nothing, and the count is 0.
    count->paramByName("Title").clear(); // set to empty on purpose
    count->open();
    EXPECT_EQ(count->field(0).asInteger(), 0);
}

TEST_F(StorageTest, AParameterNamedBeyondAsciiIsTheOneSqliteBinds) {
    auto count = query("select count(*) from BOOKS where NUMBERB = :№");
    try {
        count->open();
        FAIL();
    } catch (const DatabaseError& error) {
        // The sign has to arrive whole in the name; a reader that stopped at ASCII letters would
        // see no name after the colon.
        EXPECT_EQ(error.message(), "No value for parameter '№'");
    }
    count->paramByName("№").setAsInteger(1);
    count->open();
    EXPECT_EQ(count->field(0).asInteger(), 0);
}

TEST_F(StorageTest, ShortDateFormsAreReadWithASlidingCentury) {
    // The expected years are counted from today's date, so the cases do not age.
    const int year = QDate::currentDate().year();
    // Pads to two digits: 2005 gives "05".
    const auto twoDigits = [](int y) { return QString("%1").arg(y % 100, 2, 10, QChar('0')); };
    // In 2024 the three sliding cases would be "34" for 2034, "75" for 1975 and "73" for 2073,
    // because 1973 lies more than 50 years back. An impossible day or month, a year of three
    // digits or a missing year gives a null date, which equals the {} of the table.
    const struct {
        QString typed;
        QDate date;
    } cases[] = {
        {"1.2.2024", {2024, 2, 1}},
        {"1.02.2024", {2024, 2, 1}},
        {"01.02.24", {2024, 2, 1}},
        {"01.02.2024", {2024, 2, 1}},
        {"2024-02-01", {2024, 2, 1}},
        {" 5.6.1999 ", {1999, 6, 5}},
        {"1.2." + twoDigits(year + 10), {year + 10, 2, 1}},
        {"1.2." + twoDigits(year - 49), {year - 49, 2, 1}},
        {"1.2." + twoDigits(year - 51), {year + 49, 2, 1}},
        {"32.01.2024", {}},
        {"1.13.24", {}},
        {"1.2.224", {}},
        {"1.2", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDate(c.typed), c.date) << c.typed.toStdString();
}

// "й" typed as и with a combining breve is the letter of code page 1251.
TEST_F(StorageTest, DecomposedLettersAreComposedForLikeAndTheCodePage) {
    const QString composedName = QString::fromUtf8("Бойко Ёлкин");
    const QString decomposed = QString::fromUtf8("Бои\u0306ко Е\u0308лкин");
    // Guards the test itself: if an editor had composed the second text, the rest would prove
    // nothing.
    ASSERT_NE(composedName, decomposed);
    exec("insert into BOOKS (NUMBERB, NAMEB) values (1, '" + composedName + "')");
    exec("insert into BOOKS (NUMBERB, NAMEB) values (2, '" + decomposed + "')");
    auto search = query("select count(*) from BOOKS where NAMEB like :n");
    // Each pattern has to find both rows, whichever way it was typed. The last two also differ
    // from the stored name in case, and SQLite's built-in LIKE folds case for ASCII letters only.
    for (const QString& typed : {QString::fromUtf8("%ой%"), QString::fromUtf8("%ои\u0306%"),
                                 QString::fromUtf8("%ёл%"), QString::fromUtf8("%Е\u0308Л%")}) {
        search->paramByName("n").setAsString(typed);
        // Closed first, so that open() runs the query again with the new pattern.
        search->close();
        search->open();
        EXPECT_EQ(search->field(0).asInteger(), 2) << typed.toStdString();
    }
    EXPECT_EQ(encode1251(decomposed), encode1251(composedName));
    // A combining mark has no place in code page 1251, so a letter left in two parts would show up
    // as a question mark.
    EXPECT_FALSE(encode1251(decomposed).contains('?'));
    // Width is counted in letters as seen, not in QChars: и with its breve is two QChars but one
    // place, so a width of 3 adds two blanks. The clef in the next check is a surrogate pair and
    // also takes one place.
    EXPECT_EQ(PadRight(QString::fromUtf8("и\u0306"), 3), QString::fromUtf8("и\u0306  "));
    EXPECT_EQ(PadLeft(QString::fromUtf8("\U0001D11E"), 2), QString::fromUtf8(" \U0001D11E"));
    EXPECT_EQ(Center(QString::fromUtf8("е\u0308ж"), 4), QString::fromUtf8(" е\u0308ж "));
}

// On a file system that tells case apart, a "DAT" folder beside "dat" is
// another folder: its LIST.db is a foreign table, not ours.
TEST_F(StorageTest, AFolderBesideTheDataDirectoryDifferingInCaseIsForeign) {
    SKIP_ON_SERVER();
    exec("insert into LIST values(1, 10, 'K', 'ours')");
    const QString beside = dir.path() + "/DAT";
    // There "DAT" is the data directory itself and no second folder can stand beside it.
    if (QFileInfo(beside).exists())
        GTEST_SKIP() << "the file system ignores case";
    QDir().mkpath(beside);
    {
        OtherProgram foreign(beside + "/LIST.db");
        foreign.exec("CREATE TABLE LIST (TYP INTEGER, NUMBER INTEGER, KOD TEXT, NAME TEXT)");
        // Two rows against the single one of the data directory, so the count tells which table
        // was read.
        foreign.exec("INSERT INTO LIST VALUES (1, 1, 'a', 'x'), (1, 2, 'b', 'y')");
    }
    EXPECT_EQ(scalarOf("select count(*) from '" + beside + "/LIST.db'").toInt(), 2);
    EXPECT_EQ(scalarOf("select count(*) from '" + dataDirectory() + "/LIST.db'").toInt(), 1);
}

// A backslash inside the start folder's name belongs to that name: every
// form of a table reference still names the one attached table.
TEST_F(StorageTest, ABackslashInTheStartFolderNameIsPartOfTheName) {
    // The C++ literal stands for a folder named a\b, with a single backslash.
    const QString start = dir.path() + "/a\\b";
    QDir().mkpath(start);
    makeDatabase(start);
    exec("insert into LIST values(1, 10, 'K', 'x')");
    exec("insert into BOOKS (NUMBERB) values (10)");
    exec("insert into DICT values(1, 'a', 1)");
    // Three forms in one statement: relative with a backslash, quoted with a slash, and quoted
    // with a backslash before the file name. In the last one a backslash is part of the folder's
    // name and another one separates, so replacing them all by slashes would name a different
    // folder.
    EXPECT_EQ(scalarOf("select count(*) from dat\\BOOKS B, '" + dataDirectory() + "/LIST.db' L, '" +
                       dataDirectory() + "\\DICT.db' D where B.NUMBERB = L.NUMBER and D.KOD = 1")
                  .toInt(),
              1);
    EXPECT_EQ(database->resolvePath("dat\\LIST"), dataDirectory() + "/LIST.db");
}

TEST_F(StorageTest, AStartFolderBeyondSqlitesPathLimitIsRefusedClearly) {
    SKIP_ON_SERVER();
    QString start = dir.path();
    // Each round adds 51 characters until there are at least 600. The single names stay short, so
    // it is the length of the whole path that goes too far.
    while (start.size() < 600)
        start += "/" + QString(50, 'f');
    try {
        makeDatabase(start);
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains("слишком длинный")) << error.what();
    }
}

} // namespace
