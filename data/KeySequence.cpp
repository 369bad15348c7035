/*
 * Keeps a table from giving a key twice, by rebuilding it when its stored definition lacks
 * AUTOINCREMENT and by raising its sequence to the largest key that other tables hold. Both steps
 * expect a table to be attached under its own name and do nothing for one without a primary key.
 * The rebuild has to come first for an old table, since SQLite creates sqlite_sequence only along
 * with an AUTOINCREMENT table.
 */
#include "data/KeySequence.h"
#include "data/Sqlite.h"
#include <optional>

namespace {

QString keyColumn(const TableDef& table) {
    for (const ColumnDef& column : table.columns)
        if (column.primaryKey)
            return column.name;
    return {};
}

QString qualified(const QString& schema, const QString& name) {
    return quoteIdentifier(schema) + '.' + quoteIdentifier(name);
}

// The keyword shows only in the stored CREATE TABLE text. The schema name is also bound as the
// table name, the two being the same.
bool declaredAutoincrement(sqlite3* db, const QString& schema) {
    Statement stored(db, ("SELECT sql FROM " + quoteIdentifier(schema) +
                          ".sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE")
                             .toUtf8());
    stored.bindText(1, schema);
    if (!stored.step())
        return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stored.get(), 0));
    return QString::fromUtf8(text).contains("AUTOINCREMENT", Qt::CaseInsensitive);
}

std::optional<qint64> integerResult(sqlite3* db, const QString& sql, const QString& text = {}) {
    Statement select(db, sql.toUtf8());
    if (!text.isNull())
        select.bindText(1, text);
    // max() over an empty table still returns a row, holding NULL, so both cases count as no
    // result.
    if (!select.step() || sqlite3_column_type(select.get(), 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(select.get(), 0);
}

// The rebuild runs in one transaction: the old table stays whole if it fails.
class Rebuild {
public:
    // IMMEDIATE takes the write lock at once, so no other connection can write between the copy
    // and the drop.
    explicit Rebuild(sqlite3* db) : m_db(db) { execSql(db, "BEGIN IMMEDIATE"); }
    ~Rebuild() {
        // Also reached when COMMIT itself throws, as m_done is set only after it.
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Rebuild(const Rebuild&) = delete;
    Rebuild& operator=(const Rebuild&) = delete;
    void commit() {
        execSql(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace

void upgradeKeyColumn(sqlite3* db, const TableDef& table, const QString& definition) {
    if (keyColumn(table).isEmpty() || declaredAutoincrement(db, table.name))
        return;
    // Naming the columns on both sides of the copy makes it independent of their order in the old
    // table.
    QStringList columns;
    for (const ColumnDef& column : table.columns)
        columns << quoteIdentifier(column.name);
    const QString list = columns.join(", ");
    const QString old = qualified(table.name, table.name);
    const QString rebuilt = table.name + "_rebuilt";
    Rebuild rebuild(db);
    execSql(db, ("CREATE TABLE " + qualified(table.name, rebuilt) + ' ' + definition).toUtf8());
    // Copied with their codes, which also starts the sequence past the largest.
    execSql(db, ("INSERT INTO " + qualified(table.name, rebuilt) + " (" + list + ") SELECT " +
                 list + " FROM " + old)
                    .toUtf8());
    // The name is free for the rename only after the drop, which also removes the old table's
    // indexes.
    execSql(db, ("DROP TABLE " + old).toUtf8());
    execSql(db, ("ALTER TABLE " + qualified(table.name, rebuilt) + " RENAME TO " +
                 quoteIdentifier(table.name))
                    .toUtf8());
    rebuild.commit();
}

void reserveHeldKeys(sqlite3* db, const TableDef& table) {
    if (keyColumn(table).isEmpty())
        return;
    std::optional<qint64> held;
    for (const QString& holder : table.keyHolders) {
        const QString holderTable = holder.section('.', 0, 0);
        const QString holderColumn = holder.section('.', 1);
        const std::optional<qint64> largest =
            integerResult(db, "SELECT max(" + quoteIdentifier(holderColumn) + ") FROM " +
                                  qualified(holderTable, holderTable));
        if (largest && (!held || *largest > *held))
            held = largest;
    }
    if (!held)
        return;
    const QString sequence = quoteIdentifier(table.name) + ".sqlite_sequence";
    const std::optional<qint64> given = integerResult(
        db, "SELECT seq FROM " + sequence + " WHERE name=?1 COLLATE NOCASE", table.name);
    // The sequence is only ever raised: with 5 given and 9 held it becomes 9 and the next key is
    // 10; with 12 given it stays.
    if (given && *given >= *held)
        return;
    // A table that has had no insert yet has no sequence row to update, so one is added.
    Statement store(db, (given ? "UPDATE " + sequence + " SET seq=?2 WHERE name=?1 COLLATE NOCASE"
                               : "INSERT INTO " + sequence + " (name, seq) VALUES (?1, ?2)")
                            .toUtf8());
    store.bindText(1, table.name);
    store.bindInt(2, *held);
    store.step();
}
