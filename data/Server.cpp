#include "data/Server.h"
#include "data/DatabaseError.h"
#include "data/MultiRowInsert.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace Server {

namespace {

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// libpq's reading of a connection string, freed with its owner.
struct Options {
    PQconninfoOption* list = nullptr;
    explicit Options(const QString& conninfo) {
        char* message = nullptr;
        list = PQconninfoParse(utf8(conninfo).constData(), &message);
        if (!list) {
            const QString reason = message ? QString::fromUtf8(message).trimmed() : QString();
            PQfreemem(message);
            throw DatabaseError("Неверная строка подключения к серверу: " + reason);
        }
    }
    ~Options() { PQconninfoFree(list); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    QString value(const char* keyword) const {
        for (PQconninfoOption* option = list; option->keyword; ++option)
            if (qstrcmp(option->keyword, keyword) == 0 && option->val)
                return QString::fromUtf8(option->val);
        return {};
    }
};

// A value in the quotes of a key=value connection string.
QString quoted(const QString& value) {
    QString escaped = value;
    escaped.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + escaped + '\'';
}

// The options the string sets, key=value, in libpq's order, skipping those named.
QString rebuilt(const Options& options, const QStringList& skipped, const QStringList& extra = {}) {
    QStringList parts;
    for (PQconninfoOption* option = options.list; option->keyword; ++option) {
        const QString keyword = QString::fromUtf8(option->keyword);
        if (!option->val || skipped.contains(keyword))
            continue;
        parts << keyword + '=' + quoted(QString::fromUtf8(option->val));
    }
    return (parts + extra).join(' ');
}

// True when one of the hosts (a comma list) is reached over the network: not
// a socket folder, which starts with a slash or an "@" (abstract namespace).
bool networkHost(const Options& options) {
    const QString hostAddress = options.value("hostaddr");
    if (!hostAddress.isEmpty())
        return true;
    const QString hosts = options.value("host");
    for (const QString& host : hosts.split(',')) {
        const QString name = host.trimmed();
        if (!name.isEmpty() && !name.startsWith('/') && !name.startsWith('@'))
            return true;
    }
    return false;
}

// A keyword whose value libpq treats as a secret: the passwords, and any
// other it marks for hiding in a dialog (dispchar "*").
bool secret(const PQconninfoOption& option) {
    return qstrcmp(option.keyword, "password") == 0 ||
           qstrcmp(option.keyword, "sslpassword") == 0 ||
           (option.dispchar && std::strchr(option.dispchar, '*'));
}

QStringList secretKeywords(const Options& options) {
    QStringList keywords;
    for (PQconninfoOption* option = options.list; option->keyword; ++option)
        if (secret(*option))
            keywords << QString::fromUtf8(option->keyword);
    return keywords;
}

// The refusal names the keyword, never its value.
void refuseSecrets(const Options& options) {
    for (PQconninfoOption* option = options.list; option->keyword; ++option) {
        if (!secret(*option) || !option->val || !*option->val)
            continue;
        if (qstrcmp(option->keyword, "password") == 0)
            throw DatabaseError("Строка подключения к серверу не должна содержать пароль: пароль "
                                "берётся из файла ~/.pgpass");
        throw DatabaseError(QString("Строка подключения к серверу не должна содержать секрет "
                                    "«%1»: секреты берутся из файлов пользователя, не из "
                                    "настройки программы")
                                .arg(QString::fromUtf8(option->keyword)));
    }
}

QString serverName(const QString& conninfo) {
    try {
        return withoutPassword(conninfo);
    } catch (const DatabaseError&) {
        return QString();
    }
}

// Case folding of LIKE. The SQLite backend folds each character of the
// composed (NFC) text to Qt's lower-case letter (data/Like.cpp); the server
// folds alike, so both backends find the same records.
// - Text of letters below U+0800 outside the combining marks is composed
//   already; the C library's lower() of the collation "C.utf8" folds it as Qt
//   does, fast. The letters where the two differ take the other way.
// - Any other text is composed (normalize) and folded by ICU's lower(), which
//   gives Qt's letter except for its two special mappings, which Qt does not
//   make: "Σ" at a word's end becomes "ς" (Qt: "σ" everywhere), and "İ"
//   becomes "i" with a combining dot (Qt keeps "İ"). So "Σ" is folded to "σ"
//   first, and "İ" passes lower() disguised as a private-use character.
// Without "C.utf8" on the server all text takes the second way. The
// functions are plain expressions (not STRICT), which the server writes into
// the statement instead of calling them row by row. The server's
// LIKE of two texts is replaced by this one through the schema "orna", which
// the session searches before pg_catalog; "\" is no escape character, as in
// SQLite.
// Letters below U+0800 that the C library folds otherwise than Qt: "İ" (to "i").
const char* const SlowLetters = "\\u0130";

QString likeDefinition(const QString& fastCollation) {
    const QString full =
        "pg_catalog.translate(pg_catalog.lower(pg_catalog.translate(pg_catalog.normalize($1, "
        "'NFC'), 'İΣ', U&'\\F8FFσ') COLLATE \"und-x-icu\"), U&'\\F8FF', 'İ') COLLATE \"C\"";
    const QString fold = fastCollation.isEmpty()
                             ? full
                             : "CASE WHEN $1 OPERATOR(pg_catalog.~) '[" + QString(SlowLetters) +
                                   "\\u0300-\\u037F\\u0800-\\U0010FFFF]' THEN " + full +
                                   " ELSE pg_catalog.lower($1 COLLATE \"" + fastCollation +
                                   "\") COLLATE \"C\" END";
    return R"SQL(
CREATE OR REPLACE FUNCTION orna.orna_fold(text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT )SQL" +
           fold + R"SQL( $$;
CREATE OR REPLACE FUNCTION orna.orna_like(text, text) RETURNS boolean
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT orna.orna_fold($1) OPERATOR(pg_catalog.~~)
                 pg_catalog.like_escape(orna.orna_fold($2), '') $$;
CREATE OR REPLACE FUNCTION orna.orna_not_like(text, text) RETURNS boolean
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT NOT orna.orna_like($1, $2) $$;
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                   WHERE n.nspname = 'orna' AND o.oprname = '~~') THEN
        CREATE OPERATOR orna.~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = orna.orna_like);
        CREATE OPERATOR orna.!~~ (LEFTARG = text, RIGHTARG = text,
                                  FUNCTION = orna.orna_not_like, NEGATOR = OPERATOR(orna.~~));
    END IF;
END $$;
)SQL";
}

QString columnType(const ColumnDef& column) {
    if (column.primaryKey)
        return "integer GENERATED BY DEFAULT AS IDENTITY UNIQUE";
    switch (column.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return "integer";
    case FieldType::Date:
        return "date";
    case FieldType::Logical:
        return "boolean";
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        break;
    }
    return "text";
}

// The search archive is written whole at each search that finds anything and
// read whole by its kind: an index, or a key of its row numbers, would cost
// the write more than the rows themselves, and save a read little.
bool isArchive(const QString& table) {
    return table.compare("DARXB", Qt::CaseInsensitive) == 0;
}

bool perWorkstation(const QString& table) {
    return table.compare("DARXB", Qt::CaseInsensitive) == 0 ||
           table.compare("DLIST", Qt::CaseInsensitive) == 0;
}

Oid typeOid(FieldType type) {
    // Built-in type numbers of the server's catalogue.
    switch (type) {
    case FieldType::Integer:
        return 23; // int4
    case FieldType::SmallInt:
        return 21; // int2
    case FieldType::Date:
        return 1082;
    case FieldType::Logical:
        return 16; // bool
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        break;
    }
    return 25; // text
}

// The parameter as text in the server's input form, or nothing for NULL.
std::optional<QByteArray> parameterText(const Value& parameter) {
    const QVariant& value = parameter.value;
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (parameter.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return QByteArray::number(value.toLongLong());
    case FieldType::Date: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return std::nullopt;
        return utf8(date.toString(Qt::ISODate));
    }
    case FieldType::Logical:
        return QByteArray(value.toBool() ? "t" : "f");
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        break;
    }
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return utf8(text);
}

} // namespace

std::optional<QString> setting(const QString& startFolder) {
    QString conninfo = qEnvironmentVariable("ORNA_DATABASE").trimmed();
    if (conninfo.isEmpty()) {
        QFile file(QDir(startFolder).filePath("orna.conf"));
        if (file.open(QIODevice::ReadOnly)) {
            // The first line that is neither empty nor a "#" comment.
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QString text = QString::fromUtf8(line).trimmed();
                if (!text.isEmpty() && !text.startsWith('#')) {
                    conninfo = text;
                    break;
                }
            }
        }
    }
    if (conninfo.isEmpty())
        return std::nullopt;
    refuseSecrets(Options(conninfo));
    return conninfo;
}

QString withoutPassword(const QString& conninfo) {
    const Options options(conninfo);
    return rebuilt(options, secretKeywords(options));
}

QString secured(const QString& conninfo) {
    const Options options(conninfo);
    refuseSecrets(options);
    QStringList extra;
    // A server that does not answer holds the window no longer than this.
    const bool timed = !options.value("connect_timeout").isEmpty();
    if (!timed)
        extra << QString("connect_timeout=%1").arg(ConnectTimeout);
    if (!networkHost(options))
        return rebuilt(options, {}, extra);
    // A host gone from the network without closing the line (no answer, no
    // reset) ends a statement sent to it after as long, not after the
    // system's retransmissions.
    if (options.value("tcp_user_timeout").isEmpty())
        extra << QString("tcp_user_timeout=%1").arg(ConnectTimeout * 1000);
    return rebuilt(options, {"sslmode"}, QStringList{"sslmode=verify-full"} + extra);
}

QString workstationName() {
    const QString name = qEnvironmentVariable("ORNA_WORKSTATION").trimmed();
    if (!name.isEmpty())
        return name;
    return QSysInfo::machineHostName();
}

Result::~Result() {
    if (m_result)
        PQclear(m_result);
}

Result::Result(Result&& other) noexcept : m_result(other.m_result) {
    other.m_result = nullptr;
}

Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

int Result::rows() const {
    return m_result ? PQntuples(m_result) : 0;
}

int Result::columns() const {
    return m_result ? PQnfields(m_result) : 0;
}

bool Result::isNull(int row, int column) const {
    return PQgetisnull(m_result, row, column) != 0;
}

QString Result::text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

const char* Result::data(int row, int column) const {
    return PQgetvalue(m_result, row, column);
}

QVariant Result::value(int row, int column, FieldType type) const {
    if (isNull(row, column))
        return {};
    const QString cell = text(row, column);
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return cell.toLongLong();
    case FieldType::Date:
        return QDate::fromString(cell, Qt::ISODate);
    case FieldType::Logical:
        return cell == "t";
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        break;
    }
    return cell.isEmpty() ? QVariant() : QVariant(cell);
}

namespace {

// A server restart (57P01 admin shutdown, 57P02 crash shutdown, 57P03 not
// yet accepting connections) or a broken line (class 08) ends the session.
bool sessionEnded(const char* state) {
    return state && (qstrncmp(state, "08", 2) == 0 || qstrcmp(state, "57P01") == 0 ||
                     qstrcmp(state, "57P02") == 0 || qstrcmp(state, "57P03") == 0);
}

// The server's own words, without its "ERROR:" and the statement quoted
// with a caret, which a user cannot act on.
QString serverWords(pg_conn* connection, pg_result* result) {
    QString message = QString::fromUtf8(connection ? PQerrorMessage(connection) : "").trimmed();
    if (const char* primary =
            result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr) {
        message = QString::fromUtf8(primary);
        if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
            message += '\n' + QString::fromUtf8(detail);
    }
    return message;
}

} // namespace

Connection::Connection(const QString& conninfo)
    : m_conninfo(conninfo), m_shown(serverName(conninfo)) {
    connect();
}

Connection::~Connection() {
    if (m_conn)
        PQfinish(m_conn);
}

// A session and what the program keeps in it: the settings, the batches'
// statements and the classification locks, so a session opened again after
// a lost one serves as the first did.
void Connection::connect() {
    m_conn = PQconnectdb(utf8(secured(m_conninfo)).constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString reason = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DatabaseError(
            QString("Нет связи с сервером базы данных %1:\n%2").arg(m_shown, reason));
    }
    m_open = false;
    if (qstrcmp(PQparameterStatus(m_conn, "server_encoding"), "UTF8") != 0)
        throw DatabaseError(
            QString("База данных на сервере %1 должна быть в кодировке UTF8").arg(m_shown));
    PQsetClientEncoding(m_conn, "UTF8");
    // Dates travel as 'YYYY-MM-DD', as the local files keep them.
    run("SET search_path = library, orna, pg_catalog; SET datestyle = ISO, YMD");
    exec("SELECT pg_catalog.set_config('orna.workstation', $1, false)",
         {{workstationName(), FieldType::Text}});
    if (m_lockTimeout >= 0)
        setLockTimeout(m_lockTimeout);
    for (auto batch = m_batches.cbegin(); batch != m_batches.cend(); ++batch) {
        prepare(batch.key(), batch->sql);
        if (!batch->rowsName.isEmpty())
            prepare(batch->rowsName, batch->rowsSql);
    }
    // Another workstation may have taken a classification meanwhile: its
    // edit goes on, and the action that opened this session says so once.
    QStringList taken;
    for (const QString& name : std::exchange(m_classifications, {}))
        if (!tryLockClassification(name))
            taken << name;
    if (!taken.isEmpty())
        throw DatabaseError(QString("Связь с сервером базы данных была потеряна, и классификацию "
                                    "«%1» тем временем начало изменять другое рабочее место. "
                                    "Выйдите из режима редакции; изменения её структуры здесь "
                                    "не сохранятся.")
                                .arg(taken.join("», «")));
}

// Before each action: a session that was lost is opened again. A
// transaction it held is gone, and so is the scope: its statements keep
// failing until its owner rolls it back, so none of them runs on its own.
void Connection::ready() {
    if (m_transactionLost)
        throw DatabaseError(lostMessage(LostIn::Scope, m_lostWords));
    m_lost = false;
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
        m_group.clear();
        m_unitEnds.clear();
        m_unsent = 0;
        m_sendFailed = false;
        connect();
    }
    m_open = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

QString Connection::lostMessage(LostIn where, const QString& words) const {
    QString sentence;
    switch (where) {
    case LostIn::Scope:
        sentence = "Связь с сервером базы данных %1 потеряна. Ничего из этого действия не "
                   "сохранено; повторите его.";
        break;
    case LostIn::Commit:
        sentence = "Связь с сервером базы данных %1 потеряна при сохранении действия, и узнать, "
                   "сохранено ли оно, не удалось. Проверьте это, прежде чем повторять действие.";
        break;
    case LostIn::Read:
        sentence = "Связь с сервером базы данных %1 потеряна; ничего не изменено. Повторите "
                   "действие.";
        break;
    case LostIn::Write:
        sentence = "Связь с сервером базы данных %1 потеряна во время записи; сохранена ли она, "
                   "неизвестно. Проверьте это, прежде чем повторять действие.";
        break;
    }
    return sentence.arg(m_shown) + "\n(" + words + ')';
}

// The server's errors carry their SQLSTATE; a failure without one is
// libpq's own, such as a query it could not send on a closed socket, which
// libpq notices only when it next reads.
bool Connection::sessionLost(pg_result* result) {
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD)
        return true;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state)
        return sessionEnded(state);
    return PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) == CONNECTION_BAD;
}

// Every failure is told with a sentence of ours first: what failed and what
// was stored; the server's own words after it.
void Connection::fail(pg_result* result, Refused refused) {
    const QString words = serverWords(m_conn, result);
    if (sessionLost(result)) {
        // The next action opens a new session: whatever libpq still holds of
        // this one is stale.
        PQfinish(std::exchange(m_conn, nullptr));
        m_lost = true;
        if (m_open) {
            m_transactionLost = true;
            m_lostWords = words;
            throw DatabaseError(lostMessage(LostIn::Scope, words));
        }
        throw DatabaseError(lostMessage(m_reading ? LostIn::Read : LostIn::Write, words));
    }
    // A lock another workstation held past the lock timeout, or a deadlock
    // the server broke: the transaction is lost whole, as a busy local file's.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && (qstrcmp(state, "55P03") == 0 || qstrcmp(state, "40P01") == 0))
        throw DatabaseError::serverBusy(words);
    throw DatabaseError(QString(refused == Refused::Row ? RefusedRow : RefusedStatement) + '\n' +
                        words);
}

bool Connection::inTransaction() const {
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

void Connection::setLockTimeout(int milliseconds) {
    m_lockTimeout = qMax(0, milliseconds);
    run(QString("SET lock_timeout = %1").arg(m_lockTimeout));
}

namespace {

struct Parameters {
    std::vector<Oid> types;
    std::vector<std::optional<QByteArray>> texts;
    std::vector<const char*> pointers;

    explicit Parameters(const std::vector<Value>& values) {
        for (const Value& value : values) {
            types.push_back(typeOid(value.type));
            texts.push_back(parameterText(value));
        }
        for (const auto& text : texts)
            pointers.push_back(text ? text->constData() : nullptr);
    }
    int count() const { return int(types.size()); }
};

bool succeeded(pg_result* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The results of one query of a pipeline: the last one kept (a query gives
// one result, then nullptr).
Result nextResult(pg_conn* connection) {
    Result kept(PQgetResult(connection));
    while (PGresult* more = PQgetResult(connection))
        PQclear(more);
    return kept;
}

} // namespace

// A read (SELECT) outside any scope changes nothing, so one that met a lost
// session is run once more on a new one.
Result Connection::exec(const QString& sql, const std::vector<Value>& values) {
    const bool reading = sql.trimmed().startsWith("select", Qt::CaseInsensitive);
    const bool again = reading && !m_open && !m_transactionLost;
    m_reading = reading;
    const auto done = qScopeGuard([this] { m_reading = false; });
    try {
        return execOnce(sql, values);
    } catch (const DatabaseError&) {
        if (!again || !m_lost)
            throw;
    }
    return execOnce(sql, values);
}

Result Connection::execOnce(const QString& sql, const std::vector<Value>& values) {
    flush();
    ready();
    if (inTransaction())
        return execAtomically(sql, values);
    const Parameters parameters(values);
    Result result(PQexecParams(m_conn, utf8(sql).constData(), parameters.count(),
                               parameters.types.data(), parameters.pointers.data(), nullptr,
                               nullptr, 0));
    if (!succeeded(result.get()))
        fail(result.get());
    return result;
}

// The server aborts a whole transaction at a failing statement; SQLite undoes
// only the statement and the transaction goes on (a batch commits what went
// before). So inside a transaction each statement runs under a savepoint of
// its own, sent with it in one pipeline: one round trip, and a failure undoes
// the statement alone.
Result Connection::execAtomically(const QString& sql, const std::vector<Value>& values) {
    const Parameters parameters(values);
    if (PQenterPipelineMode(m_conn) != 1)
        fail();
    const bool sent = sendCommand("SAVEPOINT orna_statement") &&
                      PQsendQueryParams(m_conn, utf8(sql).constData(), parameters.count(),
                                        parameters.types.data(), parameters.pointers.data(),
                                        nullptr, nullptr, 0) == 1 &&
                      sendCommand("RELEASE SAVEPOINT orna_statement") &&
                      PQpipelineSync(m_conn) == 1;
    if (!sent) {
        PQexitPipelineMode(m_conn);
        fail();
    }
    Result savepoint = nextResult(m_conn);
    Result result = nextResult(m_conn);
    Result release = nextResult(m_conn);
    Result sync(PQgetResult(m_conn)); // PGRES_PIPELINE_SYNC
    PQexitPipelineMode(m_conn);
    if (!succeeded(savepoint.get()))
        fail(savepoint.get());
    if (!succeeded(result.get())) {
        Result undo(PQexec(m_conn, "ROLLBACK TO SAVEPOINT orna_statement; "
                                   "RELEASE SAVEPOINT orna_statement"));
        fail(result.get());
    }
    if (!succeeded(release.get()))
        fail(release.get());
    return result;
}

bool Connection::sendCommand(const char* command) {
    return PQsendQueryParams(m_conn, command, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

void Connection::prepare(const QByteArray& name, const QString& sql) {
    ready();
    Result prepared(PQprepare(m_conn, name.constData(), utf8(sql).constData(), 0, nullptr));
    if (!succeeded(prepared.get()))
        fail(prepared.get());
}

// An insert of one row is prepared a second time for many rows at once.
void Connection::prepareBatch(const QByteArray& name, const QString& sql) {
    flush();
    prepare(name, sql);
    Batch batch;
    batch.sql = sql;
    if (const std::optional<MultiRowInsert> insert = multiRowInsert(sql)) {
        batch.rowsPerStatement = qMin(RowsPerStatement, ParameterLimit / insert->parameters);
        if (batch.rowsPerStatement > 1) {
            batch.rowsName = name + "_rows";
            batch.rowsSql = insert->sql(batch.rowsPerStatement);
            prepare(batch.rowsName, batch.rowsSql);
        }
    }
    m_batches.insert(name, batch);
}

void Connection::queueBatch(const QByteArray& name, const std::vector<Value>& values) {
    if (m_group.empty()) {
        ready();
        startGroup();
    }
    if (m_unsent > 0 && m_group.back().statement != name)
        sendUnsent(); // rows of another batch go first, in their order
    m_group.push_back({name, values});
    const Batch batch = m_batches.value(name);
    if (m_replaying || batch.rowsName.isEmpty())
        sendRow(m_group.size() - 1);
    else if (++m_unsent == size_t(batch.rowsPerStatement))
        sendRows(batch);
    if (m_unitEnds.size() >= size_t(QueueLimit) || m_group.size() >= size_t(GroupRows))
        flush();
}

void Connection::endBatch(const QByteArray& name) {
    flush();
    const Batch batch = m_batches.take(name);
    run("DEALLOCATE " + QString::fromUtf8(name));
    if (!batch.rowsName.isEmpty())
        run("DEALLOCATE " + QString::fromUtf8(batch.rowsName));
}

// A group of batch rows is stored together: outside a transaction the
// pipeline's own (implicit) transaction commits it at the sync, inside one a
// savepoint holds it.
void Connection::startGroup() {
    m_groupSavepoint = inTransaction();
    if (PQenterPipelineMode(m_conn) != 1)
        fail();
    if (m_groupSavepoint && !sendCommand("SAVEPOINT orna_batch"))
        m_sendFailed = true;
}

void Connection::sendRow(size_t index) {
    const BatchRow& row = m_group[index];
    const Parameters parameters(row.values);
    if (PQsendQueryPrepared(m_conn, row.statement.constData(), parameters.count(),
                            parameters.pointers.data(), nullptr, nullptr, 0) != 1)
        m_sendFailed = true;
    m_unitEnds.push_back(index + 1);
}

// The rows waiting for the multi-row statement, in one.
void Connection::sendRows(const Batch& batch) {
    std::vector<Value> values;
    for (size_t k = m_group.size() - m_unsent; k < m_group.size(); ++k)
        values.insert(values.end(), m_group[k].values.begin(), m_group[k].values.end());
    m_unsent = 0;
    const Parameters parameters(values);
    if (PQsendQueryPrepared(m_conn, batch.rowsName.constData(), parameters.count(),
                            parameters.pointers.data(), nullptr, nullptr, 0) != 1)
        m_sendFailed = true;
    m_unitEnds.push_back(m_group.size());
}

void Connection::sendUnsent() {
    for (size_t k = m_group.size() - std::exchange(m_unsent, 0); k < m_group.size(); ++k)
        sendRow(k);
}

// Reads the outcome of the group sent. At a failure the group is undone and
// its rows up to the failing statement's are stored again one by one, so
// what went before the failing row stays; then the failure is thrown.
void Connection::flush() {
    if (m_group.empty())
        return;
    sendUnsent();
    std::vector<BatchRow> rows = std::exchange(m_group, {});
    const std::vector<size_t> ends = std::exchange(m_unitEnds, {});
    const bool synced = !std::exchange(m_sendFailed, false) &&
                        (!m_groupSavepoint || sendCommand("RELEASE SAVEPOINT orna_batch")) &&
                        PQpipelineSync(m_conn) == 1;
    Result failure;
    size_t failedEnd = 0;
    if (synced) {
        if (m_groupSavepoint) {
            Result savepoint = nextResult(m_conn);
            if (!succeeded(savepoint.get()))
                failure = std::move(savepoint);
        }
        for (const size_t end : ends) {
            Result result = nextResult(m_conn);
            if (!failure.get() && !succeeded(result.get())) {
                failure = std::move(result);
                failedEnd = end;
            }
        }
        if (m_groupSavepoint) {
            Result release = nextResult(m_conn);
            if (!failure.get() && !succeeded(release.get()))
                failure = std::move(release);
        }
        Result sync(PQgetResult(m_conn)); // PGRES_PIPELINE_SYNC
    }
    PQexitPipelineMode(m_conn);
    if (!synced)
        fail();
    if (!failure.get())
        return;
    if (sessionLost(failure.get()))
        fail(failure.get());
    if (m_groupSavepoint)
        Result undone(PQexec(m_conn, "ROLLBACK TO SAVEPOINT orna_batch; "
                                     "RELEASE SAVEPOINT orna_batch"));
    // Sent one by one, the failing row itself is known and stays out.
    rows.resize(m_replaying && failedEnd > 0 ? failedEnd - 1 : failedEnd);
    if (!rows.empty()) {
        const bool replaying = std::exchange(m_replaying, true);
        const auto restore = qScopeGuard([&] { m_replaying = replaying; });
        startGroup();
        for (const BatchRow& row : rows) {
            m_group.push_back(row);
            sendRow(m_group.size() - 1);
        }
        flush();
    }
    fail(failure.get(), Refused::Row);
}

void Connection::run(const QString& sql) {
    flush();
    ready();
    Result result(PQexec(m_conn, utf8(sql).constData()));
    if (!succeeded(result.get()))
        fail(result.get());
    m_open = inTransaction();
}

// A session lost at the start of a scope had nothing of it yet: the scope
// begins on a new one.
void Connection::begin() {
    try {
        run("BEGIN ISOLATION LEVEL READ COMMITTED");
    } catch (const DatabaseError&) {
        if (!m_lost)
            throw;
        run("BEGIN ISOLATION LEVEL READ COMMITTED");
    }
    try {
        m_transactionId =
            exec("SELECT pg_catalog.pg_current_xact_id()::text, "
                 "pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('orna.write'))")
                .text(0, 0);
    } catch (...) {
        rollback();
        throw;
    }
}

// A transaction the server had aborted answers COMMIT with ROLLBACK. A
// session lost before the answer leaves the outcome open: a new session asks
// the server what became of the transaction.
void Connection::commit() {
    flush();
    ready();
    Result result(PQexec(m_conn, "COMMIT"));
    m_open = false;
    if (!succeeded(result.get()) && sessionLost(result.get())) {
        const QString words = serverWords(m_conn, result.get());
        PQfinish(std::exchange(m_conn, nullptr));
        settleLostCommit(words);
        return;
    }
    if (!succeeded(result.get()))
        fail(result.get());
    if (qstrcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
        throw DatabaseError("Сервер базы данных отменил действие: ничего не сохранено.");
}

void Connection::settleLostCommit(const QString& words) {
    const QString transaction = std::exchange(m_transactionId, {});
    QString status;
    try {
        status =
            exec("SELECT pg_catalog.pg_xact_status($1::xid8)", {{transaction, FieldType::Text}})
                .text(0, 0);
    } catch (const DatabaseError&) {
        throw DatabaseError(lostMessage(LostIn::Commit, words));
    }
    if (status == "committed")
        return;
    if (status == "aborted" || transaction.isEmpty())
        throw DatabaseError(lostMessage(LostIn::Scope, words));
    throw DatabaseError(lostMessage(LostIn::Commit, words));
}

void Connection::copyIn(const QString& sql, const std::vector<QByteArray>& chunks) {
    flush();
    ready();
    {
        Result start(PQexec(m_conn, utf8(sql).constData()));
        if (PQresultStatus(start.get()) != PGRES_COPY_IN)
            fail();
    }
    for (const QByteArray& chunk : chunks)
        if (PQputCopyData(m_conn, chunk.constData(), int(chunk.size())) != 1)
            fail();
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        fail();
    bool failed = false;
    while (PGresult* result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            failed = true;
        PQclear(result);
    }
    if (failed)
        fail();
}

void Connection::rollback() noexcept {
    try {
        flush();
    } catch (const DatabaseError&) {
        // The whole transaction goes anyway.
    }
    m_open = false;
    m_transactionId.clear();
    if (std::exchange(m_transactionLost, false) || !m_conn)
        return; // the lost session took it along
    PQclear(PQexec(m_conn, "ROLLBACK"));
}

bool Connection::tryLockClassification(const QString& name) {
    const Result result = exec("SELECT pg_catalog.pg_try_advisory_lock(pg_catalog.hashtext($1))",
                               {{"orna.clas:" + name.toUpper(), FieldType::Text}});
    const bool locked = result.text(0, 0) == "t";
    if (locked)
        m_classifications.insert(name.toUpper());
    return locked;
}

void Connection::unlockClassification(const QString& name) {
    m_classifications.remove(name.toUpper());
    exec("SELECT pg_catalog.pg_advisory_unlock(pg_catalog.hashtext($1))",
         {{"orna.clas:" + name.toUpper(), FieldType::Text}});
}

ClassificationLock::ClassificationLock(Connection& connection, const QString& name)
    : m_connection(connection), m_name(name) {
    if (!m_connection.tryLockClassification(name))
        throw DatabaseError(QString("Классификацию «%1» сейчас изменяет другое рабочее место. "
                                    "Повторите, когда там закончат.")
                                .arg(name));
}

ClassificationLock::~ClassificationLock() {
    try {
        m_connection.unlockClassification(m_name);
    } catch (const DatabaseError&) {
        // A lost connection has given the lock back already.
    }
}

void beginWrite(Connection& connection) {
    connection.begin();
}

WriteScope::WriteScope(Connection& connection) : m_connection(connection) {
    beginWrite(connection);
}

WriteScope::~WriteScope() {
    if (!m_done)
        m_connection.rollback();
}

// A failed commit is rolled back all the same, which ends a scope whose
// session was lost.
void WriteScope::commit() {
    m_connection.commit();
    m_done = true;
}

QByteArray copyLine(const QStringList& cells, const std::vector<bool>& nulls) {
    QByteArray line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i)
            line += '\t';
        if (nulls[size_t(i)]) {
            line += "\\N";
            continue;
        }
        for (const char c : utf8(cells.at(i))) {
            switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
            }
        }
    }
    line += '\n';
    return line;
}

QString serverTable(const QString& name) {
    return name.toLower();
}

namespace {

QString quotedIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// The answer of a one-value question about the catalogue.
bool exists(Connection& connection, const QString& sql, const QString& name) {
    return connection.exec(sql, {{name, FieldType::Text}}).text(0, 0) == "t";
}

bool relationExists(Connection& connection, const QString& name) {
    return exists(connection, "SELECT pg_catalog.to_regclass($1) IS NOT NULL", name);
}

// The program's statements see a table through its view in the schema
// "library", first on the search path: exactly the table's own columns, so
// "SELECT *" and "SELECT DISTINCT *" give what the local file gives, and an
// INSERT without a column list fills them in order (the hidden columns take
// their defaults). The view checks the row security as its user.
void createView(Connection& connection, const TableDef& table) {
    QStringList columns;
    for (const ColumnDef& column : table.columns)
        columns << column.name.toLower();
    const QString name = serverTable(table.name);
    if (relationExists(connection, "library." + name))
        return;
    connection.run("CREATE VIEW library." + name + " WITH (security_invoker = true) AS SELECT " +
                   columns.join(", ") + " FROM orna." + name);
}

// The LIKE of this version of the program, made anew only when the server
// holds another one: replacing it on every start would hold up the searches
// of the other workstations. True when it was made anew.
bool createLike(Connection& connection) {
    const Result collation = connection.exec(
        "SELECT collname FROM pg_catalog.pg_collation WHERE collname IN ('C.utf8', 'C.UTF-8') "
        "AND collencoding IN (-1, pg_catalog.pg_char_to_encoding('UTF8')) ORDER BY collname "
        "LIMIT 1");
    const QString fast = collation.rows() > 0 ? collation.text(0, 0) : QString();
    // A new version with every change of likeDefinition.
    const QString version = "orna like 4 " + fast;
    if (exists(connection,
               "SELECT pg_catalog.obj_description(pg_catalog.to_regprocedure("
               "'orna.orna_like(text,text)'), 'pg_proc') IS NOT DISTINCT FROM $1",
               version))
        return false;
    connection.run(likeDefinition(fast));
    connection.run("COMMENT ON FUNCTION orna.orna_like(text, text) IS '" + version + "'");
    return true;
}

// The schema of pg_trgm's operator classes: made in "orna" unless the
// database has the extension already. It is a trusted extension: the
// database's owner makes it.
QString trigramSchema(Connection& connection) {
    connection.run("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA orna");
    return connection
        .exec("SELECT n.nspname FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n "
              "ON n.oid = e.extnamespace WHERE e.extname = 'pg_trgm'")
        .text(0, 0);
}

// The windows' LIKE searches of a column use its index of trigrams of the
// folded text: the planner writes the folding LIKE out (its functions are
// plain SQL) into the folded column's LIKE of the folded pattern, which the
// index serves, the rows rechecked against the LIKE itself. A fold made
// anew leaves the index's entries of the old one, so it is rebuilt.
void createSearchIndexes(Connection& connection, const TableDef& table, const QString& trigrams,
                         bool foldChanged) {
    const QString name = serverTable(table.name);
    for (const QString& column : table.searched) {
        const QString index = name + '_' + column.toLower() + "_search";
        if (relationExists(connection, "orna." + index)) {
            if (foldChanged)
                connection.run("REINDEX INDEX orna." + index);
            continue;
        }
        connection.run("CREATE INDEX " + index + " ON orna." + name +
                       " USING gin (orna.orna_fold(" + column.toLower() + ") " +
                       quotedIdentifier(trigrams) + ".gin_trgm_ops)");
    }
}

// The indexes of a table by name, with their columns. Every statement on a
// workstation's own table is narrowed to its rows first: its one index leads
// with the workstation and holds the indexed columns after it (the program
// narrows these tables by their first indexed column), at half the cost of
// an index per column. The archive has none (isArchive).
std::vector<std::pair<QString, QString>> indexes(const TableDef& table) {
    const QString name = serverTable(table.name);
    std::vector<std::pair<QString, QString>> made;
    if (isArchive(table.name))
        return made;
    if (perWorkstation(table.name)) {
        if (!table.indexed.isEmpty())
            made.emplace_back(name + "_workstation",
                              "workstation, " + table.indexed.join(", ").toLower());
        return made;
    }
    for (const QString& column : table.indexed)
        made.emplace_back(name + '_' + column.toLower(), column.toLower());
    return made;
}

// An archive made by an earlier version kept an index and a key of its row
// numbers.
void leanArchive(Connection& connection, const TableDef& table) {
    const QString name = serverTable(table.name);
    if (relationExists(connection, "orna." + name + "_workstation"))
        connection.run("DROP INDEX orna." + name + "_workstation");
    if (relationExists(connection, "orna." + name + "_pkey")) {
        connection.run("ALTER TABLE orna." + name + " DROP CONSTRAINT " + name + "_pkey");
        connection.run("ALTER TABLE orna." + name + " ALTER COLUMN orna_row SET CACHE 1000");
    }
}

void createTables(Connection& connection, const QList<TableDef>& tables) {
    connection.run("CREATE SCHEMA IF NOT EXISTS orna");
    connection.run("CREATE SCHEMA IF NOT EXISTS library");
    const bool foldChanged = createLike(connection);
    const bool searched = std::any_of(tables.begin(), tables.end(), [](const TableDef& table) {
        return !table.searched.isEmpty();
    });
    const QString trigrams = searched ? trigramSchema(connection) : QString();
    for (const TableDef& table : tables) {
        const QString name = "orna." + serverTable(table.name);
        QStringList columns;
        for (const ColumnDef& column : table.columns)
            columns << column.name.toLower() + ' ' + columnType(column);
        if (perWorkstation(table.name))
            columns << "workstation text NOT NULL DEFAULT "
                       "pg_catalog.current_setting('orna.workstation')";
        columns << QString("orna_row bigint GENERATED ALWAYS AS IDENTITY ") +
                       (isArchive(table.name) ? "(CACHE 1000)" : "PRIMARY KEY");
        if (!relationExists(connection, name))
            connection.run("CREATE TABLE " + name + " (" + columns.join(", ") + ')');
        else if (isArchive(table.name))
            leanArchive(connection, table);
        for (const auto& [index, indexColumns] : indexes(table)) {
            if (!relationExists(connection, "orna." + index))
                connection.run("CREATE INDEX " + index + " ON " + name + " (" + indexColumns + ')');
        }
        createSearchIndexes(connection, table, trigrams, foldChanged);
        createView(connection, table);
        if (!perWorkstation(table.name))
            continue;
        const QString policy = serverTable(table.name) + "_workstation";
        if (exists(connection,
                   "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_policies WHERE schemaname = "
                   "'orna' AND policyname = $1)",
                   policy))
            continue;
        connection.run("ALTER TABLE " + name + " ENABLE ROW LEVEL SECURITY");
        connection.run("ALTER TABLE " + name + " FORCE ROW LEVEL SECURITY");
        connection.run("CREATE POLICY " + policy + " ON " + name +
                       " USING (workstation = pg_catalog.current_setting('orna.workstation'))"
                       " WITH CHECK (workstation = "
                       "pg_catalog.current_setting('orna.workstation'))");
    }
}

} // namespace

namespace {

// What the librarians' group role may do: work with the rows, nothing more.
// The owner keeps the tables, their row security and the functions.
void grantTo(Connection& connection, const QString& role) {
    const QString grantee = quotedIdentifier(role);
    const QString database =
        quotedIdentifier(connection.exec("SELECT pg_catalog.current_database()").text(0, 0));
    connection.run("GRANT CONNECT ON DATABASE " + database + " TO " + grantee);
    connection.run("GRANT USAGE ON SCHEMA orna, library TO " + grantee);
    connection.run(
        "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA orna, library TO " + grantee);
    connection.run("GRANT USAGE ON ALL SEQUENCES IN SCHEMA orna TO " + grantee);
}

// The version of the library the server holds, from the note on its schema;
// 0 for a library made before the versions were noted, -1 for none.
int heldVersion(Connection& connection) {
    const Result note = connection.exec(
        "SELECT pg_catalog.to_regnamespace('orna') IS NOT NULL, "
        "pg_catalog.obj_description(pg_catalog.to_regnamespace('orna'), 'pg_namespace')");
    if (note.text(0, 0) != "t")
        return -1;
    const QString text = note.text(0, 1);
    const QString prefix = "orna library ";
    return text.startsWith(prefix) ? text.mid(prefix.size()).toInt() : 0;
}

} // namespace

void createLibrary(Connection& connection, const QList<TableDef>& tables, const QString& role) {
    // Two set-ups at once run one after the other.
    connection.run("BEGIN");
    try {
        connection.run(
            "SELECT pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('orna.create'))");
        createTables(connection, tables);
        connection.run(QString("COMMENT ON SCHEMA orna IS 'orna library %1'").arg(LibraryVersion));
        if (!role.isEmpty())
            grantTo(connection, role);
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

QString sessionRole(Connection& connection) {
    return connection.exec("SELECT CURRENT_USER::text").text(0, 0);
}

void checkLibrary(Connection& connection, const QString& conninfo) {
    const int held = heldVersion(connection);
    if (held == LibraryVersion)
        return;
    const QString shown = serverName(conninfo);
    const QString setUp = "Администратор должен выполнить установку от имени владельца "
                          "библиотеки:\norna --setup-server \"СТРОКА ПОДКЛЮЧЕНИЯ\" --grant-to "
                          "РОЛЬ_БИБЛИОТЕКАРЕЙ";
    if (held < 0)
        throw DatabaseError(
            QString("На сервере %1 нет библиотеки программы. %2").arg(shown, setUp));
    if (held < LibraryVersion)
        throw DatabaseError(QString("Библиотека на сервере %1 создана прежней версией программы "
                                    "и должна быть обновлена. %2")
                                .arg(shown, setUp));
    throw DatabaseError(QString("Библиотека на сервере %1 создана более новой версией программы: "
                                "обновите программу на этом рабочем месте.")
                            .arg(shown));
}

QHash<unsigned, QString> tableOids(Connection& connection) {
    const Result rows = connection.exec(
        "SELECT c.oid, c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
        "ON n.oid = c.relnamespace WHERE n.nspname IN ('orna', 'library') AND c.relkind IN "
        "('r', 'v')");
    QHash<unsigned, QString> oids;
    for (int row = 0; row < rows.rows(); ++row)
        oids.insert(rows.text(row, 0).toUInt(), rows.text(row, 1));
    return oids;
}

} // namespace Server
