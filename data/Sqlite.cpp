/*
 * Wraps SQLite's C calls so that prepared statements are released with their owner and failures to
 * prepare or step become DatabaseError. A Statement owns its sqlite3_stmt but only borrows the
 * connection, which must stay open while the statement is in use, as step() reads error details
 * from it. On top of that, tableOfFile() lists a schema's tables, picks one by the file's name and
 * then examines its columns before returning the name.
 */
#include "data/Sqlite.h"
#include "data/DatabaseError.h"
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <utility>

// Reads the connection's current error state, so call it straight after the failing call, before
// another call on the connection replaces that state.
void throwSqliteError(sqlite3* db) {
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_errcode(db),
                        sqlite3_extended_errcode(db));
}

void execSql(sqlite3* db, const QByteArray& sql) {
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throwSqliteError(db);
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    // Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b".
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

Statement::Statement(sqlite3* db, const QByteArray& sql) : m_db(db) {
    // With no tail pointer requested, only the first statement in the text is compiled and the
    // rest is ignored.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throwSqliteError(db);
    }
    if (!m_stmt) // only blanks or comments
        throw DatabaseError("No SQL statement available");
}

Statement::~Statement() {
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test a self-move would finalise the very statement it is meant to keep.
    if (this != &other) {
        finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own message; reset so the statement can run again.
    const DatabaseError error(QString::fromUtf8(sqlite3_errmsg(m_db)), sqlite3_errcode(m_db),
                              sqlite3_extended_errcode(m_db));
    sqlite3_reset(m_stmt);
    throw error;
}

void Statement::reset() {
    // Bound values survive a reset, so a parameter not bound again keeps its previous value.
    sqlite3_reset(m_stmt);
}

void Statement::bindText(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed on
    // return. Indexes start at 1.
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void Statement::bindInt(int index, qint64 value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

void Statement::finalize() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    // Clearing the pointer makes a second call, or the destructor after an explicit finalize(), do
    // nothing.
    m_stmt = nullptr;
}

bool prepares(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr);
    // After a failed prepare the pointer is null, which sqlite3_finalize accepts.
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
}

namespace {

// An SQL NULL arrives as a null pointer and gives a null QString.
QString columnText(sqlite3_stmt* statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
}

// table_xinfo's hidden: 1 a hidden column of a virtual table, 2 and 3 generated.
void checkColumns(sqlite3* db, const QString& schema, const QString& table) {
    Statement columns(
        db, ("PRAGMA " + quoteIdentifier(schema) + ".table_xinfo(" + quoteIdentifier(table) + ')')
                .toUtf8());
    while (columns.step()) {
        // In a table_xinfo row column 6 is the hidden flag and column 1 the column's name.
        const int hidden = sqlite3_column_int(columns.get(), 6);
        if (hidden == 2 || hidden == 3)
            throw DatabaseError(
                QString("столбец %1 вычисляется, а не хранится").arg(columnText(columns.get(), 1)));
        if (hidden != 0)
            throw DatabaseError(QString("столбец %1 скрыт").arg(columnText(columns.get(), 1)));
    }
}

// A name match wins over the count: with tables Book and Loan, file "book" gives Book, while file
// "x" throws, though it would accept a sole table of whatever name.
QString namedTable(const QStringList& names, const QString& fileBaseName) {
    for (const QString& name : names)
        if (name.compare(fileBaseName, Qt::CaseInsensitive) == 0)
            return name;
    if (names.size() == 1)
        return names.first();
    if (names.isEmpty())
        throw DatabaseError(QStringLiteral("в файле нет ни одной таблицы"));
    throw DatabaseError("в файле нет таблицы «" + fileBaseName + "», а из его таблиц (" +
                        names.join(", ") + ") не выбрать одну");
}

} // namespace

QString tableOfFile(sqlite3* db, const QString& schema, const QString& fileBaseName) {
    Statement tables(db, ("SELECT name, sql FROM " + quoteIdentifier(schema) +
                          ".sqlite_master WHERE type='table'")
                             .toUtf8());
    QStringList names;
    QStringList virtualTables;
    while (tables.step()) {
        names << columnText(tables.get(), 0);
        if (columnText(tables.get(), 1).trimmed().startsWith("CREATE VIRTUAL", Qt::CaseInsensitive))
            virtualTables << names.last();
    }
    // Choosing comes before the virtual check, so a virtual table elsewhere in the file does no
    // harm unless it is the one chosen.
    const QString found = namedTable(names, fileBaseName);
    if (virtualTables.contains(found))
        throw DatabaseError(QStringLiteral("таблица виртуальная"));
    checkColumns(db, schema, found);
    return found;
}
