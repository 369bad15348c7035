/*
 * Turns PostgreSQL results into the packed rows a Dataset keeps, and writes single rows back.
 * fetch settles each column's name, type and origin, packs the cells through encodeRow, and fills
 * result.table and result.rowids when the result is editable. readRow, updateRow, insertRow and
 * deleteRow build their SQL from that table name, the first three also from the columns' origins,
 * so they need a result that fetch found editable. Row values travel as parameters, while names
 * are written into the SQL text.
 */
#include "data/ServerRows.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/ResultSet.h"
#include <charconv>
#include <cstdlib>
#include <libpq-fe.h>

namespace {

// Built-in type numbers of the server's catalogue.
enum TypeOid : Oid {
    // PostgreSQL fixes these numbers for its built-in types, so PQftype can be compared with them
    // without a query to the catalogue.
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    NumericOid = 1700,
};

// The type of a column that has no library definition behind it; for the others fetch puts the
// declared type in its place. A count(*) is int8 and becomes Integer, while a numeric average
// becomes Unknown, though encodeCell still packs it as a real.
FieldType typeOfOid(Oid type) {
    switch (type) {
    case BoolOid:
        return FieldType::Logical;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return FieldType::Integer;
    case DateOid:
        return FieldType::Date;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return FieldType::Unknown;
    default:
        return FieldType::Text;
    }
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

// The server folds unquoted names to lower case: a name is given back as the
// statement writes it ("COUNT(*) D" gives D).
QString spelledAs(const QString& name, const QString& text) {
    // Accepts whole words only and takes the first. For d in "SELECT ID, COUNT(*) D" the D of ID
    // is passed over because a letter precedes it, and the last D is returned. Where the text
    // lacks the name, as with an empty text, the server's spelling stays.
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + name.size();
        if ((at == 0 || !isWordChar(text[at - 1])) &&
            (end == text.size() || !isWordChar(text[end])))
            return text.mid(at, name.size());
    }
    return name;
}

// How each column of a result is read.
struct Column {
    // The position in the server's result, which differs from the dataset's once ORNA_ROW or
    // another hidden column is left out: after a leading ORNA_ROW the first visible column has
    // index 1.
    int index;
    Oid type;
};

// The server's decimal form of an integer column's value.
qint64 integerOf(const char* value, int size) {
    qint64 number = 0;
    // from_chars takes the length instead of a terminator and ignores the locale. Text that is not
    // a number leaves 0.
    std::from_chars(value, value + size, number);
    return number;
}

void encodeCell(const PGresult* rows, int row, const Column& column, RowWriter& out) {
    // Asked first because libpq gives an empty string for a NULL cell, which would otherwise be
    // packed as 0 or as empty text.
    if (PQgetisnull(rows, row, column.index)) {
        out.null();
        return;
    }
    const char* value = PQgetvalue(rows, row, column.index);
    const int size = PQgetlength(rows, row, column.index);
    switch (column.type) {
    case BoolOid:
        out.integer(*value == 't' ? 1 : 0);
        return;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        out.integer(integerOf(value, size));
        return;
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        // strtod gets no length and relies on the zero byte libpq puts after each value.
        out.real(std::strtod(value, nullptr));
        return;
    default:
        out.text(value, size);
        return;
    }
}

// Room for the row is made once: no cell packs to more than its header and
// the server's text of it.
void encodeRow(const PGresult* rows, int row, const std::vector<Column>& columns,
               std::vector<unsigned char>& out) {
    size_t capacity = 0;
    // A NULL cell has length 0 and adds only its header: cells of 4, 0 and 12 bytes reserve three
    // headers and 16 bytes.
    for (const Column& column : columns)
        capacity += RowWriter::MostHeader + size_t(PQgetlength(rows, row, column.index));
    RowWriter writer(out, capacity);
    for (const Column& column : columns)
        encodeCell(rows, row, column, writer);
}

// columns and values run in parallel: values[k] belongs to result.columns[columns[k]], whose type
// decides how it is bound.
std::vector<Server::Value> typedValues(const Dataset::Result& result,
                                       const std::vector<size_t>& columns,
                                       const std::vector<QVariant>& values) {
    std::vector<Server::Value> typed;
    for (size_t k = 0; k < columns.size(); ++k)
        typed.push_back({values[k], result.columns[columns[k]].type});
    return typed;
}

// Callers count from 0 and the server from 1, so index 0 gives $1.
QString placeholder(size_t index) {
    return '$' + QString::number(index + 1);
}

} // namespace

namespace ServerRows {

void fetch(Database& database, const Server::Result& rows, Dataset::Result& result, bool rowidFirst,
           const TableDef* table, const QString& text) {
    const PGresult* pg = rows.get();
    const int first = rowidFirst ? 1 : 0;
    std::vector<Column> columns;
    bool editable = rowidFirst && table;
    for (int c = first; c < PQnfields(pg); ++c) {
        const QString name = QString::fromUtf8(PQfname(pg, c));
        const TableDef* source = database.serverTableDef(PQftable(pg, c));
        const int position = PQftablecol(pg, c); // from 1; 0 for a computed column
        ResultColumn column{spelledAs(name, text), typeOfOid(PQftype(pg, c)), QString()};
        // The server's own columns stand after the defined ones: in a table of five defined
        // columns, position 6 is skipped. Skipping comes before the editable test, so a hidden
        // column does not make the result read-only.
        if (source && position > source->columns.size())
            continue; // WORKSTATION, ORNA_ROW: the server's own
        if (source && position > 0) {
            const ColumnDef& origin = source->columns.at(position - 1);
            // An alias keeps its spelling while origin names the real column: KOD AS K is shown as
            // K and edited as KOD.
            if (origin.name.compare(name, Qt::CaseInsensitive) == 0)
                column.name = origin.name;
            column.type = origin.type;
            column.origin = origin.name;
        }
        // One computed or foreign column is enough to end editing for the whole result.
        // Definitions are compared by address, so table must be the very object serverTableDef
        // returns.
        editable = editable && source == table && position > 0;
        result.columns.push_back(column);
        columns.push_back({c, PQftype(pg, c)});
    }
    if (editable)
        result.table = "orna." + Server::serverTable(table->name);
    std::vector<unsigned char> encoded;
    const int count = PQntuples(pg);
    for (int row = 0; row < count; ++row) {
        encoded.clear();
        encodeRow(pg, row, columns, encoded);
        result.rows.insert(result.rows.size(), encoded);
        // Pushed in step with the rows, so that a row and its number share an index.
        if (editable)
            result.rowids.push_back(integerOf(PQgetvalue(pg, row, 0), PQgetlength(pg, row, 0)));
    }
}

void fetchTable(Database& database, const TableDef& table, const QString& filter,
                Dataset::Result& result) {
    QStringList names;
    for (const ColumnDef& column : table.columns)
        names << column.name;
    // orna_row has to come first, since fetch is called with rowidFirst and reads the row numbers
    // from column 0.
    QString sql =
        "SELECT orna_row, " + names.join(", ") + " FROM orna." + Server::serverTable(table.name);
    // The filter is SQL text and not a bound value; one of blanks alone counts as empty.
    if (!filter.trimmed().isEmpty())
        sql += " WHERE (" + filter + ')';
    const Server::Result rows = database.serverConnection().exec(sql);
    fetch(database, rows, result, true, &table, QString());
}

std::vector<unsigned char> readRow(Database& database, const Dataset::Result& result, qint64 row) {
    QStringList names;
    // Selecting the origins in the order of result.columns makes the packed row match the layout
    // fetch gave it.
    for (const ResultColumn& column : result.columns)
        names << column.origin;
    const Server::Result rows = database.serverConnection().exec(
        "SELECT " + names.join(", ") + " FROM " + result.table + " WHERE orna_row = $1",
        {{row, FieldType::Integer}});
    // The row can have been deleted since the result was fetched.
    if (rows.rows() == 0)
        throw DatabaseError("Record not found");
    std::vector<Column> columns;
    for (int c = 0; c < rows.columns(); ++c)
        columns.push_back({c, PQftype(rows.get(), c)});
    std::vector<unsigned char> encoded;
    encodeRow(rows.get(), 0, columns, encoded);
    return encoded;
}

void updateRow(Database& database, const Dataset::Result& result, qint64 row,
               const std::vector<size_t>& columns, const std::vector<QVariant>& values) {
    QStringList sets;
    for (size_t k = 0; k < columns.size(); ++k)
        sets << result.columns[columns[k]].origin + " = " + placeholder(k);
    std::vector<Server::Value> typed = typedValues(result, columns, values);
    // The row number goes last to match its placeholder: two columns take $1 and $2, and
    // placeholder(2) gives $3. At least one column is required, because an empty SET list is not
    // valid SQL.
    typed.push_back({row, FieldType::Integer});
    database.serverConnection().exec("UPDATE " + result.table + " SET " + sets.join(", ") +
                                         " WHERE orna_row = " + placeholder(columns.size()),
                                     typed);
}

qint64 insertRow(Database& database, const Dataset::Result& result,
                 const std::vector<size_t>& columns, const std::vector<QVariant>& values) {
    QStringList names;
    QStringList placeholders;
    for (size_t k = 0; k < columns.size(); ++k) {
        names << result.columns[columns[k]].origin;
        placeholders << placeholder(k);
    }
    // PostgreSQL does not accept empty column and value lists, so a row without values needs the
    // DEFAULT VALUES form.
    const QString sql = columns.empty() ? "INSERT INTO " + result.table + " DEFAULT VALUES"
                                        : "INSERT INTO " + result.table + " (" + names.join(", ") +
                                              ") VALUES (" + placeholders.join(", ") + ')';
    // RETURNING brings the new row's number back with the insert itself, without a second query.
    const Server::Result inserted = database.serverConnection().exec(
        sql + " RETURNING orna_row", typedValues(result, columns, values));
    return inserted.text(0, 0).toLongLong();
}

void deleteRow(Database& database, const Dataset::Result& result, qint64 row) {
    database.serverConnection().exec("DELETE FROM " + result.table + " WHERE orna_row = $1",
                                     {{row, FieldType::Integer}});
}

void insertNumbers(Database& database, const QString& table, qint64 first,
                   const std::vector<qint64>& numbers) {
    const TableDef* def = database.tableDef(table);
    // The insert fills the first defined column with first and the second with the number, so the
    // table must have exactly these two.
    if (!def || def->columns.size() != 2)
        throw DatabaseError("Table '" + table + "' does not take numbered rows");
    // Builds the server's array text: first = 7 with numbers 3 and 5 gives {3,5}, which unnest
    // turns into the rows (7, 3) and (7, 5). No numbers give {}, which adds no row. However long
    // the list, the statement has two parameters and stays clear of ParameterLimit.
    QByteArray array = "{";
    for (const qint64 number : numbers) {
        if (array.size() > 1)
            array += ',';
        array += QByteArray::number(number);
    }
    array += '}';
    database.serverConnection().exec(
        "INSERT INTO orna." + Server::serverTable(def->name) + " (" + def->columns[0].name + ", " +
            def->columns[1].name + ") SELECT $1, pg_catalog.unnest($2::pg_catalog.int8[])",
        {{first, FieldType::Integer}, {QString::fromLatin1(array), FieldType::Text}});
}

} // namespace ServerRows
