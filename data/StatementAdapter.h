#pragma once
#include "data/FieldType.h"
#include "data/Sqlite.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class Database;

// A foreign table file held attached for a statement or an open dataset.
class ForeignLease {
public:
    ForeignLease(Database* database, const QString& reference);
    ~ForeignLease();
    ForeignLease(ForeignLease&& other) noexcept;
    ForeignLease& operator=(ForeignLease&& other) noexcept;
    ForeignLease(const ForeignLease&) = delete;
    ForeignLease& operator=(const ForeignLease&) = delete;

private:
    QPointer<Database> m_database;
    QString m_reference;
};

// A statement of the program in the form SQLite runs.
struct AdaptedStatement {
    QString sql;
    std::vector<ForeignLease> leases;
    // A top-level SELECT from exactly one table, without DISTINCT, grouping,
    // joins or compound parts: each of its rows is one row of that table.
    bool singleTable = false;
    qsizetype selectEnd = -1;        // position in sql just after the top-level SELECT keyword
    const TableDef* table = nullptr; // that one table, when it is one of the library's

    // Prepared by the query for one run, when it is not kept in the cache.
    Statement statement;
    bool withRowid = false;
};

// Maps the program's statements onto the connection. Table references are
// recognised where a table is expected (after FROM, JOIN, INTO, UPDATE and
// commas of a FROM list):
// - a plain name in any case stays, SQLite finds the attached table itself;
// - a quoted path of a .db file, either separator, any case, possibly followed
//   directly by a keyword: a path starting with the data directory is
//   recognised by that prefix first, so a quote inside the start folder's
//   path does not end it early; any other path is read as an SQL literal,
//   a quote in it doubled;
// - an unquoted path such as dat\dBOOK, relative to the start folder.
// A path in the data directory naming one of its tables becomes that table;
// any other .db file is a foreign table, attached for the statement's life.
// String literals, quoted identifiers and comments are copied untouched;
// ":name" parameters stay for SQLite to bind.
namespace StatementAdapter {

// Parameter names without the colon, in order of first use, each once
// without regard to case.
QStringList parameterNames(const QString& text, const QString& dataDirectory);

AdaptedStatement adapt(const QString& text, Database& database);

// The statement as the database's server runs it: ":name" parameters become
// $1, $2, ... in the order of parameterNames; the library's tables, by plain
// name or path, become their views (Server.h); a path of any other table is
// an error. A live selection of one table reads the table itself, with its
// row number ORNA_ROW in front (withRowid).
AdaptedStatement adaptForServer(const QString& text, Database& database, bool live);

// The reference SQLite knows a table by, for a path of a table file (relative
// to the start folder); a foreign file is attached and its lease added.
QString tableReference(const QString& path, Database& database, std::vector<ForeignLease>& leases);

} // namespace StatementAdapter
