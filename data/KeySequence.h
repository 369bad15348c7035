#pragma once
#include "data/FieldType.h"

struct sqlite3;

// A key the table gives (TableDef's primaryKey column) is an AUTOINCREMENT
// key: SQLite never gives a code again once used, not even after the row with
// the largest code was deleted. Rows of other tables that still name a
// deleted code (DPRZ keeps the assignments of a deleted attribute) would
// otherwise pass to the next new row.

// A table file made when the key was a plain INTEGER PRIMARY KEY (a rowid
// that SQLite reuses) is rebuilt with the AUTOINCREMENT key, its rows and
// codes kept. The table is attached under its own name; definition is what
// its CREATE TABLE gives after the table's name ("(KOD INTEGER ..., ...)").
void upgradeKeyColumn(sqlite3* db, const TableDef& table, const QString& definition);

// Codes the key holders (TableDef's keyHolders, attached tables) still name
// are counted as used: the next code given is past the largest of them.
void reserveHeldKeys(sqlite3* db, const TableDef& table);
