#pragma once
#include "data/FieldType.h"
#include <QObject>
#include <QString>
#include <memory>

struct sqlite3;
class StatementCache;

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

    void setTables(const QList<TableDef>& tables);
    const QList<TableDef>& tables() const;
    const TableDef* tableDef(const QString& name) const; // any case; nullptr when unknown

    void open(); // connect now; throws DatabaseError
    void close();
    bool connected() const;

    // The connection, for the data layer itself and its tests. Windows never use it.
    sqlite3* handle();

    // The database known by this name or alias (any case); with an empty
    // name, the default database. nullptr when none matches.
    static Database* find(const QString& nameOrAlias);

    // For the data layer's datasets and transactions, not for windows.

    // The statement reference ("schema"."table") of a foreign table file,
    // attached on its first user and detached when the last one releases it.
    // The table is the file's table named like the file, or its only table.
    QString acquireForeign(const QString& filePath);
    void releaseForeign(const QString& reference);

    // Prepared batches: while any is open, executions run in one transaction,
    // begun on demand and committed when the last batch ends or when an
    // execution fails (commitBatch), unless an explicit transaction holds it.
    // A scope begun inside the batch's transaction defers that commit to its end.
    void beginBatch();
    void ensureBatchTransaction();
    void commitBatch();
    void endBatch();

    // Statements kept for reuse by their text (data/StatementCache.h).
    StatementCache& statementCache();

    // Explicit transactions (data/Transaction.h), nested as savepoints.
    int beginTransaction(); // returns the nesting level, 0 outermost
    void commitTransaction(int level);
    void rollbackTransaction(int level) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
