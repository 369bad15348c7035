#include "data/Query.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/ResultSet.h"
#include "data/Server.h"
#include "data/ServerRows.h"
#include "data/Sqlite.h"
#include "data/StatementAdapter.h"
#include "data/StatementCache.h"
#include "data/foreign/ForeignFile.h"
#include "data/foreign/ForeignTable.h"
#include <QDir>
#include <algorithm>
#include <climits>
#include <optional>

// Param

void Param::setAsInteger(int value) {
    m_set = true;
    m_type = FieldType::Integer;
    m_value = qint64(value);
}

void Param::setAsSmallInt(int value) {
    if (value < -32768 || value > 32767)
        throw DatabaseError(
            QString("Value %1 out of range for 16-bit parameter '%2'").arg(value).arg(m_name));
    m_set = true;
    m_type = FieldType::SmallInt;
    m_value = qint64(value);
}

void Param::setAsString(const QString& value) {
    m_set = true;
    m_type = FieldType::Text;
    m_value = value.isEmpty() ? QVariant() : QVariant(value);
}

void Param::setAsDate(const QDate& value) {
    m_set = true;
    m_type = FieldType::Date;
    m_value = value.isValid() ? QVariant(value) : QVariant();
}

void Param::setAsDateTime(const QDateTime& value) {
    setAsDate(value.date()); // dates are stored without their time
}

void Param::setAsBoolean(bool value) {
    m_set = true;
    m_type = FieldType::Logical;
    m_value = value;
}

void Param::setValue(const QVariant& value, FieldType type) {
    m_set = true;
    m_type = type;
    if (value.isNull()) {
        m_value = QVariant();
        return;
    }
    switch (type) {
    case FieldType::Integer: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok)
            throw DatabaseError("'" + value.toString() + "' is not a valid integer value");
        if (number < INT_MIN || number > INT_MAX)
            throw DatabaseError(QString("Value %1 out of range for integer parameter '%2'")
                                    .arg(number)
                                    .arg(m_name));
        setAsInteger(int(number));
        return;
    }
    case FieldType::SmallInt: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok)
            throw DatabaseError("'" + value.toString() + "' is not a valid integer value");
        setAsSmallInt(int(qBound<qint64>(INT_MIN, number, qint64(INT_MAX))));
        return;
    }
    case FieldType::Text:
    case FieldType::Memo:
        setAsString(value.toString());
        m_type = type;
        return;
    case FieldType::Date: {
        QDate date = value.toDate();
        if (value.typeId() == QMetaType::QString) {
            date = parseDate(value.toString());
            if (!date.isValid())
                throw DatabaseError("'" + value.toString() + "' is not a valid date");
        }
        setAsDate(date);
        return;
    }
    case FieldType::Logical:
        setAsBoolean(value.toBool());
        return;
    case FieldType::Unknown:
        m_value = value;
        return;
    }
}

void Param::clear() {
    m_set = true;
    m_value = QVariant();
}

// Query

namespace {

// For each parameter of the statement (from 1), the index of the query's
// parameter of that name, or -1.
std::vector<int> bindingOf(sqlite3_stmt* statement, const std::vector<Param>& params) {
    std::vector<int> binding;
    const int count = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(statement, i);
        int found = -1;
        if (name && *name) {
            const QString plain = QString::fromUtf8(name + 1);
            for (size_t k = 0; k < params.size() && found < 0; ++k)
                if (params[k].name().compare(plain, Qt::CaseInsensitive) == 0)
                    found = int(k);
        }
        binding.push_back(found);
    }
    return binding;
}

// A parameter nobody set would run as NULL and quietly give a wrong result.
void bindParams(sqlite3_stmt* statement, const std::vector<int>& binding,
                const std::vector<Param>& params) {
    for (size_t i = 0; i < binding.size(); ++i) {
        if (binding[i] < 0 || !params[size_t(binding[i])].isSet()) {
            const char* name = sqlite3_bind_parameter_name(statement, int(i + 1));
            throw DatabaseError(
                QString("No value for parameter '%1'")
                    .arg(name ? QString::fromUtf8(name + 1) : QString::number(i + 1)));
        }
        bindValue(statement, int(i + 1), params[size_t(binding[i])].value());
    }
}

// Every prepared query, with the serial number of its prepare(), for BatchGuard.
struct OpenBatch {
    quint64 serial;
    Query* query;
};
std::vector<OpenBatch>& openBatches() {
    static std::vector<OpenBatch> batches;
    return batches;
}
quint64 batchSerial = 0;

// A statement kept by what it is run for and its text.
QString cacheKey(const QString& text, bool selection, bool live) {
    return (selection ? (live ? "live:" : "select:") : "exec:") + text;
}

// The kept statement for the text, prepared on first use; nullptr when it
// names a foreign table, which `adapted` then holds attached for one run.
StatementCache::Entry* cachedStatement(Database& db, const QString& text, bool selection, bool live,
                                       std::optional<AdaptedStatement>& adapted) {
    const QString key = cacheKey(text, selection, live);
    StatementCache& cache = db.statementCache();
    if (StatementCache::Entry* entry = cache.find(key))
        return entry;
    adapted = StatementAdapter::adapt(text, db);
    // A live selection over one table carries each row's rowid in front, for
    // editing; a foreign table declared WITHOUT ROWID has none and is read only.
    bool withRowid = selection && live && adapted->singleTable;
    if (withRowid) {
        QString sql = adapted->sql;
        sql.insert(adapted->selectEnd, " rowid,");
        withRowid = adapted->leases.empty() || prepares(db.handle(), sql.toUtf8());
        if (withRowid)
            adapted->sql = sql;
    }
    Statement statement(db.handle(), adapted->sql.toUtf8());
    if (selection && sqlite3_column_count(statement.get()) == 0)
        throw DatabaseError("Error creating cursor handle");
    if (!adapted->leases.empty()) {
        adapted->statement = std::move(statement);
        adapted->withRowid = withRowid;
        return nullptr;
    }
    return &cache.insert(key, {std::move(statement), withRowid, 0, {}, nullptr});
}

// The statement as the server runs it, adapted once and kept.
const StatementCache::Entry& serverStatement(Database& db, const QString& text, bool selection,
                                             bool live) {
    const QString key = cacheKey(text, selection, live);
    StatementCache& cache = db.statementCache();
    if (StatementCache::Entry* entry = cache.find(key))
        return *entry;
    AdaptedStatement adapted = StatementAdapter::adaptForServer(text, db, selection && live);
    if (adapted.sql.trimmed().isEmpty())
        throw DatabaseError("No SQL statement available");
    StatementCache::Entry entry;
    entry.withRowid = adapted.withRowid;
    entry.serverSql = adapted.sql;
    entry.table = adapted.table;
    return cache.insert(key, std::move(entry));
}

// The parameters in the order the server's $1, $2, ... name them (the order
// of the statement's parameter names), every one set.
std::vector<Server::Value> serverValues(const std::vector<Param>& params) {
    std::vector<Server::Value> values;
    for (const Param& param : params) {
        if (!param.isSet())
            throw DatabaseError(QString("No value for parameter '%1'").arg(param.name()));
        values.push_back({param.value(), param.dataType()});
    }
    return values;
}

FieldType paramType(FieldType fieldType) {
    return fieldType == FieldType::Memo ? FieldType::Text : fieldType;
}

} // namespace

struct Query::Impl {
    QString text;
    std::vector<Param> params;
    size_t lookupHint = 0;
    bool requestLive = false;
    QPointer<DataSource> master;
    QMetaObject::Connection masterConnection;

    // Between prepare() and unprepare().
    Statement statement;
    QByteArray serverBatch; // on a server: the prepared statement's name
    std::vector<ForeignLease> leases;
    std::vector<int> binding;
    QPointer<Database> batchDatabase;
};

Query::Query(QObject* parent) : Dataset(parent), q(std::make_unique<Impl>()) {}

Query::~Query() {
    // A destructor has no one to report to: a batch whose final commit fails
    // as the query goes (a full disk) must not end the program.
    try {
        unprepare();
    } catch (const DatabaseError&) {
    }
}

void Query::setSql(const QString& text) {
    close();
    unprepare();
    q->text = text;
    // The data directory lets a quote inside the start folder's path be told
    // from the quotes around a table path.
    Database* database = Database::find(databaseName());
    const QStringList names =
        database ? database->statementCache().parameterNames(text, database->dataDirectory())
                 : StatementAdapter::parameterNames(text, QString());
    q->params.clear();
    q->lookupHint = 0;
    for (const QString& name : names)
        q->params.emplace_back(name);
}

void Query::setSql(const QStringList& lines) {
    setSql(lines.join('\n'));
}

void Query::addSql(const QString& line) {
    setSql(q->text.isEmpty() ? line : q->text + '\n' + line);
}

void Query::clearSql() {
    setSql(QString());
}

QString Query::sql() const {
    return q->text;
}

int Query::paramCount() const {
    return int(q->params.size());
}

Param& Query::param(int index) {
    if (index < 0 || index >= paramCount())
        throw DatabaseError(QString("Parameter index out of range: %1").arg(index));
    return q->params[size_t(index)];
}

// Callers set parameters in the same order row after row: the search starts
// after the one found last, so each is found at the first comparison.
Param& Query::paramByName(const QString& name) {
    const size_t count = q->params.size();
    for (size_t k = 0; k < count; ++k) {
        const size_t at = (q->lookupHint + k) % count;
        if (q->params[at].name() == name) {
            q->lookupHint = at + 1;
            return q->params[at];
        }
    }
    for (Param& param : q->params)
        if (param.name().compare(name, Qt::CaseInsensitive) == 0)
            return param;
    throw DatabaseError("Parameter '" + name + "' not found");
}

void Query::setRequestLive(bool live) {
    q->requestLive = live;
}

bool Query::requestLive() const {
    return q->requestLive;
}

void Query::openResult() {
    Database* db = database();
    takeMasterValues();
    if (db->onServer()) {
        const StatementCache::Entry& entry = serverStatement(*db, q->text, true, q->requestLive);
        const QString sql = entry.serverSql;
        const bool withRowid = entry.withRowid;
        const TableDef* table = entry.table;
        const Server::Result rows = db->serverConnection().exec(sql, serverValues(q->params));
        ServerRows::fetch(*db, rows, result(), withRowid, table, q->text);
        return;
    }
    std::optional<AdaptedStatement> adapted;
    StatementCache::Entry* entry = cachedStatement(*db, q->text, true, q->requestLive, adapted);
    sqlite3_stmt* statement = entry ? entry->statement.get() : adapted->statement.get();
    const bool withRowid = entry ? entry->withRowid : adapted->withRowid;
    bindParams(statement, bindingOf(statement, q->params), q->params);
    try {
        fetchResult(statement, result(), withRowid);
    } catch (...) {
        sqlite3_reset(statement);
        throw;
    }
    sqlite3_reset(statement); // a kept statement holds no read lock
    if (adapted)
        result().leases = std::move(adapted->leases);
}

bool Query::liveTarget() const {
    return result().editable();
}

void Query::takeMasterValues() {
    Dataset* master = q->master ? q->master->dataSet() : nullptr;
    if (!master || !master->active())
        return;
    for (Param& param : q->params)
        if (Field* field = master->findField(param.name()))
            param.setValue(field->value(), paramType(field->dataType()));
}

void Query::execSQL() {
    if (prepared() && !q->serverBatch.isEmpty()) {
        Database* db = q->batchDatabase;
        if (!db)
            throw DatabaseError("No database available");
        db->serverConnection().queueBatch(q->serverBatch, serverValues(q->params));
        return;
    }
    if (prepared()) {
        Database* db = q->batchDatabase;
        if (!db)
            throw DatabaseError("No database available");
        bindParams(q->statement.get(), q->binding, q->params);
        db->batchExecuting();
        try {
            while (q->statement.step()) {
            }
        } catch (...) {
            // What the batch stored before the failing row stays stored.
            db->batchFailed();
            throw;
        }
        q->statement.reset();
        std::vector<QVariant> values;
        values.reserve(q->binding.size());
        for (const int k : q->binding)
            values.push_back(q->params[size_t(k)].value());
        db->batchExecuted(q->statement.get(), values);
        return;
    }
    Database* db = database();
    if (db->onServer()) {
        const QString sql = serverStatement(*db, q->text, false, false).serverSql;
        db->serverConnection().exec(sql, serverValues(q->params));
        return;
    }
    std::optional<AdaptedStatement> adapted;
    StatementCache::Entry* entry = cachedStatement(*db, q->text, false, false, adapted);
    Statement& statement = entry ? entry->statement : adapted->statement;
    bindParams(statement.get(), bindingOf(statement.get(), q->params), q->params);
    while (statement.step()) {
    }
    statement.reset();
}

void Query::prepare() {
    if (prepared())
        return;
    Database* db = database();
    if (db->onServer()) {
        static quint64 batches = 0;
        const QByteArray name = "orna_batch" + QByteArray::number(++batches);
        db->serverConnection().prepareBatch(
            name, StatementAdapter::adaptForServer(q->text, *db, false).sql);
        q->serverBatch = name;
    } else {
        AdaptedStatement adapted = StatementAdapter::adapt(q->text, *db);
        Statement statement(db->handle(), adapted.sql.toUtf8());
        q->binding = bindingOf(statement.get(), q->params);
        q->statement = std::move(statement);
        q->leases = std::move(adapted.leases);
    }
    q->batchDatabase = db;
    db->beginBatch();
    openBatches().push_back({++batchSerial, this});
}

namespace {

// The batch's last rows, queued on the server; a failure among them still
// ends the batch, keeping the rows before it.
void endServerBatch(Database& db, const QByteArray& name) {
    try {
        db.serverConnection().endBatch(name);
    } catch (...) {
        db.endBatch();
        throw;
    }
}

} // namespace

// The batch's rows are committed before its statement goes; should that
// commit fail, the query is unprepared all the same and the error thrown.
void Query::unprepare() {
    if (!prepared())
        return;
    auto& batches = openBatches();
    std::erase_if(batches, [this](const OpenBatch& batch) { return batch.query == this; });
    QPointer<Database> db = q->batchDatabase;
    q->batchDatabase = nullptr;
    auto release = [this] {
        q->serverBatch.clear();
        q->statement.finalize();
        q->leases.clear();
        q->binding.clear();
    };
    try {
        if (db && db->onServer() && db->connected()) // a closed session took it along
            endServerBatch(*db, q->serverBatch);
        if (db)
            db->endBatch();
    } catch (...) {
        release();
        throw;
    }
    release();
}

bool Query::prepared() const {
    return bool(q->statement) || !q->serverBatch.isEmpty();
}

void Query::setDataSource(DataSource* master) {
    if (q->master == master)
        return;
    disconnect(q->masterConnection);
    q->master = master;
    if (!master)
        return;
    // Another master row means other parameter values: run again, as long as
    // both are open. A field edited on the same row changes nothing here.
    q->masterConnection = connect(master, &DataSource::dataChange, this, [this](const Field* f) {
        Dataset* masterSet = q->master ? q->master->dataSet() : nullptr;
        if (f || !active() || !masterSet || !masterSet->active())
            return;
        close();
        open();
    });
}

DataSource* Query::dataSource() const {
    return q->master;
}

// BatchGuard

BatchGuard::BatchGuard() : m_mark(batchSerial) {}

BatchGuard::~BatchGuard() {
    try {
        end();
    } catch (const DatabaseError&) {
        // Reported by end() where the guard's owner calls it; a guard left by
        // an exception has only the rows that could be stored to keep.
    }
}

void BatchGuard::end() {
    std::optional<DatabaseError> failure;
    for (;;) {
        auto& batches = openBatches();
        const auto found = std::find_if(batches.begin(), batches.end(),
                                        [this](const OpenBatch& b) { return b.serial > m_mark; });
        if (found == batches.end())
            break;
        try {
            found->query->unprepare();
        } catch (const DatabaseError& error) {
            if (!failure)
                failure = error;
        }
    }
    if (failure)
        throw *failure;
}

// Table

struct Table::Impl {
    QString name;
    QString filter;
    bool filtered = false;
    QString codePage;
    ForeignTable::CodePages pages; // of the foreign table open
};

Table::Table(QObject* parent) : Dataset(parent), t(std::make_unique<Impl>()) {}

Table::~Table() = default;

void Table::setTableName(const QString& name) {
    close();
    t->name = name;
}

QString Table::tableName() const {
    return t->name;
}

void Table::setFilter(const QString& filter) {
    if (t->filter == filter)
        return;
    t->filter = filter;
    if (active() && t->filtered)
        rerun(false);
}

QString Table::filter() const {
    return t->filter;
}

void Table::setFiltered(bool filtered) {
    if (t->filtered == filtered)
        return;
    t->filtered = filtered;
    if (active())
        rerun(false);
}

bool Table::filtered() const {
    return t->filtered;
}

void Table::setCodePage(const QString& codePage) {
    close();
    t->codePage = codePage;
}

QString Table::codePage() const {
    return active() ? t->pages.used : QString();
}

QString Table::fileCodePage() const {
    return active() ? t->pages.declared : QString();
}

void Table::openResult() {
    Database* db = database();
    // A bare name ("DKPRZB", "DKPRZB.db") is a table file of the data directory.
    const bool path = t->name.contains('/') || t->name.contains('\\');
    t->pages = {};
    if (path) {
        const QString file = QDir(db->startFolder()).absoluteFilePath(t->name);
        if (ForeignTable::isForeignFile(file)) {
            t->pages = ForeignTable::read(file, t->codePage, result());
            return;
        }
    }
    if (db->onServer()) {
        openOnServer(*db, path);
        return;
    }
    std::vector<ForeignLease> leases;
    const QString name = path ? t->name : db->dataDirectory() + '/' + t->name;
    const QString reference = StatementAdapter::tableReference(name, *db, leases);
    // A foreign table declared WITHOUT ROWID is read, not edited.
    const bool withRowid =
        leases.empty() || prepares(db->handle(), ("SELECT rowid FROM " + reference).toUtf8());
    QString sql = (withRowid ? "SELECT rowid, * FROM " : "SELECT * FROM ") + reference;
    if (t->filtered && !t->filter.trimmed().isEmpty())
        sql += " WHERE (" + t->filter + ')';
    Statement statement(db->handle(), sql.toUtf8());
    try {
        fetchResult(statement.get(), result(), withRowid);
    } catch (const DatabaseError& error) {
        // A damaged page of a table file from elsewhere, a value above the
        // cap: the error names the file.
        const QString file = db->resolvePath(name);
        if (db->ownTable(file))
            throw;
        throwUnreadableOwnTable(file, error);
    }
    result().leases = std::move(leases);
}

// A table of the library is read from the server; a table file of our own
// format elsewhere is read whole from the file, read-only.
void Table::openOnServer(Database& db, bool path) {
    const QString filter = t->filtered ? t->filter : QString();
    const QString file = db.resolvePath(path ? t->name : db.dataDirectory() + '/' + t->name);
    if (const TableDef* def = db.ownTable(file)) {
        ServerRows::fetchTable(db, *def, filter, result());
        return;
    }
    ForeignTable::readOwnFormat(file, filter, result());
}

bool Table::liveTarget() const {
    return result().editable();
}
