#pragma once
#include "data/Database.h"
#include "data/Query.h"
#include "data/Server.h"
#include "support/TestBackend.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

// A database of its own over a temporary start folder with three small
// tables, independent of the library's data module.
//   BOOKS: NUMBERB integer, NAMEB text, DATAW date, STATUS logical, ANNOT memo
//   LIST:  TYP, NUMBER integer, KOD, NAME text
//   DICT:  KOD integer key given by the table, TEXT text, TYP integer
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testingOnServer())
            server = std::make_unique<TestServerDatabase>(tables());
        makeDatabase(dir.path());
    }

    // On the server the database keeps its tables in the test's own database.
    void makeDatabase(const QString& startFolder) {
        database.reset();
        database = std::make_unique<Database>();
        database->setDatabaseName("ENGINE");
        database->setAliasName("ENG");
        database->setStartFolder(startFolder);
        database->setTables(tables());
        if (server)
            database->setServer(server->conninfo());
        database->open();
    }

    static QList<TableDef> tables() {
        return {
            {"BOOKS",
             {{"NUMBERB", FieldType::Integer},
              {"NAMEB", FieldType::Text},
              {"DATAW", FieldType::Date},
              {"STATUS", FieldType::Logical},
              {"ANNOT", FieldType::Memo}},
             {"NUMBERB"}},
            {"LIST",
             {{"TYP", FieldType::Integer},
              {"NUMBER", FieldType::Integer},
              {"KOD", FieldType::Text},
              {"NAME", FieldType::Text}},
             {"NUMBER"}},
            {"DICT",
             {{"KOD", FieldType::Integer, true},
              {"TEXT", FieldType::Text},
              {"TYP", FieldType::Integer}},
             {}},
        };
    }

    std::unique_ptr<Query> query(const QString& sql, bool live = false) {
        auto made = std::make_unique<Query>();
        made->setDatabaseName("ENGINE");
        made->setRequestLive(live);
        made->setSql(sql);
        return made;
    }

    void exec(const QString& sql) { query(sql)->execSQL(); }

    QVariant scalarOf(const QString& sql) {
        auto q = query(sql);
        q->open();
        return q->field(0).value();
    }

    // Rows of DICT as another connection sees them: only what was committed.
    int committedRows() {
        if (server) {
            Server::Connection other(server->conninfo());
            return other.exec("select count(*) from dict").text(0, 0).toInt();
        }
        sqlite3* db = nullptr;
        sqlite3_open((dataDirectory() + "/DICT.db").toUtf8().constData(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "select count(*) from DICT", -1, &statement, nullptr);
        sqlite3_step(statement);
        const int count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    // The first column of every row, joined by commas.
    QString columnOf(const QString& sql) {
        auto q = query(sql);
        q->open();
        QStringList values;
        for (; !q->eof(); q->next())
            values << q->field(0).asString();
        return values.join(',');
    }

    // Three books: 1 "Война и мир", 2 "Краткая история времени", 3 "Anna Karenina".
    void addBooks() {
        exec("insert into BOOKS values(1, 'Война и мир', '2024-01-10', TRUE, 'роман')");
        exec("insert into BOOKS values(2, 'Краткая история времени', '2023-05-02', FALSE, NULL)");
        exec("insert into BOOKS values(3, 'Anna Karenina', NULL, FALSE, NULL)");
    }

    QString dataDirectory() const { return database->dataDirectory(); }

    QTemporaryDir dir;
    std::unique_ptr<TestServerDatabase> server; // testing on the server; goes after the database
    std::unique_ptr<Database> database;
};
