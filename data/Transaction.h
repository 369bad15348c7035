#pragma once
#include <QPointer>

class Database;

// A scope whose statements are stored together or not at all: begun on
// construction (connecting the database if needed), rolled back on
// destruction unless committed. Every query on the database runs inside it
// while it lives. Scopes nest (as savepoints), also inside a prepared batch.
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
