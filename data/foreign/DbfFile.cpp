/*
 * Loads a whole dBase or FoxPro table and checks its structure once, so that a record can later be
 * picked out by its offset alone. The constructor first reads the header, which settles the
 * version, the field list and the offsets of the records kept; opening the memo file depends on
 * these and comes second. The version byte decides where descriptors keep their parts, the byte
 * order of integers and the memo layout. Reading a record walks the fields in step with the
 * columns and leaves texts undecoded.
 */
#include "data/foreign/DbfFile.h"
#include "data/foreign/CodePage.h"
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>
#include <cstring>

namespace {

// Blanks and zero bytes both count as padding; a field of nothing else comes out empty, which
// RawValue::setBytes turns into Null.
QByteArray trimmedRight(const char* at, int length) {
    while (length > 0 && (at[length - 1] == ' ' || at[length - 1] == '\0'))
        --length;
    return QByteArray(at, length);
}

QByteArray trimmed(const char* at, int length) {
    int begin = 0;
    while (begin < length && (at[begin] == ' ' || at[begin] == '\0'))
        ++begin;
    return trimmedRight(at + begin, length - begin);
}

// dBase 7 stores numbers big-endian with the sign bit inverted, so that they sort as bytes.
qint64 dbase7Integer(const uchar* at) {
    // The bytes 80 00 00 05 come out as 5, and 7F FF FF FF as -1.
    return qint32(qFromBigEndian<quint32>(at) ^ 0x80000000u);
}

double dbase7Double(const uchar* at) {
    quint64 bits = qFromBigEndian<quint64>(at);
    // A set top bit marks a non-negative number, where just that bit was flipped: BF F0 and six
    // zero bytes give back 3F F0 ..., which is 1.0. Negative numbers have all their bits inverted,
    // so that larger magnitudes sort lower.
    bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A day number of zero or less gives an empty text, which RawValue::setText makes Null. The
// milliseconds are clamped to one day, up to 23:59:59.999, because a QTime beyond it would be
// invalid.
QString dateTimeText(qint64 julianDay, qint64 milliseconds) {
    if (julianDay <= 0)
        return {};
    const QDate date = QDate::fromJulianDay(julianDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(
        int(qBound<qint64>(qint64(0), milliseconds, qint64(86399999))));
    const QLocale locale = QLocale::system();
    return locale.toString(date, QLocale::ShortFormat) + ' ' + timeOfDayText(time);
}

// The type has to suit what readValue yields for the same letter: 'T' and '@' are Text because
// date and time come out as a ready string. 'F' falls to the default even without decimals, as its
// values are read as doubles.
FieldType columnType(char type, int decimals) {
    switch (type) {
    case 'C':
    case 'V':
    case 'T':
    case '@':
        return FieldType::Text;
    case 'N':
        return decimals == 0 ? FieldType::Integer : FieldType::Unknown;
    case 'I':
    case '+':
        return FieldType::Integer;
    case 'D':
        return FieldType::Date;
    case 'L':
        return FieldType::Logical;
    case 'M':
        return FieldType::Memo;
    default:
        return FieldType::Unknown; // fractional numbers, binary data
    }
}

} // namespace

DbfFile::DbfFile(const QString& file) : m_file(file), m_data(readWholeFile(file)) {
    readHeader();
    openMemo();
}

void DbfFile::damaged(const QString& what) const {
    throwDamaged(m_file, what);
}

void DbfFile::readHeader() {
    const auto* bytes = reinterpret_cast<const uchar*>(m_data.constData());
    const qint64 size = m_data.size();
    if (size < 32)
        damaged("файл короче заголовка таблицы dBase");
    m_version = bytes[0];
    qint64 count = 0;
    if (m_version == 0x02) { // dBase II: fixed header of 521 bytes
        count = qFromLittleEndian<quint16>(bytes + 1);
        m_recordLength = qFromLittleEndian<quint16>(bytes + 6);
        m_headerLength = 521;
        if (size < m_headerLength)
            damaged("файл короче заголовка таблицы dBase II");
        readFields(8, 16, 11, 8 + 32 * 16);
    } else {
        const bool known = (m_version & 0x07) == 3 || dbase7() || visualFoxPro() ||
                           m_version == 0xF5 || m_version == 0xFB;
        if (!known)
            damaged(
                QString("это не таблица dBase (байт версии %1)").arg(m_version, 2, 16, QChar('0')));
        count = qFromLittleEndian<quint32>(bytes + 4);
        m_headerLength = qFromLittleEndian<quint16>(bytes + 8);
        m_recordLength = qFromLittleEndian<quint16>(bytes + 10);
        m_codePage = CodePage::fromLanguageDriver(bytes[29]);
        if (m_headerLength > size)
            damaged(QString("длина заголовка %1 выходит за конец файла").arg(m_headerLength));
        if (dbase7())
            readFields(68, 48, 32, int(m_headerLength));
        else
            readFields(32, 32, 11, int(m_headerLength));
    }
    if (m_fields.empty())
        damaged("в таблице нет полей");
    // Offsets only grow, so if the last field fits, all do. The 1 is the deletion mark: fields of
    // 10 and 5 bytes need a record of at least 16.
    const Field& last = m_fields.back();
    if (m_recordLength < 1 || last.offset + last.length + 1 > m_recordLength)
        damaged(QString("поля не умещаются в длину записи %1").arg(m_recordLength));
    // In 64 bits a 32-bit count times a 16-bit length cannot overflow. This must come before the
    // reserve and the loop, which rely on every record lying inside the file.
    if (m_headerLength + count * m_recordLength > size)
        damaged(QString("число записей %1 выходит за конец файла").arg(count));
    m_records.reserve(size_t(count));
    for (qint64 r = 0; r < count; ++r) {
        const qint64 offset = m_headerLength + r * m_recordLength;
        if (m_data[offset] != '*')
            m_records.push_back(offset);
    }
}

// Field descriptors from `first`, `stride` bytes each, up to the 0x0D mark
// or the end of the header.
void DbfFile::readFields(int first, int stride, int nameLength, int end) {
    const auto* bytes = reinterpret_cast<const uchar*>(m_data.constData());
    // dBase 7 keeps the length and the decimals right after the type; dBase
    // III to 5 and FoxPro leave four bytes before them (a field's address in
    // memory), dBase II two between them.
    const int typeAt = nameLength;
    // Type, length and decimals lie at 11, 16 and 17 in dBase III, and at 32, 33 and 34 in dBase
    // 7.
    const int lengthAt = m_version == 0x02 ? 12 : dbase7() ? nameLength + 1 : nameLength + 5;
    const int decimalsAt = m_version == 0x02 ? 15 : lengthAt + 1;
    int offset = 0;
    int position = first;
    for (; position + stride <= end && bytes[position] != 0x0D; position += stride) {
        const uchar* descriptor = bytes + position;
        const char type = char(descriptor[typeAt]);
        int length = descriptor[lengthAt];
        const int decimals = descriptor[decimalsAt];
        // The decimals byte serves as the high byte of the length here: 44 with 1 gives 44 + 256 =
        // 300.
        if (type == 'C' && !dbase7() && m_version != 0x02)
            length += decimals * 256; // long character fields of FoxPro and Clipper
        if (length == 0)
            damaged(QString("у поля %1 нулевая длина").arg(m_fields.size() + 1));
        // A field without a column still takes up room in the record, so it is listed and moves
        // the offset before the skip below. DbfFile::read skips the same type '0', which keeps
        // values and columns paired.
        m_fields.push_back({type, offset, length, type == 'C' ? 0 : decimals});
        offset += length;
        if (type == '0')
            continue; // Visual FoxPro's null flags: not a column of the user's
        const char* name = reinterpret_cast<const char*>(descriptor);
        m_columns.push_back(
            {QByteArray(name, int(qstrnlen(name, uint(nameLength)))), columnType(type, decimals)});
    }
    if (position + stride > end && position < end && bytes[position] != 0x0D)
        damaged("описания полей выходят за конец заголовка");
}

void DbfFile::openMemo() {
    bool memos = false;
    for (const Field& field : m_fields)
        memos = memos || field.type == 'M';
    if (!memos)
        return;
    // The suffix usual for the table's kind is tried first, then the other one. The layout follows
    // the suffix found, so a dBase table with only a .fpt beside it is read as FoxPro.
    const bool fox = visualFoxPro() || m_version == 0xF5 || m_version == 0xFB;
    QString memo = findBeside(m_file, fox ? "fpt" : "dbt");
    bool foxLayout = fox;
    if (memo.isEmpty()) {
        memo = findBeside(m_file, fox ? "dbt" : "fpt");
        foxLayout = !fox;
    }
    // Failing here, on opening, lets readValue use m_memo for an 'M' field without asking whether
    // it is set.
    if (memo.isEmpty())
        damaged("не найден файл мемо-полей " + QFileInfo(m_file).completeBaseName() +
                (fox ? ".fpt" : ".dbt"));
    const DbfMemo::Layout layout = foxLayout           ? DbfMemo::FoxPro
                                   : m_version == 0x83 ? DbfMemo::DbaseIII
                                                       : DbfMemo::DbaseIV;
    m_memo = std::make_unique<DbfMemo>(memo, layout);
}

// The index is not checked, so it must lie within 0..recordCount()-1. The vector may be reused
// between records, since readValue sets the kind of each value anew.
void DbfFile::read(int index, std::vector<RawValue>& values) {
    const char* record = m_data.constData() + m_records[size_t(index)] + 1;
    values.resize(m_columns.size());
    size_t column = 0;
    for (const Field& field : m_fields) {
        if (field.type == '0')
            continue;
        readValue(field, record + field.offset, values[column++]);
    }
}

// Each case either sets a value and returns or breaks out to the setNull at the end. The length
// tests on binary types keep the reads of 4 or 8 bytes inside the field.
void DbfFile::readValue(const Field& field, const char* at, RawValue& value) const {
    const auto* bytes = reinterpret_cast<const uchar*>(at);
    switch (field.type) {
    case 'C':
    case 'V':
        value.setBytes(trimmedRight(at, field.length));
        return;
    case 'N':
    case 'F': {
        QByteArray text = trimmed(at, field.length);
        bool ok = false;
        // Whole numbers go through qint64, which keeps digits a double would lose above 2^53. Text
        // that fails here, such as "12,5", goes on to the double below and gives 12.5.
        if (field.decimals == 0 && field.type == 'N') {
            const qint64 number = text.toLongLong(&ok);
            if (ok) {
                value.setInteger(number);
                return;
            }
        }
        const double number = text.replace(',', '.').toDouble(&ok);
        if (ok)
            value.setReal(number);
        else
            value.setNull(); // blank, or stars for a number that did not fit
        return;
    }
    case 'D':
        // A blank or impossible date parses as an invalid QDate, which setDate makes Null.
        value.setDate(QDate::fromString(QString::fromLatin1(at, field.length), "yyyyMMdd"));
        return;
    case 'L':
        switch (at[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            value.setLogical(true);
            return;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            value.setLogical(false);
            return;
        default:
            value.setNull();
            return;
        }
    case 'I':
    case '+':
        if (field.length != 4)
            break;
        value.setInteger(dbase7() ? dbase7Integer(bytes) : qFromLittleEndian<qint32>(bytes));
        return;
    case 'O':
        if (field.length != 8)
            break;
        value.setReal(dbase7Double(bytes));
        return;
    case 'Y':
        if (field.length != 8)
            break;
        // The integer counts ten-thousandths: 123456 is 12.3456.
        value.setReal(double(qFromLittleEndian<qint64>(bytes)) / 10000);
        return;
    case 'T':
        if (field.length != 8)
            break;
        value.setText(
            dateTimeText(qFromLittleEndian<qint32>(bytes), qFromLittleEndian<qint32>(bytes + 4)));
        return;
    case '@':
        if (field.length != 8)
            break;
        value.setText(
            dateTimeText(qFromBigEndian<qint32>(bytes), qFromBigEndian<qint32>(bytes + 4)));
        return;
    case 'B':
        if (visualFoxPro()) {
            if (field.length != 8)
                break;
            value.setReal(qFromLittleEndian<double>(bytes));
            return;
        }
        break; // a binary memo of dBase
    case 'M': {
        qint64 block = 0;
        if (field.length == 4) {
            block = qFromLittleEndian<quint32>(bytes);
        } else {
            bool ok = false;
            const QByteArray digits = trimmed(at, field.length);
            // A blank field means no memo, the same as block 0. Neither may reach DbfMemo::read,
            // which reports block 0 as lying outside the file.
            block = digits.isEmpty() ? 0 : digits.toLongLong(&ok);
            if (!digits.isEmpty() && !ok)
                damaged("в мемо-поле нет номера блока");
        }
        value.setBytes(block == 0 ? QByteArray() : m_memo->read(block));
        return;
    }
    default:
        break;
    }
    value.setNull(); // binary data, and kinds of fields this program does not show
}
