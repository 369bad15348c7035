/*
 * Packs the rows of an SQLite statement into compact byte strings in memory, and turns their cells
 * back into values and display text. fetchResult steps the statement, encodeRow packs each row
 * through RowWriter, and RowStore keeps the bytes; cellAt later finds a cell by walking its row,
 * and cellValue or cellText read it by the column's type. Writer and reader share one byte format,
 * so a change to tags or varints must be made on both sides. bindValue and parseDate serve the
 * other direction, from values to statement parameters and from typed text to dates.
 */
#include "data/ResultSet.h"
#include "data/Sqlite.h"
#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>

namespace {

// Blocks grow from small (most results are a few rows) to large.
constexpr size_t FirstBlockSize = 4 * 1024;
constexpr size_t LargestBlockSize = 256 * 1024;
// The tag byte has five bits for the amount, so 0 to 30 fit in it, and 31 itself is the mark that
// a varint follows.
constexpr unsigned SmallLimit = 31; // lengths and numbers below this live in the tag byte

// Seven bits a byte, lowest first, with the high bit set on all but the last: AC 02 gives 44 + (2
// << 7) = 300. Leaves p just past the number.
quint64 getVarint(const unsigned char*& p) {
    quint64 value = 0;
    int shift = 0;
    while (*p & 0x80) {
        value |= quint64(*p++ & 0x7F) << shift;
        shift += 7;
    }
    return value | (quint64(*p++) << shift);
}

// Advances p past the tag and its varint, to the cell's payload if it has one. The amount is a
// zigzag number for an integer and a byte count for text and blobs.
quint64 getTagged(const unsigned char*& p, Cell::Kind& kind) {
    const unsigned char tag = *p++;
    kind = Cell::Kind(tag & 7);
    const unsigned amount = tag >> 3;
    return amount < SmallLimit ? amount : getVarint(p);
}

// Folds the sign into the lowest bit so that small negative numbers stay short too: 0, -1, 1, -2
// become 0, 1, 2, 3. Integers from -15 to 15 thus take a single byte in a row.
quint64 zigzag(qint64 value) {
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 unzigzag(quint64 value) {
    return qint64(value >> 1) ^ -qint64(value & 1);
}

// Declared column types as Database creates them (and the usual others).
FieldType declaredFieldType(const char* declared) {
    // SQLite gives no declared type for an expression; settleComputedTypes may find one from the
    // rows later.
    if (!declared)
        return FieldType::Unknown;
    // The tests look for substrings and the first match wins, so their order matters: DATETIME
    // counts as a date, and VARCHAR falls through to the text test.
    const QByteArray type = QByteArray(declared).toUpper();
    if (type.contains("BOOL"))
        return FieldType::Logical;
    if (type.contains("DATE"))
        return FieldType::Date;
    if (type.contains("CLOB") || type.contains("MEMO"))
        return FieldType::Memo;
    if (type.contains("INT"))
        return FieldType::Integer;
    if (type.contains("CHAR") || type.contains("TEXT"))
        return FieldType::Text;
    return FieldType::Unknown;
}

// A computed column takes the type of its values.
FieldType typeOfCell(const Cell& cell) {
    switch (cell.kind) {
    case Cell::Integer:
        return FieldType::Integer;
    case Cell::Text:
        return FieldType::Text;
    default:
        return FieldType::Unknown;
    }
}

// Must run after the rows are stored. The first cell that is not null decides; if it is a real or
// a blob, or the column holds nothing but nulls, the type stays Unknown.
void settleComputedTypes(Dataset::Result& result) {
    for (size_t c = 0; c < result.columns.size(); ++c) {
        if (result.columns[c].type != FieldType::Unknown)
            continue;
        for (size_t r = 0; r < result.rows.size(); ++r) {
            const Cell cell = cellAt(result.rows.row(r), int(c));
            if (cell.kind != Cell::Null) {
                result.columns[c].type = typeOfCell(cell);
                break;
            }
        }
    }
}

QString text(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// The result is editable when each column comes straight from one table.
QString sourceTable(sqlite3_stmt* statement, Dataset::Result& result) {
    // Starts at column 1 because column 0 is the rowid added in front, hence the c - 1 into
    // result.columns, which must already be filled. An expression or a column from a second table
    // gives an empty name.
    QString schema;
    QString table;
    for (int c = 1; c < sqlite3_column_count(statement); ++c) {
        const QString columnSchema = text(sqlite3_column_database_name(statement, c));
        const QString columnTable = text(sqlite3_column_table_name(statement, c));
        const QString origin = text(sqlite3_column_origin_name(statement, c));
        if (origin.isEmpty() || columnTable.isEmpty())
            return {};
        if (table.isEmpty()) {
            schema = columnSchema;
            table = columnTable;
        } else if (schema != columnSchema || table != columnTable) {
            return {};
        }
        result.columns[size_t(c - 1)].origin = origin;
    }
    return table.isEmpty() ? QString() : quoteIdentifier(schema) + '.' + quoteIdentifier(table);
}

} // namespace

// Copies the row into the current block and returns its address. Blocks never move or shrink once
// made, so the address holds until clear(), whatever is inserted later.
const unsigned char* RowStore::store(const std::vector<unsigned char>& encoded) {
    const size_t size = encoded.size();
    if (size > m_free) {
        // Sizes double from 4 KB (m_blockSize starts again at 0 after clear()) up to 256 KB. A row
        // larger than that gets a block of exactly its own size, and what was left of the previous
        // block is not used again.
        m_blockSize = std::min(LargestBlockSize, std::max(FirstBlockSize, m_blockSize * 2));
        const size_t blockSize = std::max(m_blockSize, size);
        m_blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(blockSize));
        m_next = m_blocks.back().get();
        m_free = blockSize;
    }
    unsigned char* row = m_next;
    if (size != 0) // a row of a table without columns has no bytes
        std::memcpy(row, encoded.data(), size);
    m_next += size;
    m_free -= size;
    return row;
}

// Shifts row pointers only, not row bytes. An index equal to the number of rows appends, which is
// how fetchResult fills the store.
void RowStore::insert(size_t index, const std::vector<unsigned char>& encoded) {
    m_rows.insert(m_rows.begin() + qsizetype(index), store(encoded));
}

// The new version is stored beside the old one, whose bytes stay in their block until clear(),
// since the new encoding may be longer.
void RowStore::replace(size_t index, const std::vector<unsigned char>& encoded) {
    m_rows[index] = store(encoded);
}

void RowStore::erase(size_t index) {
    m_rows.erase(m_rows.begin() + qsizetype(index));
}

// Frees the blocks, so row pointers and the data of text or blob cells taken from this store must
// not be used afterwards.
void RowStore::clear() {
    m_rows = {};
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_next = nullptr;
    m_free = 0;
    m_blockSize = 0;
}

// Cells have no index, so each earlier one is decoded just far enough to be skipped, and later
// columns cost more. A row does not record its cell count: column must be within the row or the
// walk runs past its end. Text and blob cells point into the row instead of copying it.
Cell cellAt(const unsigned char* row, int column) {
    const unsigned char* p = row;
    Cell cell;
    for (int c = 0;; ++c) {
        Cell::Kind kind;
        const quint64 amount = getTagged(p, kind);
        const bool wanted = c == column;
        switch (kind) {
        case Cell::Null:
            break;
        case Cell::Integer:
            if (wanted)
                cell.integer = unzigzag(amount);
            break;
        // The amount in a real's tag is unused; eight raw bytes follow it. They can lie at any
        // address, so they are copied out, not read through a double pointer.
        case Cell::Real:
            if (wanted)
                std::memcpy(&cell.real, p, sizeof cell.real);
            p += sizeof(double);
            break;
        case Cell::Text:
        case Cell::Blob:
            if (wanted) {
                cell.data = reinterpret_cast<const char*>(p);
                cell.size = int(amount);
            }
            p += amount;
            break;
        }
        if (wanted) {
            cell.kind = kind;
            return cell;
        }
    }
}

// Grows out by capacity once and then writes through a bare pointer with no further checks. The
// capacity must cover everything written, and out must not be resized by others while the writer
// lives, or m_at would dangle.
RowWriter::RowWriter(std::vector<unsigned char>& out, size_t capacity) : m_out(out) {
    const size_t start = out.size();
    out.resize(start + capacity);
    m_at = out.data() + start;
}

// Cuts off the unused part of the capacity. The encode functions use a temporary writer, so out
// has its true length by the time they return.
RowWriter::~RowWriter() {
    m_out.resize(size_t(m_at - m_out.data()));
}

// Tag: kind in the low three bits, a small length or number (or SmallLimit:
// a varint follows) in the high five.
void RowWriter::tagged(Cell::Kind kind, quint64 amount) {
    if (amount < SmallLimit) {
        *m_at++ = (unsigned char)(kind | (amount << 3));
        return;
    }
    *m_at++ = (unsigned char)(kind | (SmallLimit << 3));
    // The same layout getVarint reads: 300 goes out as AC, then 02. The cast keeps the low eight
    // bits, and the OR marks that more bytes follow.
    while (amount >= 0x80) {
        *m_at++ = (unsigned char)(amount | 0x80);
        amount >>= 7;
    }
    *m_at++ = (unsigned char)amount;
}

void RowWriter::null() {
    *m_at++ = Cell::Null;
}

void RowWriter::integer(qint64 value) {
    tagged(Cell::Integer, zigzag(value));
}

void RowWriter::real(double value) {
    *m_at++ = Cell::Real;
    std::memcpy(m_at, &value, sizeof value);
    m_at += sizeof value;
}

void RowWriter::bytes(Cell::Kind kind, const char* data, int size) {
    tagged(kind, quint64(size));
    // An empty value may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(m_at, data, size_t(size));
    m_at += size;
}

void encodeNull(std::vector<unsigned char>& out) {
    RowWriter(out, 1).null();
}

void encodeInteger(qint64 value, std::vector<unsigned char>& out) {
    RowWriter(out, RowWriter::MostHeader).integer(value);
}

void encodeReal(double value, std::vector<unsigned char>& out) {
    RowWriter(out, 1 + sizeof value).real(value);
}

void encodeText(const char* bytes, int size, std::vector<unsigned char>& out) {
    RowWriter(out, RowWriter::MostHeader + size_t(size)).text(bytes, size);
}

void encodeBlob(const char* bytes, int size, std::vector<unsigned char>& out) {
    RowWriter(out, RowWriter::MostHeader + size_t(size)).blob(bytes, size);
}

// Each column's value is looked up once for its type, its bytes and their
// length: the statement's own routines take the connection's lock for every
// one of them. The value is read at once, on the thread that steps.
void encodeRow(sqlite3_stmt* statement, int first, std::vector<unsigned char>& out) {
    const int count = sqlite3_column_count(statement);
    for (int c = first; c < count; ++c) {
        sqlite3_value* value = sqlite3_column_value(statement, c);
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL:
            encodeNull(out);
            break;
        case SQLITE_INTEGER:
            encodeInteger(sqlite3_value_int64(value), out);
            break;
        case SQLITE_FLOAT:
            encodeReal(sqlite3_value_double(value), out);
            break;
        case SQLITE_TEXT:
            encodeText(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                       sqlite3_value_bytes(value), out);
            break;
        default:
            encodeBlob(static_cast<const char*>(sqlite3_value_blob(value)),
                       sqlite3_value_bytes(value), out);
            break;
        }
    }
}

// Encodes a single value in the forms the rows hold: a bool as 0 or 1, which cellValue turns back
// into a bool for a Logical column, and a date as ISO text.
void encodeValue(const QVariant& value, std::vector<unsigned char>& out) {
    if (value.isNull()) {
        encodeNull(out);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
        encodeInteger(value.toLongLong(), out);
        return;
    case QMetaType::Double:
        encodeReal(value.toDouble(), out);
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        encodeBlob(bytes.constData(), int(bytes.size()), out);
        return;
    }
    default: {
        const QByteArray text = value.typeId() == QMetaType::QDate
                                    ? value.toDate().toString(Qt::ISODate).toUtf8()
                                    : value.toString().toUtf8();
        encodeText(text.constData(), int(text.size()), out);
        return;
    }
    }
}

namespace {

// A date column's "YYYY-MM-DD", read without the general ISO parser: lists
// read a date on every row. Any other text gives an invalid date.
QDate storedDate(const Cell& cell) {
    // The length is tested first, so the fixed positions below are within the cell. "2024-02-05"
    // gives the parts 2024, 2 and 5; an impossible day such as 2024-02-30 passes the digit test
    // but makes an invalid QDate.
    if (cell.size != 10 || cell.data[4] != '-' || cell.data[7] != '-')
        return {};
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int part = 0; part < 3; ++part)
        for (int i = starts[part]; i < starts[part] + lengths[part]; ++i) {
            if (cell.data[i] < '0' || cell.data[i] > '9')
                return {};
            parts[part] = parts[part] * 10 + (cell.data[i] - '0');
        }
    return QDate(parts[0], parts[1], parts[2]);
}

} // namespace

// The column's type matters for integers and text only: Logical makes an integer a bool, and Date
// makes text a QDate. Text and blobs are copied, so the result outlives the row.
QVariant cellValue(const Cell& cell, FieldType type) {
    switch (cell.kind) {
    case Cell::Null:
        return {};
    case Cell::Integer:
        if (type == FieldType::Logical)
            return cell.integer != 0;
        return cell.integer;
    case Cell::Real:
        return cell.real;
    case Cell::Text: {
        if (type == FieldType::Date) {
            // Empty text in a date column reads as null, not as an empty string.
            if (cell.size == 0)
                return {};
            if (const QDate stored = storedDate(cell); stored.isValid())
                return stored;
            const QDate date =
                QDate::fromString(QString::fromLatin1(cell.data, qMin(cell.size, 10)), Qt::ISODate);
            // Only a text that is a date and nothing more becomes one. "2024-02-05T10:00" parses
            // by its first ten characters but is sixteen long, so it is returned whole as text and
            // nothing stored is hidden.
            if (date.isValid() && cell.size == 10)
                return date;
        }
        return QString::fromUtf8(cell.data, cell.size);
    }
    case Cell::Blob:
        return QByteArray(cell.data, cell.size);
    }
    return {};
}

QString displayValue(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    case QMetaType::QDate:
        return QLocale::system().toString(value.toDate(), QLocale::ShortFormat);
    // Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 shows as 0.3,
    // with the locale's decimal sign.
    case QMetaType::Double:
        return QLocale::system().toString(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// Gives the text of displayValue(cellValue()) but skips the QVariant for plain numbers and text.
// Logical, date, real and blob cells take the long way; a change to how displayValue shows numbers
// or strings has to be repeated here.
QString cellText(const Cell& cell, FieldType type) {
    switch (cell.kind) {
    case Cell::Null:
        return {};
    case Cell::Integer:
        if (type != FieldType::Logical)
            return QString::number(cell.integer);
        break;
    case Cell::Text:
        if (type != FieldType::Date)
            return QString::fromUtf8(cell.data, cell.size);
        break;
    default:
        break;
    }
    return displayValue(cellValue(cell, type));
}

namespace {

// The order of day, month and year in the locale's short date form ("dmy",
// "mdy", "ymd").
QString dateOrder() {
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    QString order;
    // Takes each letter at its first appearance and skips the rest: "dd.MM.yyyy" gives "dmy",
    // "M/d/yy" gives "mdy". Case matters, as a capital M is the month. A format lacking one of the
    // three falls back to "dmy".
    for (const QChar c : format) {
        const QChar part = c == 'd' ? 'd' : c == 'M' ? 'm' : c == 'y' ? 'y' : QChar();
        if (!part.isNull() && !order.contains(part))
            order += part;
    }
    return order.size() == 3 ? order : QString("dmy");
}

// A two-digit year in the hundred years that begin fifty years before this one.
int fullYear(int twoDigits) {
    const int base = QDate::currentDate().year() - 50;
    // In 2024 the base is 1974: 80 becomes 1980, while 30 first becomes 1930, lies before the base
    // and moves on to 2030.
    int year = base / 100 * 100 + twoDigits;
    if (year < base)
        year += 100;
    return year;
}

} // namespace

// Tries the locale's short form, then ISO, then a looser pattern read in the locale's order; the
// first valid date wins. Text that fits none of them gives an invalid date, so callers must test
// isValid().
QDate parseDate(const QString& text) {
    const QString typed = text.trimmed();
    QDate date = QLocale::system().toDate(typed, QLocale::ShortFormat);
    if (date.isValid())
        return date;
    date = QDate::fromString(typed, Qt::ISODate);
    if (date.isValid())
        return date;
    // The short form with one- or two-digit day and month and a two- or
    // four-digit year, any of . / - between them: "1.2.2024", "01.02.24".
    static const QRegularExpression parts(
        QStringLiteral("^(\\d{1,4})[./-](\\d{1,2})[./-](\\d{1,4})$"));
    const QRegularExpressionMatch match = parts.match(typed);
    if (!match.hasMatch())
        return {};
    const QString order = dateOrder();
    int day = 0, month = 0, year = 0;
    // With "dmy", "01.02.24" gives day 1, month 2 and year fullYear(24). A part with the wrong
    // number of digits becomes 0, which QDate rejects as a day, month or year, so "2024.2.1" in
    // that order is refused.
    for (int k = 0; k < 3; ++k) {
        const QString digits = match.captured(k + 1);
        const int value = digits.toInt();
        if (order[k] == 'd')
            day = digits.size() <= 2 ? value : 0;
        else if (order[k] == 'm')
            month = digits.size() <= 2 ? value : 0;
        else if (digits.size() == 2)
            year = fullYear(value);
        else
            year = digits.size() == 4 ? value : 0;
    }
    return QDate(year, month, day); // invalid when a part is out of range
}

void Dataset::Result::clear() {
    columns.clear();
    rows.clear();
    rowids = {};
    table.clear();
    leases.clear();
}

// Appends to result.columns and result.rows, so result should come in cleared: leftover columns
// would shift the indexes. With rowidFirst the statement must select the rowid as column 0, which
// is kept apart from the visible columns. On an error the rows read so far remain in result when
// the exception leaves.
void fetchResult(sqlite3_stmt* statement, Dataset::Result& result, bool rowidFirst) {
    // A kept statement whose tables changed is prepared again by its first
    // step: only then do its columns tell what the rows hold.
    int rc = sqlite3_step(statement);
    const int first = rowidFirst ? 1 : 0;
    const int count = sqlite3_column_count(statement);
    for (int c = first; c < count; ++c)
        result.columns.push_back({QString::fromUtf8(sqlite3_column_name(statement, c)),
                                  declaredFieldType(sqlite3_column_decltype(statement, c)),
                                  QString()});
    // Has to follow the loop above, since sourceTable writes each origin into its column, and
    // precede the row loop, which asks editable() whether to collect rowids.
    if (rowidFirst)
        result.table = sourceTable(statement, result);

    std::vector<unsigned char> encoded;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement)) {
        encoded.clear();
        encodeRow(statement, first, encoded);
        result.rows.insert(result.rows.size(), encoded);
        // One rowid per row, in the same order, read before the next step replaces the current
        // row.
        if (result.editable())
            result.rowids.push_back(sqlite3_column_int64(statement, 0));
    }
    if (rc != SQLITE_DONE)
        throwSqliteError(sqlite3_db_handle(statement));
    settleComputedTypes(result);
}

// Binds a value in the form the tables store: bool as 0 or 1, dates as ISO text, and both empty
// text and invalid dates as NULL. The index counts from 1, as SQLite's parameters do.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value) {
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDate date = value.toDate();
        // A variant can hold an invalid date without being null itself, so the test at the top
        // does not catch it.
        if (!date.isValid()) {
            sqlite3_bind_null(statement, index);
            return;
        }
        char iso[16];
        const int size =
            std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", date.year(), date.month(), date.day());
        // SQLITE_TRANSIENT makes SQLite take its own copy at once; the buffer is local and gone
        // before the statement is stepped. The blob and text below need it for the same reason.
        sqlite3_bind_text(statement, index, iso, size, SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        if (utf8.isEmpty()) {
            sqlite3_bind_null(statement, index);
            return;
        }
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}
