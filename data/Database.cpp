#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/FolderSwap.h"
#include "data/KeySequence.h"
#include "data/Like.h"
#include "data/ResultSet.h"
#include "data/Server.h"
#include "data/Sqlite.h"
#include "data/StatementCache.h"
#include "data/foreign/ForeignFile.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <utility>
#include <vector>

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

// The main database: holds no table, so SQLite's super-journal can commit
// the attached table files together (see Database.h).
const char* const MainFile = "ORNA.main";

// SQLite's unix file layer refuses paths longer than this (journal suffix included).
const int SqlitePathLimit = 512;
const int LongestSuffix = 24; // "-journal", "-mj" + 8 hex digits, with room

bool isSeparator(QChar c) {
    return c == '/' || c == '\\';
}

// The length of prefix at the start of path, its separators written either
// way, its other characters as they stand; -1 when path does not start so.
qsizetype prefixEnd(const QString& path, const QString& prefix) {
    if (prefix.isEmpty() || path.size() < prefix.size())
        return -1;
    for (qsizetype k = 0; k < prefix.size(); ++k) {
        if (isSeparator(path[k]) && isSeparator(prefix[k]))
            continue;
        if (path[k] != prefix[k])
            return -1;
    }
    if (path.size() > prefix.size() && !isSeparator(path[prefix.size()]))
        return -1;
    return prefix.size();
}

QString separatorsToSlash(QString path) {
    path.replace('\\', '/');
    return path;
}

// A folder that exists is the data directory only if it is the same folder
// on disk: a "DAT" beside "dat" is another folder. A name that exists in no
// case as written is matched without regard to case, as file names are.
bool sameFolder(const QString& folder, const QString& dataDirectory) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical == QFileInfo(dataDirectory).canonicalFilePath();
    return QDir::cleanPath(folder).compare(QDir::cleanPath(dataDirectory), Qt::CaseInsensitive) ==
           0;
}

} // namespace

QString tableColumns(const TableDef& table) {
    QStringList columns;
    for (const ColumnDef& column : table.columns)
        columns << quoteIdentifier(column.name) + ' ' + declaredType(column);
    return '(' + columns.join(", ") + ')';
}

QStringList indexStatements(const TableDef& table, const QString& schema) {
    QStringList statements;
    for (const QString& column : table.indexed)
        statements << "CREATE INDEX IF NOT EXISTS " + quoteIdentifier(schema) + '.' +
                          quoteIdentifier(table.name + '_' + column) + " ON " +
                          quoteIdentifier(table.name) + " (" + quoteIdentifier(column) + ')';
    return statements;
}

struct Database::Impl {
    sqlite3* db = nullptr;
    QString conninfo;
    std::unique_ptr<Server::Connection> server;
    QHash<unsigned, const TableDef*> serverTables;
    QString name;
    QString alias;
    QString startFolder = QDir::currentPath();
    QList<TableDef> tables;
    StatementCache statements;
    int busyTimeout = 5000;

    struct Foreign {
        QString schema;
        QString reference;
        int users = 0;
    };
    QHash<QString, Foreign> foreign; // by absolute file path
    QStringList detachDue;           // released inside a transaction
    int foreignCount = 0;

    // Executions of the batches since their transaction's last commit, kept
    // to be run again one by one should that commit fail.
    struct Execution {
        sqlite3_stmt* statement;
        std::vector<QVariant> values;
    };
    int batchUsers = 0;
    bool batchTransaction = false; // the open transaction belongs to the batches
    std::vector<Execution> executions;
    int scopeDepth = 0;

    bool inTransaction() const { return db && !sqlite3_get_autocommit(db); }
    void attachTable(const TableDef& table, const QString& folder);
    void attachFile(const QString& file, const QString& schema);
    void useRollbackJournal(const QString& schema);
    void storeEmptyTextAsNull(const TableDef& table);
    void commitBatches();
    void runExecutionsAgain(const DatabaseError& failure);
    void afterTransaction() noexcept;
};

void Database::Impl::attachFile(const QString& file, const QString& schema) {
    Statement attach(db, "ATTACH DATABASE ?1 AS " + utf8(quoteIdentifier(schema)));
    attach.bindText(1, file);
    attach.step();
}

// A file an earlier version left in WAL mode goes back to the rollback
// journal; SQLite does that only while no other connection has the file open.
void Database::Impl::useRollbackJournal(const QString& schema) {
    const QByteArray quoted = utf8(quoteIdentifier(schema));
    try {
        execSql(db, "PRAGMA " + quoted + ".journal_mode=TRUNCATE");
    } catch (const DatabaseError& error) {
        throw DatabaseError("Cannot switch " + schema +
                                " from WAL to a rollback journal while another program "
                                "has it open: " +
                                error.message(),
                            error.code(), error.extendedCode());
    }
    Statement mode(db, "PRAGMA " + quoted + ".journal_mode");
    mode.step();
    const QString current =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)));
    if (current.compare("truncate", Qt::CaseInsensitive) != 0)
        throw DatabaseError("Cannot switch " + schema + " to a rollback journal (journal mode " +
                            current + "); another program may have it open in WAL mode");
    execSql(db, "PRAGMA " + quoted + ".synchronous=FULL");
}

// Empty text is stored as NULL everywhere (fields and parameters alike); a
// file written by an earlier version, which stored '' from parameters, is
// brought to that form once, marked by its user_version.
void Database::Impl::storeEmptyTextAsNull(const TableDef& table) {
    const QString schema = quoteIdentifier(table.name);
    Statement version(db, utf8("PRAGMA " + schema + ".user_version"));
    version.step();
    if (sqlite3_column_int(version.get(), 0) >= 1)
        return;
    version.finalize();
    execSql(db, "BEGIN IMMEDIATE");
    try {
        for (const ColumnDef& column : table.columns) {
            if (column.type != FieldType::Text && column.type != FieldType::Memo)
                continue;
            const QString quoted = quoteIdentifier(column.name);
            execSql(db, utf8("UPDATE " + schema + '.' + schema + " SET " + quoted + "=NULL WHERE " +
                             quoted + "=''"));
        }
        execSql(db, utf8("PRAGMA " + schema + ".user_version=1"));
        execSql(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Database::Impl::attachTable(const TableDef& table, const QString& folder) {
    QString file = existingFile(folder, table.name + ".db");
    if (file.isEmpty())
        file = QDir(folder).filePath(table.name + ".db");
    const QString schema = quoteIdentifier(table.name);
    attachFile(file, table.name);
    useRollbackJournal(table.name);

    const QString definition = tableColumns(table);
    execSql(db, utf8("CREATE TABLE IF NOT EXISTS " + schema + '.' + schema + ' ' + definition));
    upgradeKeyColumn(db, table, definition);
    for (const QString& index : indexStatements(table, table.name))
        execSql(db, utf8(index));
    storeEmptyTextAsNull(table);
}

// Commits the batches' own transaction. Should the commit fail, what it
// held is run again row by row (runExecutionsAgain).
void Database::Impl::commitBatches() {
    if (!batchTransaction)
        return;
    batchTransaction = false;
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        executions.clear();
        afterTransaction();
        return;
    }
    const DatabaseError failure(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db),
                                sqlite3_extended_errcode(db));
    if (inTransaction()) // a busy file leaves the transaction open
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    afterTransaction();
    runExecutionsAgain(failure);
}

// Each execution alone, in its own transaction, up to the first that fails,
// whose error is thrown; when all are stored, the failed commit cost nothing.
void Database::Impl::runExecutionsAgain(const DatabaseError& failure) {
    std::vector<Execution> pending = std::move(executions);
    executions.clear();
    if (pending.empty())
        throw failure;
    for (const Execution& execution : pending) {
        sqlite3_reset(execution.statement);
        sqlite3_clear_bindings(execution.statement);
        for (size_t i = 0; i < execution.values.size(); ++i)
            bindValue(execution.statement, int(i + 1), execution.values[i]);
        int rc;
        while ((rc = sqlite3_step(execution.statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const DatabaseError error(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db),
                                      sqlite3_extended_errcode(db));
            sqlite3_reset(execution.statement);
            throw error;
        }
        sqlite3_reset(execution.statement);
    }
}

// Foreign files released inside the transaction can be detached now.
void Database::Impl::afterTransaction() noexcept {
    if (inTransaction())
        return;
    for (const QString& schema : std::exchange(detachDue, {}))
        sqlite3_exec(db, utf8("DETACH DATABASE " + quoteIdentifier(schema)).constData(), nullptr,
                     nullptr, nullptr);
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

void Database::setServer(const QString& conninfo) {
    if (connected())
        throw DatabaseError("The database is connected: its server cannot change now");
    d->conninfo = conninfo;
}

QString Database::server() const {
    return d->conninfo;
}

bool Database::onServer() const {
    return !d->conninfo.isEmpty();
}

Server::Connection& Database::serverConnection() {
    open();
    if (!d->server)
        throw DatabaseError("The database keeps its tables in local files, not on a server");
    return *d->server;
}

const TableDef* Database::serverTableDef(unsigned oid) const {
    return d->serverTables.value(oid);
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

void Database::setBusyTimeout(int milliseconds) {
    d->busyTimeout = milliseconds;
    if (d->db)
        sqlite3_busy_timeout(d->db, milliseconds);
    if (d->server)
        d->server->setLockTimeout(milliseconds);
}

void Database::openServer() {
    auto connection = std::make_unique<Server::Connection>(d->conninfo);
    Server::checkLibrary(*connection, d->conninfo);
    connection->setLockTimeout(d->busyTimeout);
    const QHash<unsigned, QString> oids = Server::tableOids(*connection);
    d->serverTables.clear();
    for (auto oid = oids.cbegin(); oid != oids.cend(); ++oid)
        if (const TableDef* table = tableDef(oid.value()))
            d->serverTables.insert(oid.key(), table);
    d->server = std::move(connection);
}

void Database::open() {
    if (d->db || d->server)
        return;
    if (onServer()) {
        openServer();
        return;
    }
    // A restore killed while swapping the folders in is undone before the
    // library is read.
    FolderSwap::undoInterrupted(d->startFolder);
    const QString folder = dataDirectory();
    qsizetype longestName = qstrlen(MainFile);
    for (const TableDef& table : d->tables)
        longestName = qMax(longestName, table.name.size() + 3);
    const qsizetype pathLength = QDir(folder).absolutePath().toUtf8().size() + 1 + longestName;
    if (pathLength + LongestSuffix > SqlitePathLimit)
        throw DatabaseError(
            QString("Путь к папке данных %1 слишком длинный: SQLite открывает файлы "
                    "по пути не длиннее %2 байт. Перенесите программу в папку с "
                    "более коротким путём.")
                .arg(QDir::toNativeSeparators(folder))
                .arg(SqlitePathLimit - LongestSuffix - longestName - 1));
    if (!QDir().mkpath(folder))
        throw DatabaseError("Cannot create directory " + QDir::toNativeSeparators(folder));
    const QByteArray mainFile = utf8(QDir(folder).absoluteFilePath(MainFile));
    if (sqlite3_open_v2(mainFile.constData(), &d->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                            SQLITE_OPEN_NOMUTEX, // one thread uses it
                        nullptr) != SQLITE_OK) {
        const DatabaseError error(QString::fromUtf8(sqlite3_errmsg(d->db)), sqlite3_errcode(d->db),
                                  sqlite3_extended_errcode(d->db));
        sqlite3_close(d->db);
        d->db = nullptr;
        throw error;
    }
    try {
        sqlite3_busy_timeout(d->db, d->busyTimeout);
        sqlite3_limit(d->db, SQLITE_LIMIT_LENGTH,
                      ForeignValueLimit); // foreign files are attached here
        execSql(d->db, "PRAGMA main.journal_mode=TRUNCATE");
        execSql(d->db, "PRAGMA main.synchronous=FULL");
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

// An open scope is rolled back: its owner never committed it. The batches'
// own transaction holds rows they promised to keep, and is committed.
void Database::close() {
    if (d->server) {
        try {
            d->server->flush(); // the rows batches queued, as a batch ending would
        } catch (const DatabaseError&) {
            // Nobody to tell while closing: the rows that could be stored are.
        }
        d->server.reset(); // an open scope ends rolled back with the session
        d->statements.clear();
        d->scopeDepth = 0;
        d->batchUsers = 0;
        return;
    }
    if (!d->db)
        return;
    if (d->scopeDepth > 0) {
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        d->batchTransaction = false;
    }
    try {
        d->commitBatches();
    } catch (const DatabaseError&) {
        // Nobody to tell while closing: the rows that could be stored are.
    }
    d->statements.clear();
    // close_v2: statements still held by datasets are finalised later.
    sqlite3_close_v2(d->db);
    d->db = nullptr;
    d->foreign.clear();
    d->detachDue.clear();
    d->batchUsers = 0;
    d->batchTransaction = false;
    d->executions.clear();
    d->scopeDepth = 0;
}

bool Database::connected() const {
    return d->db != nullptr || d->server != nullptr;
}

sqlite3* Database::handle() {
    open();
    if (!d->db)
        throw DatabaseError("The library's tables are on the server " +
                            Server::withoutPassword(d->conninfo) + ", not in local files");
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

QString Database::resolvePath(const QString& path) const {
    const QString data = dataDirectory();
    QString file;
    if (const qsizetype end = prefixEnd(path, data); end >= 0)
        file = data + separatorsToSlash(path.mid(end));
    else if (const qsizetype start = prefixEnd(path, d->startFolder); start >= 0)
        file = d->startFolder + separatorsToSlash(path.mid(start));
    else if (const QString plain = separatorsToSlash(path);
             plain.startsWith('/') || (plain.size() > 1 && plain[1] == ':'))
        file = plain;
    else
        file = d->startFolder + '/' + plain;
    file = QDir::cleanPath(file);
    if (QFileInfo(file).suffix().isEmpty()) // "dat\dBOOK" names dBOOK.db
        file += ".db";
    const QFileInfo info(file);
    const QString existing = existingFile(info.path(), info.fileName());
    return existing.isEmpty() ? file : existing;
}

const TableDef* Database::ownTable(const QString& resolvedPath) const {
    const QFileInfo info(resolvedPath);
    if (info.suffix().compare("db", Qt::CaseInsensitive) != 0 ||
        !sameFolder(info.path(), dataDirectory()))
        return nullptr;
    return tableDef(info.completeBaseName());
}

QString Database::acquireForeign(const QString& filePath) {
    open();
    const QFileInfo info(filePath); // resolved by resolvePath
    if (!info.isFile())
        throw DatabaseError("Table does not exist: " + QDir::toNativeSeparators(filePath));
    const QString file = info.absoluteFilePath();
    auto found = d->foreign.find(file);
    if (found != d->foreign.end()) {
        ++found->users;
        return found->reference;
    }

    // SQLite attaches nothing inside a transaction. The batches' own
    // transaction may end here (its rows are to be kept anyway); a scope's
    // may not, it is its owner's to end.
    if (d->scopeDepth > 0)
        throw DatabaseError("Cannot open the foreign table " + QDir::toNativeSeparators(file) +
                            " inside a transaction: open it before the transaction begins");
    d->commitBatches();
    const QString schema = QString("foreign%1").arg(++d->foreignCount);
    const auto detach = [this, &schema] {
        sqlite3_exec(d->db, utf8("DETACH DATABASE " + quoteIdentifier(schema)).constData(), nullptr,
                     nullptr, nullptr);
    };
    try {
        d->attachFile(file, schema);
    } catch (const DatabaseError& error) {
        throwUnreadableOwnTable(file, error);
    }
    try {
        const QString table = tableOfFile(d->db, schema, info.completeBaseName());
        Impl::Foreign entry{schema, quoteIdentifier(schema) + '.' + quoteIdentifier(table), 1};
        d->foreign.insert(file, entry);
        return entry.reference;
    } catch (const DatabaseError& error) {
        detach();
        throwUnreadableOwnTable(file, error);
    } catch (...) {
        detach();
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
        // Only eight of SQLite's ten attachments are ours: free the slot as
        // soon as no transaction holds the file.
        d->detachDue << found->schema;
        d->foreign.erase(found);
        d->afterTransaction();
        return;
    }
}

void Database::beginBatch() {
    open();
    ++d->batchUsers;
}

void Database::batchExecuting() {
    if (d->batchUsers == 0 || d->inTransaction() || d->server)
        return;
    execSql(d->db, "BEGIN IMMEDIATE");
    d->batchTransaction = true;
}

void Database::batchExecuted(sqlite3_stmt* statement, const std::vector<QVariant>& values) {
    if (!d->batchTransaction)
        return;
    d->executions.push_back({statement, values});
    if (int(d->executions.size()) >= BatchChunk)
        d->commitBatches();
}

void Database::batchFailed() {
    d->commitBatches();
}

void Database::endBatch() {
    if (d->batchUsers == 0)
        return;
    --d->batchUsers;
    d->commitBatches(); // its statement goes next: nothing may stay to be run again
}

bool Database::inScope() const {
    return d->scopeDepth > 0;
}

int Database::beginTransaction() {
    open();
    const int level = d->scopeDepth;
    const QByteArray savepoint = "SAVEPOINT orna_level" + QByteArray::number(level);
    d->commitBatches(); // rows the batches stored so far stay, whatever the scope does
    if (d->server) {
        if (level == 0)
            Server::beginWrite(*d->server);
        else
            d->server->run(QString::fromUtf8(savepoint));
    } else {
        execSql(d->db, level == 0 ? QByteArray("BEGIN IMMEDIATE") : savepoint);
    }
    ++d->scopeDepth;
    return level;
}

void Database::commitTransaction(int level) {
    if (!connected() || d->scopeDepth <= level)
        throw DatabaseError("The transaction was rolled back when the database closed");
    const QByteArray release = "RELEASE orna_level" + QByteArray::number(level);
    if (d->server) {
        if (level == 0)
            d->server->commit();
        else
            d->server->run(QString::fromUtf8(release));
        --d->scopeDepth;
        return;
    }
    execSql(d->db, level == 0 ? QByteArray("COMMIT") : release);
    --d->scopeDepth;
    d->afterTransaction();
}

void Database::rollbackTransaction(int level) noexcept {
    if (!connected() || d->scopeDepth <= level)
        return; // closed meanwhile: close() rolled it back
    const QByteArray name = "orna_level" + QByteArray::number(level);
    const QByteArray undo = "ROLLBACK TO " + name + "; RELEASE " + name;
    if (d->server) {
        if (level == 0) {
            d->server->rollback();
        } else {
            try {
                d->server->flush(); // rows a batch queued in the scope go with it anyway
            } catch (const DatabaseError&) {
            }
            try {
                d->server->run(QString::fromUtf8(undo));
            } catch (const DatabaseError&) {
                d->server->rollback(); // a lost savepoint loses its transaction
                level = 0;
            }
        }
        d->scopeDepth = level;
        return;
    }
    if (level == 0)
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(d->db, undo.constData(), nullptr, nullptr, nullptr);
    d->scopeDepth = level;
    d->afterTransaction();
}
