/*
 * Moves the tables listed by libraryTables() from the local SQLite files to PostgreSQL.
 * copyLibraryToServer makes the server's tables first, then keeps one transaction open on each
 * side while copyTable reads a table at a time and sends its rows as COPY text or as single
 * INSERTs. Column lists and cells both follow the order of TableDef::columns, which keeps values
 * under their own columns. The server commits before the local transaction ends, and a failure
 * during the copying rolls back both.
 */
#include "data/ServerCopy.h"
#include "data/DAT.h"
#include "data/DatabaseError.h"
#include "data/Server.h"
#include "data/Sqlite.h"
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <vector>

namespace {

// A threshold and not a cap: copyTable compares the size after adding a whole line, so a chunk can
// pass 1,048,576 bytes by part of its last row.
constexpr qsizetype ChunkBytes = 1 << 20;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The quoted form serves the local SELECT, the lower-case one the server's statements. Both walk
// table.columns in order, so the n-th value read belongs to the n-th name written.
QString columnList(const TableDef& table, bool quoted) {
    QStringList names;
    for (const ColumnDef& column : table.columns)
        names << (quoted ? quoteIdentifier(column.name) : column.name.toLower());
    return names.join(", ");
}

// A local cell as the server's input reads it; nothing for NULL and empty text.
std::optional<QString> cellText(sqlite3_stmt* statement, int column, FieldType type) {
    // Tested before the number is read, because sqlite3_column_int64 turns NULL into 0 and a
    // missing number would arrive as a real zero.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    // Logicals travel as digits: PostgreSQL's boolean input accepts 1 and 0, and typedValue
    // compares the same digits with zero.
    if (type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::Logical)
        return QString::number(sqlite3_column_int64(statement, column));
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                          sqlite3_column_bytes(statement, column));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QVariant typedValue(const QString& cell, FieldType type) {
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return cell.toLongLong();
    case FieldType::Logical:
        return cell.toLongLong() != 0;
    case FieldType::Date:
        return QDate::fromString(cell, Qt::ISODate);
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        break;
    }
    return cell;
}

// Each table is addressed inside a schema of its own name, DBOOK as "DBOOK"."DBOOK". A count gives
// one row even for an empty table, so one step is enough.
qint64 localCount(sqlite3* db, const TableDef& table) {
    const QString name = quoteIdentifier(table.name);
    Statement count(db, ("SELECT count(*) FROM " + name + '.' + name).toUtf8());
    count.step();
    return sqlite3_column_int64(count.get(), 0);
}

// Must run after the tables are locked: only then does a table found empty stay empty until the
// copy's own rows go in.
void refuseFilledServer(Server::Connection& server, const QString& shown) {
    for (const TableDef& table : libraryTables()) {
        const Server::Result rows = server.exec("SELECT EXISTS (SELECT 1 FROM orna." +
                                                Server::serverTable(table.name) + ')');
        if (rows.text(0, 0) != "t")
            continue;
        throw DatabaseError(
            table.name == "DBOOK"
                ? QString("На сервере %1 уже есть книги: копирование отменено").arg(shown)
                : QString("На сервере %1 уже есть данные (таблица %2): "
                          "копирование отменено")
                      .arg(shown, table.name));
    }
}

// Rows of the workstation's own tables go in by INSERT, which fills their
// WORKSTATION column and passes their row security; COPY would refuse them.
bool viaInsert(const TableDef& table) {
    return table.name == "DARXB" || table.name == "DLIST";
}

void copyTable(sqlite3* db, Server::Connection& server, const TableDef& table,
               const std::function<void(const QString&)>& progress) {
    // Counted inside the same local transaction that reads the rows, so done ends equal to total.
    const qint64 total = localCount(db, table);
    const QString name = quoteIdentifier(table.name);
    Statement rows(
        db, ("SELECT " + columnList(table, true) + " FROM " + name + '.' + name + " ORDER BY rowid")
                .toUtf8());
    const QString target =
        "orna." + Server::serverTable(table.name) + " (" + columnList(table, false) + ')';
    QStringList placeholders;
    for (int i = 1; i <= table.columns.size(); ++i)
        placeholders << '$' + QString::number(i);
    const QString insert = "INSERT INTO " + target + " VALUES (" + placeholders.join(", ") + ')';

    // Only one chunk is in use at a time. flush sends it and puts an empty one back, so
    // chunks.back() stays valid.
    std::vector<QByteArray> chunks(1);
    qint64 done = 0;
    const auto report = [&] {
        progress(QString("%1: %2 из %3").arg(table.name).arg(done).arg(total));
    };
    const auto flush = [&] {
        if (chunks.back().isEmpty())
            return;
        server.copyIn("COPY " + target + " FROM STDIN", chunks);
        chunks.assign(1, {});
        report();
    };
    while (rows.step()) {
        QStringList cells;
        std::vector<bool> nulls;
        std::vector<Server::Value> values;
        for (int column = 0; column < table.columns.size(); ++column) {
            const FieldType type = table.columns.at(column).type;
            const std::optional<QString> cell = cellText(rows.get(), column, type);
            cells << cell.value_or(QString());
            nulls.push_back(!cell);
            // An absent cell still carries its column's type, since the parameter is bound by type
            // even when it is NULL.
            values.push_back({cell ? typedValue(*cell, type) : QVariant(), type});
        }
        ++done;
        if (viaInsert(table)) {
            server.exec(insert, values);
            continue;
        }
        chunks.back() += Server::copyLine(cells, nulls);
        if (chunks.back().size() >= ChunkBytes)
            flush();
    }
    // Sends what stayed below the threshold. Tables filled by INSERT leave the chunk empty, and
    // flush then issues no COPY.
    flush();
    report();
}

// The code the next new attribute gets follows every code DKPRZB gave or DPRZ names.
void continueKeySequence(sqlite3* db, Server::Connection& server) {
    // Takes the largest of three numbers: with 40 in sqlite_sequence, 37 as the highest KOD left
    // in DKPRZB and 42 named in DPRZ, the result is 42 and the next code 43. Each part needs its
    // coalesce, because SQLite's max of several arguments is NULL as soon as one of them is.
    Statement used(db, "SELECT max(coalesce((SELECT seq FROM \"DKPRZB\".sqlite_sequence"
                       " WHERE name = 'DKPRZB' COLLATE NOCASE), 0),"
                       " coalesce((SELECT max(KOD) FROM \"DKPRZB\".\"DKPRZB\"), 0),"
                       " coalesce((SELECT max(KOD) FROM \"DPRZ\".\"DPRZ\"), 0))");
    used.step();
    const qint64 largest = sqlite3_column_int64(used.get(), 0);
    // With no codes at all the sequence is left at its own start, as setval refuses 0 for a
    // sequence whose minimum is 1.
    if (largest > 0)
        server.exec("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence('orna.dkprzb', "
                    "'kod'), $1)",
                    {{largest, FieldType::Integer}});
}

} // namespace

QString setUpServerLibrary(const QString& conninfo, const QString& role) {
    Server::Connection server(conninfo);
    Server::createLibrary(server, libraryTables(), role);
    return Server::sessionRole(server);
}

QString copyLibraryToServer(const QString& startFolder, const QString& conninfo,
                            const std::function<void(const QString&)>& progress,
                            const QString& role) {
    // Checked before connecting, so a wrong folder leaves the server without new tables.
    if (!QFileInfo(QDir(startFolder).filePath("dat")).isDir())
        throw DatabaseError(
            QString("В папке %1 нет библиотеки (папки dat)").arg(native(startFolder)));
    const QString shown = Server::withoutPassword(conninfo);
    Server::Connection server(conninfo);
    // Runs ahead of the copy's transaction: LOCK TABLE needs the tables to exist, and they remain
    // when the copy is given up.
    Server::createLibrary(server, libraryTables(), role);

    Database library;
    library.setStartFolder(startFolder);
    library.setTables(libraryTables());
    library.open();
    sqlite3* db = library.handle();
    sqlite3_busy_timeout(db, 10000);
    QStringList tables;
    for (const TableDef& table : libraryTables())
        tables << "orna." + Server::serverTable(table.name);
    execSql(db, "BEGIN IMMEDIATE");
    // A plain transaction and not a WriteScope: other writers are held off by the table locks
    // taken next, whose mode still lets ordinary SELECTs read.
    server.run("BEGIN");
    try {
        // No other workstation stores anything until the copy is committed or given up.
        server.run("LOCK TABLE " + tables.join(", ") + " IN EXCLUSIVE MODE");
        refuseFilledServer(server, shown);
        for (const TableDef& table : libraryTables())
            copyTable(db, server, table, progress);
        // PostgreSQL does not undo setval on a rollback, so this follows the copying of all
        // tables.
        continueKeySequence(db, server);
        server.run("COMMIT");
    } catch (...) {
        // Neither rollback can throw, so the caller gets the failure that stopped the copy.
        server.rollback();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Ended only after the server's commit, so the local files cannot change before the copy is
    // stored.
    execSql(db, "COMMIT");
    // The planner's statistics of the new rows, before the first workstation searches.
    server.run("ANALYZE " + tables.join(", "));
    return Server::sessionRole(server);
}
