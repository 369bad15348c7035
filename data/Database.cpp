#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/KeySequence.h"
#include "data/Like.h"
#include "data/Sqlite.h"
#include "data/StatementCache.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>

namespace {

QList<Database*>& registry() {
    static QList<Database*> databases;
    return databases;
}

// Declared types give SQLite the right affinity and let result sets recover
// the column's type (see ResultSet.cpp).
QString declaredType(const ColumnDef& column) {
    if (column.primaryKey)
        return "INTEGER PRIMARY KEY AUTOINCREMENT";
    switch (column.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return "INTEGER";
    case FieldType::Date:
        return "DATE";
    case FieldType::Logical:
        return "BOOLEAN";
    case FieldType::Memo:
        return "CLOB";
    case FieldType::Text:
    case FieldType::Unknown:
        break;
    }
    return "TEXT";
}

// Table files are named without regard to case: an existing "Dlist.db" serves
// for DLIST.db.
QString existingFile(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    if (dir.exists(fileName))
        return dir.filePath(fileName);
    const QStringList entries = dir.entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

} // namespace

struct Database::Impl {
    sqlite3* db = nullptr;
    QString name;
    QString alias;
    QString startFolder = QDir::currentPath();
    QList<TableDef> tables;
    StatementCache statements;

    struct Foreign {
        QString schema;
        QString reference;
        int users = 0;
    };
    QHash<QString, Foreign> foreign; // by absolute file path
    int foreignCount = 0;

    int batchUsers = 0;
    bool batchTransaction = false; // the open transaction was begun for batches
    bool batchCommitDue = false;   // asked for while a scope inside it was open
    int explicitDepth = 0;

    bool inTransaction() const { return db && !sqlite3_get_autocommit(db); }
    void attachTable(const TableDef& table, const QString& folder);
    void attachFile(const QString& file, const QString& schema);
    void commitBatchTransaction();
    void endScope() noexcept;
};

void Database::Impl::attachFile(const QString& file, const QString& schema) {
    Statement attach(db, "ATTACH DATABASE ?1 AS " + utf8(quoteIdentifier(schema)));
    attach.bindText(1, file);
    attach.step();
}

void Database::Impl::attachTable(const TableDef& table, const QString& folder) {
    QString file = existingFile(folder, table.name + ".db");
    if (file.isEmpty())
        file = QDir(folder).filePath(table.name + ".db");
    const QString schema = quoteIdentifier(table.name);
    attachFile(file, table.name);
    execSql(db, utf8("PRAGMA " + schema + ".journal_mode=WAL"));
    execSql(db, utf8("PRAGMA " + schema + ".synchronous=NORMAL"));

    QStringList columns;
    for (const ColumnDef& column : table.columns)
        columns << quoteIdentifier(column.name) + ' ' + declaredType(column);
    const QString definition = '(' + columns.join(", ") + ')';
    execSql(db, utf8("CREATE TABLE IF NOT EXISTS " + schema + '.' + schema + ' ' + definition));
    upgradeKeyColumn(db, table, definition);
    for (const QString& column : table.indexed)
        execSql(db, utf8("CREATE INDEX IF NOT EXISTS " + schema + '.' +
                         quoteIdentifier(table.name + '_' + column) + " ON " + schema + " (" +
                         quoteIdentifier(column) + ')'));
}

// A scope begun inside the batch's transaction is a savepoint of it: the
// commit waits until the outermost such scope has ended (endScope).
void Database::Impl::commitBatchTransaction() {
    if (!batchTransaction)
        return;
    if (explicitDepth > 0) {
        batchCommitDue = true;
        return;
    }
    if (inTransaction())
        execSql(db, "COMMIT");
    batchTransaction = false;
    batchCommitDue = false;
}

void Database::Impl::endScope() noexcept {
    --explicitDepth;
    if (explicitDepth > 0 || !batchCommitDue)
        return;
    // Should the commit fail, the batch's transaction stays open and due.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK || !inTransaction()) {
        batchTransaction = false;
        batchCommitDue = false;
    }
}

Database::Database(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    registry().append(this);
}

Database::~Database() {
    registry().removeAll(this);
    close();
}

void Database::setDatabaseName(const QString& name) {
    d->name = name;
}

QString Database::databaseName() const {
    return d->name;
}

void Database::setAliasName(const QString& alias) {
    d->alias = alias;
}

QString Database::aliasName() const {
    return d->alias;
}

void Database::setStartFolder(const QString& folder) {
    d->startFolder = QDir::cleanPath(folder);
    d->statements.clear(); // statements name table paths under the old folder
}

QString Database::startFolder() const {
    return d->startFolder;
}

QString Database::dataDirectory() const {
    return QDir::cleanPath(d->startFolder + "/dat"); // "/dat" for the root, not "//dat"
}

void Database::setTables(const QList<TableDef>& tables) {
    d->tables = tables;
}

const QList<TableDef>& Database::tables() const {
    return d->tables;
}

const TableDef* Database::tableDef(const QString& name) const {
    for (const TableDef& table : d->tables)
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

void Database::open() {
    if (d->db)
        return;
    const QString folder = dataDirectory();
    if (!QDir().mkpath(folder))
        throw DatabaseError("Cannot create directory " + QDir::toNativeSeparators(folder));
    // The main database is scratch memory; every table lives in its own attached file.
    if (sqlite3_open_v2(":memory:", &d->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                            SQLITE_OPEN_NOMUTEX, // one thread uses it
                        nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(d->db));
        close();
        throw DatabaseError(message);
    }
    try {
        sqlite3_busy_timeout(d->db, 2000);
        registerLike(d->db);
        for (const TableDef& table : d->tables)
            d->attachTable(table, folder);
        for (const TableDef& table : d->tables)
            reserveHeldKeys(d->db, table);
    } catch (...) {
        close();
        throw;
    }
}

void Database::close() {
    if (!d->db)
        return;
    d->statements.clear();
    if (d->inTransaction())
        sqlite3_exec(d->db, "COMMIT", nullptr, nullptr, nullptr);
    // close_v2: statements still held by datasets are finalised later.
    sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->foreign.clear();
    d->batchUsers = 0;
    d->batchTransaction = false;
    d->batchCommitDue = false;
    d->explicitDepth = 0;
}

bool Database::connected() const {
    return d->db != nullptr;
}

sqlite3* Database::handle() {
    open();
    return d->db;
}

StatementCache& Database::statementCache() {
    return d->statements;
}

Database* Database::find(const QString& nameOrAlias) {
    const QList<Database*>& databases = registry();
    if (nameOrAlias.isEmpty())
        return databases.isEmpty() ? nullptr : databases.first();
    for (Database* database : databases)
        if (database->d->name.compare(nameOrAlias, Qt::CaseInsensitive) == 0 ||
            database->d->alias.compare(nameOrAlias, Qt::CaseInsensitive) == 0)
            return database;
    return nullptr;
}

QString Database::acquireForeign(const QString& filePath) {
    open();
    const QFileInfo info(filePath);
    QString file = existingFile(info.absolutePath(), info.fileName());
    if (file.isEmpty())
        throw DatabaseError("Table does not exist: " + QDir::toNativeSeparators(filePath));
    file = QFileInfo(file).absoluteFilePath();
    auto found = d->foreign.find(file);
    if (found != d->foreign.end()) {
        ++found->users;
        return found->reference;
    }

    // SQLite refuses to attach inside a transaction; a batch's transaction can
    // be committed here and is begun again at its next execution.
    d->commitBatchTransaction();
    const QString schema = QString("foreign%1").arg(++d->foreignCount);
    d->attachFile(file, schema);
    try {
        Statement tables(d->db, utf8("SELECT name FROM " + quoteIdentifier(schema) +
                                     ".sqlite_master WHERE type='table'"));
        QStringList names;
        while (tables.step())
            names << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0)));
        QString table;
        for (const QString& name : names)
            if (name.compare(info.completeBaseName(), Qt::CaseInsensitive) == 0)
                table = name;
        if (table.isEmpty() && names.size() == 1)
            table = names.first();
        if (table.isEmpty())
            throw DatabaseError("no such table: " + info.completeBaseName());
        Impl::Foreign entry{schema, quoteIdentifier(schema) + '.' + quoteIdentifier(table), 1};
        d->foreign.insert(file, entry);
        return entry.reference;
    } catch (...) {
        sqlite3_exec(d->db, utf8("DETACH DATABASE " + quoteIdentifier(schema)).constData(), nullptr,
                     nullptr, nullptr);
        throw;
    }
}

void Database::releaseForeign(const QString& reference) {
    if (!d->db)
        return;
    for (auto found = d->foreign.begin(); found != d->foreign.end(); ++found) {
        if (found->reference != reference)
            continue;
        if (--found->users > 0)
            return;
        d->commitBatchTransaction();
        // Only eight of SQLite's ten attachments are ours: free the slot at once.
        const QByteArray detach = utf8("DETACH DATABASE " + quoteIdentifier(found->schema));
        sqlite3_exec(d->db, detach.constData(), nullptr, nullptr, nullptr);
        d->foreign.erase(found);
        return;
    }
}

void Database::beginBatch() {
    open();
    ++d->batchUsers;
    ensureBatchTransaction();
}

void Database::ensureBatchTransaction() {
    if (d->batchUsers == 0 || d->inTransaction())
        return;
    execSql(d->db, "BEGIN");
    d->batchTransaction = true;
}

void Database::commitBatch() {
    d->commitBatchTransaction();
}

void Database::endBatch() {
    if (d->batchUsers == 0)
        return;
    if (--d->batchUsers == 0)
        d->commitBatchTransaction();
}

int Database::beginTransaction() {
    open();
    const int level = d->inTransaction() ? d->explicitDepth + 1 : 0;
    execSql(d->db,
            level == 0 ? QByteArray("BEGIN") : "SAVEPOINT orna_level" + QByteArray::number(level));
    if (level == 0) {
        d->batchTransaction = false;
        d->batchCommitDue = false;
    }
    ++d->explicitDepth;
    return level;
}

void Database::commitTransaction(int level) {
    execSql(d->db,
            level == 0 ? QByteArray("COMMIT") : "RELEASE orna_level" + QByteArray::number(level));
    d->endScope();
}

void Database::rollbackTransaction(int level) noexcept {
    if (!d->db)
        return;
    if (level == 0) {
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray name = "orna_level" + QByteArray::number(level);
        sqlite3_exec(d->db, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(d->db, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    }
    d->endScope();
}
