#pragma once
#include "data/FieldType.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// The library's tables on a PostgreSQL server, reached through libpq.
//
// The setting. A workstation uses a server when the environment variable
// ORNA_DATABASE or the file orna.conf in the start folder holds a libpq
// connection string (the variable wins); otherwise it keeps the local files.
// The setting never holds a secret: libpq takes the password from the
// user's ~/.pgpass or logs in over the socket as the user himself. A setting
// that names a password, an sslpassword or any other keyword libpq hides as
// secret is refused, naming the keyword; every connection string the program
// shows has them removed. A host reached over the network is verified by its
// certificate (sslmode=verify-full, whatever weaker mode the setting names);
// a socket folder is not a network host. A setting without connect_timeout
// gets ConnectTimeout seconds, one with a network host and without
// tcp_user_timeout as long for a line that stops answering.
//
// The workstation. The search archive DARXB and the service list DLIST are
// each workstation's own: their rows carry the column WORKSTATION, filled on
// insert from the connection's workstation name, and row-level security
// shows a connection only the rows of its own workstation, so the program's
// statements run on them unchanged. The name is ORNA_WORKSTATION when set,
// else the machine's host name.
//
// Rows carry a hidden identity column ORNA_ROW, which no update changes (a
// row's ctid moves with every update), for editing a live result by row.
namespace Server {

// The connection string in force for the start folder, or nothing for the
// local files. Throws DatabaseError for a setting that holds a secret.
std::optional<QString> setting(const QString& startFolder);

// The connection string with every secret removed (password, sslpassword,
// ...), as the program shows it.
QString withoutPassword(const QString& conninfo);

constexpr int ConnectTimeout = 10; // seconds, unless the setting names its own

// The connection string the program connects with: a network host gets
// sslmode=verify-full, a setting without connect_timeout ConnectTimeout.
// Throws DatabaseError for a secret or a string libpq cannot read.
QString secured(const QString& conninfo);

// The workstation name DARXB and DLIST rows are kept under.
QString workstationName();

// A value typed for a statement's parameter.
struct Value {
    QVariant value;
    FieldType type = FieldType::Text;
};

// One result of a statement, freed with its owner.
class Result {
public:
    explicit Result(pg_result* result = nullptr) : m_result(result) {}
    ~Result();
    Result(Result&& other) noexcept;
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    const char* data(int row, int column) const; // the cell's UTF-8 bytes, as the server sent them
    // The cell in the form the data layer hands out for the type: integers as
    // qint64, dates as QDate, logicals as bool, empty or NULL text as a null
    // QVariant.
    QVariant value(int row, int column, FieldType type) const;
    pg_result* get() const { return m_result; }

private:
    pg_result* m_result;
};

// The sentences that open the message of a statement or batch row the server
// refused; the server's own words follow on the next line.
inline constexpr const char* RefusedStatement =
    "Сервер базы данных отказался выполнить команду; она ничего не изменила.";
inline constexpr const char* RefusedRow =
    "Сервер базы данных отказался сохранить строку; строки до неё сохранены, она и следующие "
    "— нет.";

// One connection, closed with its owner. Errors throw DatabaseError with a
// sentence of ours first and the server's message after it.
//
// A lost session (a server restart, a broken line) is noticed by the
// statement that meets it, and the next action opens a new session with the
// same setting, its settings, batches and classification locks made again.
// A read outside any scope is run once more on the new session; a
// scope that lost its session fails whole: every statement of it fails with
// "Связь с сервером базы данных ... потеряна. Ничего из этого действия не
// сохранено ..." until it is rolled back, and a commit whose answer was lost
// asks the new session whether the transaction was stored. A server that
// stays away answers every action with "Нет связи с сервером базы данных
// ..." within the connect timeout.
class Connection {
public:
    // Connects with the secured form of conninfo, and names the session's
    // workstation. An unreachable server throws DatabaseError whose message
    // names it without its secrets ("Нет связи с сервером базы данных ...").
    explicit Connection(const QString& conninfo);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement with parameters $1, $2, ... bound as the server's
    // integer, text, date and boolean types; empty text is bound as NULL.
    // Inside a transaction a failing statement is undone alone and the
    // transaction goes on, as on the local files.
    // A read (SELECT) that meets a lost session outside any scope is run once
    // more on a new one.
    Result exec(const QString& sql, const std::vector<Value>& values = {});
    // A statement run row after row (a batch), prepared once under the name
    // (an insert of one row also for many rows at once, RowsPerStatement).
    // Its rows are sent without waiting; their outcome is read every
    // QueueLimit statements or GroupRows rows, and before anything else runs
    // on the connection (flush). Each such group is stored together (outside a transaction in
    // one of its own, inside one under a savepoint); at a failing row the
    // group is undone and the rows before it are run again, so what went
    // before the failure stays, as on the local files, and the failure is
    // thrown there.
    void prepareBatch(const QByteArray& name, const QString& sql);
    void queueBatch(const QByteArray& name, const std::vector<Value>& values);
    void endBatch(const QByteArray& name); // flushes, then forgets the statement
    void flush();
    static constexpr int QueueLimit = 1000; // results the socket buffers hold unread
    static constexpr int GroupRows = 20000; // rows kept to be stored again after a failure
    static constexpr int RowsPerStatement = 500;
    static constexpr int ParameterLimit = 65535; // the protocol's

    // Runs statements without parameters or results (DDL, SET).
    void run(const QString& sql);
    // Begins a write scope's transaction and takes the library's write lock
    // (beginWrite).
    void begin();
    // Commits the open transaction; DatabaseError when the server rolled it back.
    void commit();
    void rollback() noexcept; // ends a failed transaction; errors of its own are moot
    bool inTransaction() const;
    // How long a statement waits for a lock another workstation holds before
    // it fails with a busy error (DatabaseError::busy()).
    void setLockTimeout(int milliseconds);

    // COPY ... FROM STDIN: lines in COPY's text form, each ending in "\n".
    void copyIn(const QString& sql, const std::vector<QByteArray>& chunks);

    // Takes the session's advisory lock of a classification for a structural
    // edit; false when another workstation holds it. unlock gives it back.
    bool tryLockClassification(const QString& name);
    void unlockClassification(const QString& name);

private:
    struct BatchRow {
        QByteArray statement;
        std::vector<Value> values;
    };
    struct Batch {
        QString sql;
        QByteArray rowsName; // its form for many rows, when it has one
        QString rowsSql;
        int rowsPerStatement = 1;
    };
    enum class LostIn { Scope, Commit, Read, Write };
    enum class Refused { Statement, Row };
    Result execOnce(const QString& sql, const std::vector<Value>& values);
    Result execAtomically(const QString& sql, const std::vector<Value>& values);
    bool sendCommand(const char* command);
    void prepare(const QByteArray& name, const QString& sql);
    void startGroup();
    void sendRow(size_t index);
    void sendRows(const Batch& batch);
    void sendUnsent();
    void connect();
    void ready();
    bool sessionLost(pg_result* result);
    QString lostMessage(LostIn where, const QString& words) const;
    void settleLostCommit(const QString& words);
    [[noreturn]] void fail(pg_result* result = nullptr, Refused refused = Refused::Statement);
    QString m_conninfo;
    QString m_shown; // the server as messages name it
    pg_conn* m_conn = nullptr;
    int m_lockTimeout = -1;
    QSet<QString> m_classifications; // locked by this session
    bool m_open = false;             // a transaction was open when last known
    bool m_lost = false;             // the last failure was a lost session
    bool m_transactionLost = false;  // a lost session took an open transaction along
    QString m_lostWords;
    QString m_transactionId; // the write scope's, to settle a commit whose answer was lost
    bool m_reading = false;  // exec runs a SELECT
    QHash<QByteArray, Batch> m_batches;
    std::vector<BatchRow> m_group;  // batch rows queued, their outcome not yet read
    size_t m_unsent = 0;            // the last of them, waiting to fill a multi-row statement
    std::vector<size_t> m_unitEnds; // each statement sent: the end of its rows in m_group
    bool m_groupSavepoint = false;
    bool m_sendFailed = false;
    bool m_replaying = false; // one row per statement, to find the failing row
};

// A write scope on the server, as Transaction is on the local files: begun
// on construction, rolled back on destruction unless committed. It takes the
// library's one write lock first (a transaction-level advisory lock), as
// BEGIN IMMEDIATE takes the files' write locks, so the check-then-writes of
// all workstations (issue, return, max+1 numbering) run one after the other;
// each statement of a READ COMMITTED transaction sees every commit made
// before it, the lock holder's predecessors' among them. Readers are not held
// up. The lock ends with the transaction, whatever ends it.
void beginWrite(Connection& connection); // the beginning of a WriteScope, for Database

class WriteScope {
public:
    explicit WriteScope(Connection& connection);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

// A structural edit of a classification (its tree and its FKLAS
// renumbering) held for the session's life on the server: the constructor
// throws DatabaseError "Классификацию «NAME» сейчас изменяет другое рабочее
// место..." when another workstation holds the same name (in any case).
class ClassificationLock {
public:
    ClassificationLock(Connection& connection, const QString& name);
    ~ClassificationLock();
    ClassificationLock(const ClassificationLock&) = delete;
    ClassificationLock& operator=(const ClassificationLock&) = delete;

private:
    Connection& m_connection;
    QString m_name;
};

// One line of COPY's text form for the values, NULL as \N.
QByteArray copyLine(const QStringList& cells, const std::vector<bool>& nulls);

// The library on a server has two roles. Its owner makes and upgrades it
// (orna --setup-server, createLibrary) and owns every table, view and
// function; the librarians' group role, named to the set-up, may only read
// and write rows (CONNECT, USAGE on the schemas, SELECT, INSERT, UPDATE,
// DELETE, USAGE on the sequences), so no workstation can change a table or
// its row security. A workstation's start changes nothing: it checks that the
// library is there in the version of this program (checkLibrary).
constexpr int LibraryVersion = 1; // with every change of what createLibrary makes

// Creates on the connected database whatever of the library is missing: the
// tables with their indexes, the workstation rules of DARXB and DLIST, and the
// case-folding LIKE (see Server.cpp); notes the version, and grants the
// librarians' rights to role when one is named (the name as the server knows
// it). Safe to run again.
void createLibrary(Connection& connection, const QList<TableDef>& tables, const QString& role = {});

// The role the session runs as, for the set-up and the copy to tell.
QString sessionRole(Connection& connection);

// Throws DatabaseError saying the administrator must run the set-up (naming
// the command) when the library is missing or older than this program, or
// that the program must be updated when the library is newer.
void checkLibrary(Connection& connection, const QString& conninfo);

// The name the server knows a table of the library by ("dbook"): its rows
// are orna.dbook, the program's statements see them through library.dbook.
QString serverTable(const QString& name);

// The tables and views of the library by their object numbers, as results
// name the table a column comes from.
QHash<unsigned, QString> tableOids(Connection& connection);

} // namespace Server
