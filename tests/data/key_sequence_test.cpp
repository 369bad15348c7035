/*
 * Checks that the attribute dictionary DKPRZB never gives out a code twice, even after its row is
 * deleted or the database is opened anew. Older table files are first written with plain SQLite
 * into the dat folder; then openLibrary() opens them through the data layer, which rebuilds them
 * where needed. Calling openLibrary() again stands for a restart of the program.
 */
#include "data/DAT.h"
#include "data/Database.h"
#include "data/Query.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// A table file written by a plain SQLite connection, as an older data folder holds it.
void writeFile(const QString& file, const QStringList& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    for (const QString& sql : statements)
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
    // The connection is closed before the library opens the same file.
    sqlite3_close(db);
}

// The library's tables over a start folder of the test's own.
class AttributeCodes : public testing::Test {
protected:
    // SQLite creates a missing file but not its folder, so dat must exist before writeFile() runs.
    void SetUp() override { ASSERT_TRUE(QDir(folder.path()).mkpath("dat")); }
    void TearDown() override { database.reset(); }

    QString file(const QString& name) const { return folder.path() + "/dat/" + name; }

    void openLibrary() {
        // Without this reset the new database would be made while the old one still held the name
        // CODES, since the assignment destroys the old one only afterwards.
        database.reset();
        database = std::make_unique<Database>();
        database->setDatabaseName("CODES");
        database->setStartFolder(folder.path());
        database->setTables(libraryTables());
        database->open();
    }

    std::unique_ptr<Query> query(const QString& sql) {
        auto made = std::make_unique<Query>();
        made->setDatabaseName("CODES");
        made->setSql(sql);
        return made;
    }
    void exec(const QString& sql) { query(sql)->execSQL(); }
    QVariant scalarOf(const QString& sql) {
        auto q = query(sql);
        q->open();
        return q->field(0).value();
    }
    // The code is read back by the text, so each name must be new to the table, and it must hold
    // no apostrophe, as it goes into the SQL unchanged.
    int addAttribute(const QString& name) {
        exec("insert into DKPRZB (TEXT, TYP) values ('" + name + "', 1)");
        return scalarOf("select KOD from DKPRZB where TEXT='" + name + "'").toInt();
    }

    QTemporaryDir folder;
    std::unique_ptr<Database> database;
};

TEST_F(AttributeCodes, CodeOfTheLastDeletedAttributeIsNotGivenAgain) {
    openLibrary();
    addAttribute("a");
    const int last = addAttribute("b");
    exec("delete from DKPRZB where KOD=" + QString::number(last));
    // A plain SQLite key takes the largest existing one plus 1 and would give the deleted code
    // again.
    EXPECT_EQ(addAttribute("c"), last + 1);
    // Nor after the program starts again.
    exec("delete from DKPRZB where KOD=" + QString::number(last + 1));
    openLibrary();
    EXPECT_EQ(addAttribute("d"), last + 2);
}

// A dictionary made with a key SQLite reuses is rebuilt with its rows and
// codes; codes the assignments still name count as used.
TEST_F(AttributeCodes, OlderDictionaryKeepsItsRowsAndGivesNoCodeStillAssigned) {
    writeFile(file("DKPRZB.db"),
              {"CREATE TABLE DKPRZB (KOD INTEGER PRIMARY KEY, TEXT TEXT, TYP INTEGER)",
               "INSERT INTO DKPRZB VALUES (1, 'Классика', 1), (2, 'Дежурный', 2), (3, 'Сказки', 1)",
               "DELETE FROM DKPRZB WHERE KOD=3"});
    // Code 3 is gone from the dictionary but still assigned to 11 and 12. The next code is
    // therefore 4, past both the largest row, 2, and the largest assignment, 3; giving 3 would
    // attach the new attribute to them.
    writeFile(file("DPRZ.db"), {"CREATE TABLE DPRZ (KOD INTEGER, NUMBER INTEGER)",
                                "INSERT INTO DPRZ VALUES (1, 10), (3, 11), (3, 12)"});
    openLibrary();
    EXPECT_EQ(scalarOf("select count(*) from DKPRZB").toInt(), 2);
    EXPECT_EQ(scalarOf("select TEXT from DKPRZB where KOD=2").toString(), "Дежурный");
    EXPECT_EQ(scalarOf("select count(*) from DKPRZB where KOD IN (SELECT KOD FROM DPRZ "
                       "WHERE NUMBER=10) AND TYP=1")
                  .toInt(),
              1);
    const int fresh = addAttribute("Поэзия");
    EXPECT_EQ(fresh, 4);
    EXPECT_EQ(scalarOf("select count(*) from DPRZ where KOD=" + QString::number(fresh)).toInt(), 0);

    // Opened again, the rebuilt table stays as it is.
    openLibrary();
    // The two rows kept plus the one added; a second rebuild must neither lose nor double them.
    EXPECT_EQ(scalarOf("select count(*) from DKPRZB").toInt(), 3);
    EXPECT_EQ(addAttribute("Проза"), 5);
}

TEST_F(AttributeCodes, OlderDictionaryWithoutAssignmentsContinuesPastItsLargestCode) {
    // No assignments file is written here, so the largest code, 5, alone decides the next one.
    writeFile(file("DKPRZB.db"),
              {"CREATE TABLE DKPRZB (KOD INTEGER PRIMARY KEY, TEXT TEXT, TYP INTEGER)",
               "INSERT INTO DKPRZB VALUES (5, 'Классика', 1)"});
    openLibrary();
    EXPECT_EQ(addAttribute("Поэзия"), 6);
}

} // namespace
