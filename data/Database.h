#pragma once
#include "data/FieldType.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class StatementCache;
namespace Server {
class Connection;
}

// The program's own definition of a table file's table: its column list
// "(...)" with the declared types, and the statements creating its indexes
// in schema (the table itself standing in that schema).
QString tableColumns(const TableDef& table);
QStringList indexStatements(const TableDef& table, const QString& schema);

// The database object: one SQLite connection over the data directory, with
// one attached file per table (DBOOK.db holds DBOOK, ...). Known to statements
// by its database name and by its alias, which name the same connection; a
// dataset with no database name uses the default database (the first one
// made). It connects when the first dataset opens (or on open()), creating the
// data directory and any missing table file with its empty table.
//
// Relative table paths in statements ("dat\dBOOK") resolve against the start
// folder fixed by setStartFolder, never against the process's current folder.
// A quoted path of a .db file outside the data directory names a foreign table
// in our own format; it is attached on demand and detached when its dataset
// closes.
//
// Durability and atomicity. A commit is atomic across all the table files it
// touched and durable before the caller hears that it is done:
// - SQLite commits several attached files atomically only through its
//   super-journal, which it uses only with a rollback journal and a main
//   database that is a real file. WAL files are committed one by one (a crash
//   between them splits an issue: a loan without its book mark). So the
//   connection's main database is the small file ORNA.main in the data
//   directory (no table; its name ends in no ".db", so nothing takes it for
//   one), and every file runs with journal_mode=TRUNCATE and
//   synchronous=FULL. A table file left in WAL mode by an earlier version is
//   switched back to the rollback journal when it is attached.
// - TRUNCATE rather than DELETE: with FULL, SQLite syncs the truncated
//   journal, so a power cut right after a one-file commit cannot bring the
//   journal back and undo it; DELETE would need synchronous=EXTRA for that.
//   The super-journal that commits several files is always removed with a
//   sync of its folder.
// - Cost: a durable commit over two files takes a few milliseconds more than
//   WAL with synchronous=NORMAL, which is neither atomic across files nor
//   durable; the desk's figures stay far below what a user notices.
//
// On a server. With setServer() the tables live on a PostgreSQL server
// (data/Server.h) instead of the data directory, which is then never made or
// touched; the windows' statements run unchanged (StatementAdapter.h maps
// them). Connecting changes nothing on the server: it checks that the
// administrator has set the library up in this program's version
// (Server::checkLibrary). A session the server loses is opened again by the
// next action (Server::Connection). The outermost scope takes the library's one write lock on the
// server, so check-then-writes of all workstations run one after the other;
// inner scopes are savepoints, and a failing statement is undone alone, as
// SQLite does. Prepared batches send their rows without waiting for each
// (Server::Connection::queueBatch); every row before a failing one stays
// stored, as here.
//
// Two programs on one folder. Every scope takes its write locks at the start
// (BEGIN IMMEDIATE), so a check followed by a write (max+1 numbering, "is the
// book on the shelf") sees no other program's write in between. A statement
// waits up to the busy timeout for a file another program holds, then fails
// with SQLITE_BUSY, which the scope rolls back whole.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    void setDatabaseName(const QString& name); // "WERT"
    QString databaseName() const;
    void setAliasName(const QString& alias); // "DAT"
    QString aliasName() const;

    void setStartFolder(const QString& folder);
    QString startFolder() const;
    QString dataDirectory() const; // start folder + "/dat"

    // The libpq connection string of the server the tables live on; empty for
    // the local files. Set before the database connects.
    void setServer(const QString& conninfo);
    QString server() const;
    bool onServer() const;
    // The server connection, for the data layer; connects first.
    Server::Connection& serverConnection();
    // The table of the library a server result column comes from, by the
    // object number of its table or view; nullptr for none.
    const TableDef* serverTableDef(unsigned oid) const;

    void setTables(const QList<TableDef>& tables);
    const QList<TableDef>& tables() const;
    const TableDef* tableDef(const QString& name) const; // any case; nullptr when unknown

    void open(); // connect now; throws DatabaseError
    void close();
    bool connected() const;

    // The connection, for the data layer itself and its tests. Windows never
    // use it. DatabaseError on a server.
    sqlite3* handle();

    // The database known by this name or alias (any case); with an empty
    // name, the default database. nullptr when none matches.
    static Database* find(const QString& nameOrAlias);

    // How long a statement waits for a file another program holds before it
    // fails with SQLITE_BUSY ("Данные заняты другой программой..."); 5 s unless set.
    void setBusyTimeout(int milliseconds);

    // For the data layer's datasets and transactions, not for windows.

    // The one resolution of a table path, as statements, tables and the
    // print dialog give it: a path relative to the start folder ("dat\dBOOK",
    // either separator in the relative part), or an absolute one, whose
    // start-folder or data-directory prefix is recognised as written there
    // (a backslash inside a folder name stays part of that name). The file
    // name is matched without regard to case; a missing ".db" is added.
    QString resolvePath(const QString& path) const;
    // The table of the data directory a resolved path names, or nullptr: the
    // folder must be the data directory itself (the same folder on disk, not
    // one whose name differs only in case), the file one of its tables.
    const TableDef* ownTable(const QString& resolvedPath) const;

    // The statement reference ("schema"."table") of a foreign table file,
    // attached on its first user and detached when the last one releases it
    // (once no transaction is open). The table is the file's table named like
    // the file, or its only table. SQLite attaches nothing inside a
    // transaction: inside a scope that is an error, never a commit.
    QString acquireForeign(const QString& filePath);
    void releaseForeign(const QString& reference);

    // Prepared batches (Query::prepare ... unprepare). Outside any scope the
    // batches' executions run in a transaction of their own, begun at the
    // first execution and committed every BatchChunk executions, when an
    // execution fails, when a batch ends, and before a scope or an attachment
    // begins; so every row executed before an error stays stored, as it would
    // one by one, only much faster. Should such a commit fail (a full disk),
    // the executions since the last commit are run again one by one, each
    // stored on its own, up to the first that fails. Inside a scope the
    // executions belong to the scope and share its fate.
    static constexpr int BatchChunk = 50000;
    void beginBatch();
    void batchExecuting(); // before each execution
    void batchExecuted(sqlite3_stmt* statement, const std::vector<QVariant>& values);
    void batchFailed(); // an execution failed: keep what went before
    void endBatch();    // throws DatabaseError when the final commit fails

    // Statements kept for reuse by their text (data/StatementCache.h).
    StatementCache& statementCache();

    // Scopes (data/Transaction.h). The outermost begins with BEGIN IMMEDIATE:
    // the write locks on every file are taken before the scope's first check,
    // so two programs on one folder run their check-then-write one after the
    // other, each seeing the other's commits. Inner scopes are savepoints.
    int beginTransaction(); // returns the nesting level, 0 outermost
    void commitTransaction(int level);
    void rollbackTransaction(int level) noexcept;
    bool inScope() const;

private:
    void openServer();

    struct Impl;
    std::unique_ptr<Impl> d;
};
