#include "data/foreign/ParadoxFile.h"
#include "data/foreign/CodePage.h"
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <optional>
extern "C" {
#include <paradox.h>
}

namespace {

// Days of pxlib's dates count from 1 January of the year 1.
const qint64 JulianDayOfYearOne = 1721425;
const qint64 MillisecondsPerDay = 86400000;
// The end of 9999-12-31: a timestamp beyond it is no time (nor a whole number).
const double LastTimestamp = 3652059.0 * MillisecondsPerDay;

// pxlib hands back the pointer given to PX_new3, which is the ParadoxFile being opened or read.
// Warnings are dropped, so they cannot take the place of an error's message.
void reportPxError(pxdoc_t*, int type, const char* message, void* data) {
    if (type != PX_Warning)
        static_cast<ParadoxFile*>(data)->pxError(message);
}

// The types have to agree with what readValue() delivers: times and timestamps are turned into
// formatted text there, hence Text.
FieldType columnType(int type) {
    switch (type) {
    case pxfAlpha:
    case pxfTime:
    case pxfTimestamp:
        return FieldType::Text;
    case pxfDate:
        return FieldType::Date;
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
        return FieldType::Integer;
    case pxfLogical:
        return FieldType::Logical;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
        return FieldType::Memo;
    default:
        return FieldType::Unknown; // money, fractional numbers, binary data
    }
}

QString timeText(qint64 milliseconds) {
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(milliseconds % MillisecondsPerDay));
    return timeOfDayText(time);
}

// Field kinds of Paradox tables, with their sizes where fixed.
bool validField(int type, int length) {
    switch (type) {
    case pxfAlpha:
        return length >= 1 && length <= 255;
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc:
        return length == 4;
    case pxfShort:
        return length == 2;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp:
        return length == 8;
    case pxfLogical:
        return length == 1;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
        return length >= 10 && length <= 250;
    case pxfBCD: // the number of decimals
        return length <= 32;
    case pxfBytes:
        return length >= 1 && length <= 255;
    default:
        return false;
    }
}

// A BCD field is 17 bytes whatever its descriptor's size byte says.
const int BcdSize = 17;

// A 4-byte number as Paradox stores it: big-endian with the top bit flipped;
// all zero when blank.
std::optional<qint64> storedLong(const char* at) {
    const quint32 stored = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(at));
    if (stored == 0)
        return std::nullopt;
    return qint32(stored ^ 0x80000000u);
}

// A BCD number: the top bit of the first byte is set for positive numbers,
// 32 digits follow in its nibbles 2 to 33, the last `decimals` of them after
// the point; a negative number has every digit's bits flipped. All zero is
// blank, as is a digit that is none.
std::optional<double> storedBcd(const char* at, int decimals) {
    const auto* bytes = reinterpret_cast<const uchar*>(at);
    if (std::all_of(bytes, bytes + BcdSize, [](uchar b) { return b == 0; }))
        return std::nullopt;
    const bool negative = (bytes[0] & 0x80) == 0;
    QByteArray text = negative ? "-" : "";
    for (int nibble = 2; nibble < 2 * BcdSize; ++nibble) {
        int digit = nibble % 2 ? bytes[nibble / 2] & 0x0F : bytes[nibble / 2] >> 4;
        if (negative)
            digit ^= 0x0F;
        if (digit > 9)
            return std::nullopt;
        if (nibble == 2 * BcdSize - decimals)
            text += '.';
        text += char('0' + digit);
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

ParadoxFile::PxDocument::~PxDocument() {
    if (open)
        PX_close(doc);
    if (doc)
        PX_delete(doc);
}

ParadoxFile::ParadoxFile(const QString& file) : m_file(file), m_data(readWholeFile(file)) {
    checkStructure();
    openWithPxlib();
    // Only the checks need the loaded bytes; pxlib reads the file itself.
    m_data = QByteArray();
}

ParadoxFile::~ParadoxFile() = default;

void ParadoxFile::damaged(const QString& what) const {
    throwDamaged(m_file, what);
}

void ParadoxFile::pxError(const char* message) {
    // Keeps the first message when pxlib reports several.
    if (m_pxError.isEmpty())
        m_pxError = QString::fromLocal8Bit(message);
}

// The header as the format lays it out: record size, header size, file
// type, block size in KiB, record count, block counts, the first data
// block, the field count, the version; field types and sizes after the
// header's first 0x58 bytes (0x78 from version 4 on).
void ParadoxFile::checkStructure() {
    const auto* bytes = reinterpret_cast<const uchar*>(m_data.constData());
    const qint64 size = m_data.size();
    if (size < 0x78)
        damaged("файл короче заголовка таблицы Paradox");
    const int recordSize = qFromLittleEndian<quint16>(bytes);
    const qint64 headerSize = qFromLittleEndian<quint16>(bytes + 2);
    const int fileType = bytes[4];
    const int blockKiB = bytes[5];
    const int fieldCount = qFromLittleEndian<quint16>(bytes + 0x21);
    const int version = bytes[0x39];
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        damaged("это не таблица Paradox (тип файла " + QString::number(fileType) + ")");
    if (version < 3 || version > 12)
        damaged("неизвестная версия Paradox " + QString::number(version));
    // pxlib decrypts the blocks of an encrypted table and then follows their
    // links without end; we do not read such tables.
    quint32 encryption = qFromLittleEndian<quint32>(bytes + 0x25);
    if (encryption == 0xFF00FF00u) // the key stands in the header's second part
        encryption = version >= 5 ? qFromLittleEndian<quint32>(bytes + 0x5C) : 0;
    if (encryption != 0)
        damaged("таблица зашифрована");
    if (blockKiB < 1 || blockKiB > 32)
        damaged("повреждён размер блока");
    const qint64 fieldsAt = version >= 5 ? 0x78 : 0x58;
    if (headerSize < fieldsAt || headerSize > size)
        damaged(QString("длина заголовка %1 не соответствует файлу").arg(headerSize));
    if (fieldCount < 1 || fieldCount > 255 || fieldsAt + 2 * fieldCount > headerSize)
        damaged("повреждено число полей");
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const int type = bytes[fieldsAt + 2 * i];
        const int length = bytes[fieldsAt + 2 * i + 1];
        if (!validField(type, length))
            damaged(QString("у поля %1 повреждён тип или размер").arg(i + 1));
        if (type == pxfBCD)
            m_fields.push_back({type, offset, BcdSize, length});
        else
            m_fields.push_back({type, offset, length});
        offset += m_fields.back().length;
    }
    if (offset != recordSize)
        damaged(QString("поля не умещаются в размер записи %1").arg(recordSize));
    m_codePage =
        version >= 5 ? CodePage::fromNumber(qFromLittleEndian<quint16>(bytes + 0x6A)) : QString();
    checkBlocks(headerSize, qint64(blockKiB) * 1024, recordSize);
}

// Walks the whole chain of data blocks from the first, as pxlib does on
// opening without any check: every block inside the file, none twice, and
// as many records in them as the header counts.
void ParadoxFile::checkBlocks(qint64 headerSize, qint64 blockSize, int recordSize) {
    const auto* bytes = reinterpret_cast<const uchar*>(m_data.constData());
    const qint64 records = qFromLittleEndian<quint32>(bytes + 6);
    const qint64 fileBlocks = qFromLittleEndian<quint16>(bytes + 0x0C);
    int block = qFromLittleEndian<quint16>(bytes + 0x0E);
    if (headerSize + fileBlocks * blockSize > m_data.size())
        damaged("файл кончается раньше последнего блока данных");
    const qint64 perBlock = (blockSize - 6) / recordSize;
    qint64 counted = 0;
    QSet<int> seen;
    while (block != 0) {
        if (block > fileBlocks || seen.contains(block))
            damaged(QString("цепочка блоков данных повреждена на блоке %1").arg(block));
        seen.insert(block);
        const uchar* at = bytes + headerSize + qint64(block - 1) * blockSize;
        const qint64 used = qint16(qFromLittleEndian<quint16>(at + 4));
        const qint64 inBlock = used < 0 ? 0 : used / recordSize + 1;
        if (inBlock > perBlock)
            damaged(QString("в блоке данных %1 больше записей, чем в нём умещается").arg(block));
        counted += inBlock;
        block = qFromLittleEndian<quint16>(at);
    }
    if (counted != records)
        damaged(QString("число записей %1 не совпадает с блоками данных").arg(records));
    m_records = int(records);
}

void ParadoxFile::openWithPxlib() {
    m_px.doc = PX_new3(reportPxError, nullptr, nullptr, nullptr, this);
    if (!m_px.doc)
        damaged("недостаточно памяти");
    if (PX_open_file(m_px.doc, QFile::encodeName(m_file).constData()) < 0)
        damaged("это не таблица Paradox" +
                (m_pxError.isEmpty() ? QString() : " (" + m_pxError + ")"));
    m_px.open = true;
    if (PX_get_num_records(m_px.doc) != m_records ||
        PX_get_num_fields(m_px.doc) != int(m_fields.size()))
        damaged("повреждён заголовок");
    pxfield_t* fields = PX_get_fields(m_px.doc);
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_columns.push_back({QByteArray(fields[i].px_fname ? fields[i].px_fname : ""),
                             columnType(m_fields[i].type)});
    m_record.resize(PX_get_recordsize(m_px.doc));
    for (const Field& field : m_fields) {
        if (field.type != pxfMemoBLOb && field.type != pxfFmtMemoBLOb)
            continue;
        const QString memo = findBeside(m_file, "mb");
        if (!memo.isEmpty())
            m_memo = std::make_unique<ParadoxMemo>(memo);
        break;
    }
}

void ParadoxFile::read(int index, std::vector<RawValue>& values) {
    if (!PX_get_record(m_px.doc, index, m_record.data()))
        damaged(QString("запись %1 не читается").arg(index + 1) +
                (m_pxError.isEmpty() ? QString() : " (" + m_pxError + ")"));
    values.resize(m_fields.size());
    for (size_t i = 0; i < m_fields.size(); ++i)
        readValue(i, m_record.data() + m_fields[i].offset, values[i]);
}

QByteArray ParadoxFile::readMemo(size_t column, const char* at) const {
    const int length = m_fields[column].length;
    const qint64 size = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(at) + length - 6);
    QByteArray memo;
    if (size <= length - 10)
        memo = QByteArray(at, int(size));
    else if (m_memo)
        memo = m_memo->read(at, length);
    else
        damaged("не найден файл мемо-полей " + QFileInfo(m_file).completeBaseName() + ".MB поля " +
                QString::fromLatin1(m_columns[column].name));
    while (memo.endsWith('\0'))
        memo.chop(1);
    return memo;
}

void ParadoxFile::readValue(size_t column, char* at, RawValue& value) {
    const Field& field = m_fields[column];
    value.setNull();
    switch (field.type) {
    case pxfAlpha: {
        char* text = nullptr;
        if (PX_get_data_alpha(m_px.doc, at, field.length, &text) > 0 && text) {
            value.setBytes(QByteArray(text));
            m_px.doc->free(m_px.doc, text);
        }
        return;
    }
    case pxfDate:
        if (const auto days = storedLong(at))
            value.setDate(QDate::fromJulianDay(*days + JulianDayOfYearOne));
        return;
    case pxfShort: {
        short number = 0;
        if (PX_get_data_short(m_px.doc, at, 2, &number) > 0)
            value.setInteger(number);
        return;
    }
    case pxfLong:
    case pxfAutoInc:
        if (const auto number = storedLong(at))
            value.setInteger(*number);
        return;
    case pxfCurrency:
    case pxfNumber: {
        double number = 0;
        if (PX_get_data_double(m_px.doc, at, 8, &number) > 0)
            value.setReal(number);
        return;
    }
    case pxfLogical: {
        char logical = 0;
        if (PX_get_data_byte(m_px.doc, at, 1, &logical) > 0)
            value.setLogical(logical != 0);
        return;
    }
    case pxfTime:
        if (const auto milliseconds = storedLong(at); milliseconds && *milliseconds >= 0)
            value.setText(timeText(*milliseconds));
        return;
    case pxfTimestamp: {
        double milliseconds = 0;
        if (PX_get_data_double(m_px.doc, at, 8, &milliseconds) > 0 && milliseconds > 0 &&
            milliseconds < LastTimestamp) {
            const qint64 total = qint64(milliseconds);
            const QDate date =
                QDate::fromJulianDay(total / MillisecondsPerDay + JulianDayOfYearOne);
            value.setText(QLocale::system().toString(date, QLocale::ShortFormat) + ' ' +
                          timeText(total));
        }
        return;
    }
    case pxfBCD:
        if (const auto number = storedBcd(at, field.decimals))
            value.setReal(*number);
        return;
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
        value.setBytes(readMemo(column, at));
        return;
    default:
        return; // binary data
    }
}
