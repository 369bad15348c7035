/*
 * Ties a scope to a level number taken from the database; commit() or the destructor hands it
 * back.
 */
#include "data/Transaction.h"
#include "data/Database.h"
#include "data/DatabaseError.h"

Transaction::Transaction(Database* database)
    : m_database(database ? database : Database::find(QString())) {
    if (!m_database)
        throw DatabaseError("No database available");
    m_level = m_database->beginTransaction();
}

Transaction::~Transaction() {
    if (!m_done && m_database)
        m_database->rollbackTransaction(m_level);
}

void Transaction::commit() {
    if (m_done)
        return;
    if (!m_database)
        throw DatabaseError("No database available");
    m_database->commitTransaction(m_level);
    // Set only after the commit returned: if it throws, the destructor still rolls back.
    m_done = true;
}
