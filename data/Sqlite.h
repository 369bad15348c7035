#pragma once
#include <QByteArray>
#include <QString>
#include <sqlite3.h>

// Thin RAII helpers over the SQLite C API for the data layer's own use.

// Throws DatabaseError with the connection's last message.
[[noreturn]] void throwSqliteError(sqlite3* db);

// Runs statements without results ("BEGIN", "PRAGMA ..."); throws on failure.
void execSql(sqlite3* db, const QByteArray& sql);

// Identifier in double quotes, for names the program itself composes.
QString quoteIdentifier(const QString& name);

// The most one value or row may hold on a connection that reads foreign
// files: a small hostile file (a generated column, a default filling short
// records) cannot make values of gigabytes there. SQLite then fails with
// SQLITE_TOOBIG.
const int ForeignValueLimit = 16 * 1024 * 1024;

// The table of a table file of our own format open as schema: the one named
// like the file (any case), else its only table; otherwise a DatabaseError
// saying in Russian what the file lacks, for the caller to name the file. A
// virtual table and a table with generated or hidden columns are refused
// the same way: their values are not what the file holds.
QString tableOfFile(sqlite3* db, const QString& schema, const QString& fileBaseName);

// Whether the text prepares on the connection (a column it names exists).
bool prepares(sqlite3* db, const QByteArray& sql);

// A prepared statement, finalised with its owner.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const QByteArray& sql); // throws DatabaseError
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }
    bool step(); // true for a row, false when done; throws DatabaseError
    void reset();
    void bindText(int index, const QString& text);
    void bindInt(int index, qint64 value);
    void finalize();

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
