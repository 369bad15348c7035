#pragma once
#include "data/Dataset.h"
#include "data/StatementAdapter.h"
#include <memory>
#include <vector>

struct sqlite3_stmt;

// Rows of a result set, packed: each row is one run of bytes in large shared
// blocks, each cell a tag byte (kind, and small lengths or numbers) followed
// by a varint and the value's bytes. A changed row is written anew and
// pointed to; its old bytes stay unused until the result is cleared.
class RowStore {
public:
    size_t size() const { return m_rows.size(); }
    const unsigned char* row(size_t index) const { return m_rows[index]; }
    void insert(size_t index, const std::vector<unsigned char>& encoded);
    void replace(size_t index, const std::vector<unsigned char>& encoded);
    void erase(size_t index);
    void clear();

private:
    const unsigned char* store(const std::vector<unsigned char>& encoded);

    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    unsigned char* m_next = nullptr;
    size_t m_free = 0;
    size_t m_blockSize = 0;
    std::vector<const unsigned char*> m_rows;
};

// One cell decoded: no copy of text, which points into the row.
struct Cell {
    enum Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    const char* data = nullptr;
    int size = 0;
};

Cell cellAt(const unsigned char* row, int column);

// Appends the cells of the statement's current row from column first on.
void encodeRow(sqlite3_stmt* statement, int first, std::vector<unsigned char>& out);

// Appends cells to a row's bytes, written in place into room made for them
// at once: a large result's rows are packed without a growth check per
// byte. The bytes end after the last cell when the writer goes.
class RowWriter {
public:
    static constexpr size_t MostHeader = 11; // a cell's tag and longest varint

    // Room for cells of at most capacity bytes: MostHeader for each besides
    // its value's bytes.
    RowWriter(std::vector<unsigned char>& out, size_t capacity);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    void null();
    void integer(qint64 value);
    void real(double value);
    void text(const char* data, int size) { bytes(Cell::Text, data, size); }
    void blob(const char* data, int size) { bytes(Cell::Blob, data, size); }

private:
    void tagged(Cell::Kind kind, quint64 amount);
    void bytes(Cell::Kind kind, const char* data, int size);

    std::vector<unsigned char>& m_out;
    unsigned char* m_at;
};

// Appends one cell of each kind.
void encodeNull(std::vector<unsigned char>& out);
void encodeInteger(qint64 value, std::vector<unsigned char>& out);
void encodeReal(double value, std::vector<unsigned char>& out);
void encodeText(const char* bytes, int size, std::vector<unsigned char>& out);
void encodeBlob(const char* bytes, int size, std::vector<unsigned char>& out);

// Appends one cell holding a value: null, integer, logical, real, date
// (stored as 'YYYY-MM-DD'), text or bytes.
void encodeValue(const QVariant& value, std::vector<unsigned char>& out);

// The value of a cell in the form fields hand out for the column's type.
QVariant cellValue(const Cell& cell, FieldType type);

// A value as fields show it: integers in decimal, dates in the locale's short
// form, logical as True/False, null as "".
QString displayValue(const QVariant& value);

// displayValue of the cell's cellValue, integers and plain text made
// without the variant in between: lists show a cell on every row.
QString cellText(const Cell& cell, FieldType type);

// A date as the user types it: the locale's short form, ISO, or the short
// form's order of day, month and year with one- or two-digit day and month
// and a two- or four-digit year ("1.2.2024", "01.02.24"); a two-digit year
// falls within fifty years either side of this one. Invalid otherwise.
QDate parseDate(const QString& text);

struct ResultColumn {
    QString name;
    FieldType type;
    QString origin;     // the column of the table an editable result comes from
    bool yesNo = false; // a logical column shown as "Да"/"Нет" (foreign tables)
};

struct Dataset::Result {
    std::vector<ResultColumn> columns;
    RowStore rows;
    std::vector<qint64> rowids; // beside the rows, when editable
    QString table;              // "schema"."table" of an editable result, else empty
    std::vector<ForeignLease> leases;

    bool editable() const { return !table.isEmpty(); }
    void clear();
};

// Reads every row of the statement into the result. With rowidFirst the
// statement's first column is the rowid of a single table's rows: the result
// is editable when every other column comes straight from that table.
void fetchResult(sqlite3_stmt* statement, Dataset::Result& result, bool rowidFirst);

// Binds a value as the data layer stores it: dates as 'YYYY-MM-DD', logical
// as 0/1, empty text as NULL (the one form of empty text in every table).
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value);
