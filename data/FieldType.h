#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Column and parameter types the program's statements use.
enum class FieldType {
    Integer,  // 32-bit whole number, INTEGER
    SmallInt, // 16-bit whole number (parameters only)
    Text,     // TEXT (UTF-8)
    Date,     // TEXT 'YYYY-MM-DD'
    Logical,  // INTEGER 0/1
    Memo,     // TEXT of any length
    Unknown,  // computed column whose type follows its value
};

struct ColumnDef {
    QString name;
    FieldType type;
    bool primaryKey = false; // the table gives the value on insert, never the same twice
};

// One table of the data directory: stored in the file "<name>.db" holding one table <name>.
struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QStringList indexed; // columns given a non-unique index
    // Columns of other tables naming this table's key ("DPRZ.KOD"): a code
    // they hold is never given to a new row.
    QStringList keyHolders = {};
    // Text columns the windows search with LIKE: on a server each gets an
    // index of the folded text's trigrams.
    QStringList searched = {};
};
