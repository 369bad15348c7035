#pragma once
#include <QPointer>

class Database;

// The one way a transaction of the program begins and ends: a scope whose
// statements are stored together or not at all, begun on construction
// (connecting the database if needed), rolled back on destruction unless
// committed. Every query on the database runs inside it while it lives.
//
// The outermost scope is a write transaction taken at once (BEGIN
// IMMEDIATE): begin it before the checks of a check-then-write (max+1
// numbering, "is the book still on the shelf"), so that no other program on
// the same folder writes between the check and the write. Another program
// holding the files past the busy timeout makes the constructor (or a
// statement, or commit()) throw DatabaseError with busy() true; nothing of
// the scope is then stored. commit() returns once the change is durable on
// disk, in every table file it touched, all of them or none.
//
// Scopes nest as savepoints. Rows a prepared batch stored before a scope
// begins are committed first and stay whatever the scope does; the batch's
// executions inside the scope belong to the scope.
class Transaction {
public:
    explicit Transaction(Database* database = nullptr); // nullptr: the default database
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit(); // throws DatabaseError

private:
    QPointer<Database> m_database;
    int m_level = 0;
    bool m_done = false;
};
