// Table files of our own format handed in from outside: what they declare
// cannot make values of gigabytes or hide values the file does not hold, and
// a table declared WITHOUT ROWID is read.
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/ResultSet.h"
#include "data/foreign/ForeignTable.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Writes table files with the plain SQLite API into a temporary folder, then reads them as files
// from outside. A file that must be refused is tried along two paths, a Table opened by its path
// and ForeignTable::readOwnFormat, and both must give the same message with the native path in it.
// SetUp opens the database named OWN first, because tables and queries refer to it by that name.
class OwnForeignTableTest : public testing::Test {
protected:
    void SetUp() override {
        database.setDatabaseName("OWN");
        database.setStartFolder(dir.path());
        database.open();
    }

    // A table file made by the statements, in a folder outside the library.
    QString make(const QString& name, const QStringList& statements) {
        // SQLite creates a missing file but not a missing folder. mkpath also succeeds when the
        // folder is there, so a test may make several files.
        QDir(dir.path()).mkpath("in");
        const QString file = dir.filePath("in/" + name);
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        for (const QString& sql : statements) {
            char* message = nullptr;
            // EXPECT reports a failed statement and lets the loop go on, so the handle is still
            // closed below. On success message stays null, which sqlite3_free accepts.
            EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message),
                      SQLITE_OK)
                << (message ? message : "");
            sqlite3_free(message);
        }
        sqlite3_close(db);
        return file;
    }

    // When open throws, the unique_ptr destroys the table and the exception reaches the caller;
    // errors relies on this.
    std::unique_ptr<Table> openTable(const QString& file) {
        auto table = std::make_unique<Table>();
        table->setDatabaseName("OWN");
        table->setTableName(file);
        table->open();
        return table;
    }

    // The error of reading the file through a table and without attaching it.
    QStringList errors(const QString& file) {
        // Holds two entries in a fixed order, Table first and readOwnFormat second. An empty
        // string means the file was read, as that line is reached only when nothing was thrown.
        QStringList found;
        try {
            openTable(file);
            found << QString();
        } catch (const DatabaseError& error) {
            found << error.message();
        }
        try {
            Dataset::Result result;
            ForeignTable::readOwnFormat(file, "", result);
            found << QString();
        } catch (const DatabaseError& error) {
            found << error.message();
        }
        return found;
    }

    QTemporaryDir dir;
    Database database;
};

TEST_F(OwnForeignTableTest, GeneratedAndHiddenColumnsAreRefusedNamingTheFile) {
    struct Case {
        QString name;
        QStringList statements;
        QString reason;
    };
    // The virtual column would make 8 rows of 500,000,000 bytes, 4 GB, out of a tiny file. The
    // STORED column does have its values in the file, yet is refused with the same words.
    const QList<Case> cases = {
        {"VIRT.db",
         {"CREATE TABLE VIRT (A INTEGER, B BLOB AS (zeroblob(500000000)))",
          "INSERT INTO VIRT (A) VALUES (1), (2), (3), (4), (5), (6), (7), (8)"},
         "столбец B вычисляется, а не хранится"},
        {"STORED.db",
         {"CREATE TABLE STORED (A INTEGER, B INTEGER AS (A * 2) STORED)",
          "INSERT INTO STORED (A) VALUES (1)"},
         "столбец B вычисляется, а не хранится"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = make(c.name, c.statements);
        // Both values go into one arg call, so a "%2" inside the path would not be replaced in its
        // turn.
        const QString expected = QString("Не удалось прочитать таблицу «%1»: %2")
                                     .arg(QDir::toNativeSeparators(file), c.reason);
        EXPECT_EQ(errors(file), (QStringList{expected, expected}));
    }
}

TEST_F(OwnForeignTableTest, AVirtualTableIsRefused) {
    const QString file =
        make("FTS.db", {"CREATE VIRTUAL TABLE FTS USING fts5(A)", "INSERT INTO FTS VALUES ('x')"});
    const QString expected = QString("Не удалось прочитать таблицу «%1»: таблица виртуальная")
                                 .arg(QDir::toNativeSeparators(file));
    EXPECT_EQ(errors(file), (QStringList{expected, expected}));
}

TEST_F(OwnForeignTableTest, AValueAboveTheLimitIsAnErrorNamingTheFile) {
    // 17,000,000 bytes exceed 16 MB whether that is counted as 16,000,000 or 16,777,216. The words
    // in brackets are SQLite's own.
    const QString file = make("BIG.db", {"CREATE TABLE BIG (A INTEGER, B BLOB)",
                                         "INSERT INTO BIG VALUES (1, zeroblob(17000000))"});
    const QString expected = QString("Не удалось прочитать таблицу «%1»: значение длиннее 16 МБ "
                                     "(string or blob too big)")
                                 .arg(QDir::toNativeSeparators(file));
    EXPECT_EQ(errors(file), (QStringList{expected, expected}));
    const QString fits = make("FITS.db", {"CREATE TABLE FITS (A INTEGER, B BLOB)",
                                          "INSERT INTO FITS VALUES (1, zeroblob(1000000))"});
    EXPECT_EQ(errors(fits), (QStringList{QString(), QString()}));
}

TEST_F(OwnForeignTableTest, ATableWithoutRowidIsRead) {
    // Such a table has no rowid column to select or sort by. The rows go in as 2, 1 and are
    // expected in key order, 1, 2.
    const QString file =
        make("KEYED.db", {"CREATE TABLE KEYED (K INTEGER PRIMARY KEY, T TEXT) WITHOUT ROWID",
                          "INSERT INTO KEYED VALUES (2, 'два'), (1, 'один')"});
    auto table = openTable(file);
    ASSERT_EQ(table->recordCount(), 2);
    EXPECT_EQ(table->valueAt(0, table->fieldIndex("K")).toInt(), 1);
    EXPECT_EQ(table->valueAt(1, table->fieldIndex("T")).toString(), "два");

    Query live;
    live.setDatabaseName("OWN");
    live.setRequestLive(true);
    // The file's path stands in quotes where a table name would, so the live query must reach the
    // keyed table too.
    live.setSql("SELECT * FROM '" + file + "' WHERE K > 1");
    live.open();
    ASSERT_EQ(live.recordCount(), 1);
    EXPECT_EQ(live.fieldByName("T").asString(), "два");
}

} // namespace
