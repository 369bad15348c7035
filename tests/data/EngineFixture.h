#pragma once
#include "data/Database.h"
#include "data/Query.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A database of its own over a temporary start folder with three small
// tables, independent of the library's data module.
//   BOOKS: NUMBERB integer, NAMEB text, DATAW date, STATUS logical, ANNOT memo
//   LIST:  TYP, NUMBER integer, KOD, NAME text
//   DICT:  KOD integer key given by the table, TEXT text, TYP integer
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { makeDatabase(dir.path()); }

    void makeDatabase(const QString& startFolder) {
        database.reset();
        database = std::make_unique<Database>();
        database->setDatabaseName("ENGINE");
        database->setAliasName("ENG");
        database->setStartFolder(startFolder);
        database->setTables(tables());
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

    // Three books: 1 "Война и мир", 2 "Краткая история времени", 3 "Anna Karenina".
    void addBooks() {
        exec("insert into BOOKS values(1, 'Война и мир', '2024-01-10', 1, 'роман')");
        exec("insert into BOOKS values(2, 'Краткая история времени', '2023-05-02', 0, NULL)");
        exec("insert into BOOKS values(3, 'Anna Karenina', NULL, 0, NULL)");
    }

    QString dataDirectory() const { return database->dataDirectory(); }

    QTemporaryDir dir;
    std::unique_ptr<Database> database;
};
