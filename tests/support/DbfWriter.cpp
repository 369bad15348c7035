/*
 * Builds a table in memory and puts it on disk in one go. addRecord encodes each row into a
 * growing buffer of fixed-width records; a memo's text goes to a second buffer and the row keeps
 * only its block number. write derives the header from the field list and record count, then
 * stores header and rows, and the memo buffer in a file of its own. It changes no member, so rows
 * can be added and the table written again. Widths come from lengthOf throughout, which keeps
 * descriptors, record length and row bytes in agreement.
 */
#include "DbfWriter.h"
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <stdexcept>

namespace {

const int MemoBlock = 512;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

int lengthOf(const DbfField& field) {
    switch (field.type) {
    case 'D':
        return 8;
    case 'L':
        return 1;
    case 'M':
        return 10;
    default:
        return field.length;
    }
}

} // namespace

// m_memo starts as one zeroed block, so the first memo lands in block 1 and block 0 stays free for
// the header.
DbfWriter::DbfWriter(const QList<DbfField>& fields, unsigned char languageDriver, DbfFormat format)
    : m_fields(fields), m_driver(languageDriver), m_format(format), m_memo(MemoBlock, '\0') {
    if (format != DbfFormat::DbaseIII && hasMemo())
        throw std::logic_error("memos are written for dBase III tables only");
}

bool DbfWriter::hasMemo() const {
    for (const DbfField& field : m_fields)
        if (field.type == 'M')
            return true;
    return false;
}

void DbfWriter::addRecord(const QList<QByteArray>& values, bool deleted) {
    // The flag byte leading each record is the 1 that recordLength starts from in write.
    m_records += deleted ? '*' : ' ';
    for (int i = 0; i < m_fields.size(); ++i) {
        const DbfField& field = m_fields[i];
        const int length = lengthOf(field);
        // A row shorter than the field list is filled up with blank fields; surplus values are
        // ignored.
        QByteArray value = i < values.size() ? values[i] : QByteArray();
        if (field.type == 'M') {
            if (value.isEmpty()) {
                value = QByteArray(length, ' ');
            } else {
                // Taken before the memo is appended, so it names the memo's first block: 512 / 512
                // = 1 for the first one.
                const qsizetype block = m_memo.size() / MemoBlock;
                QByteArray memo = value + "\x1A\x1A";
                // Rounds up to whole blocks: 600 bytes and the two end marks make 602, (602 + 511)
                // / 512 = 2, so 1024 bytes.
                memo.resize((memo.size() + MemoBlock - 1) / MemoBlock * MemoBlock, '\0');
                m_memo += memo;
                value = QByteArray::number(block).rightJustified(length, ' ');
            }
        } else if (field.type == 'N' || field.type == 'F') {
            // The last argument cuts a value that is too long, since one extra byte would shift
            // every field after it.
            value = value.rightJustified(length, ' ', true);
        } else if (QByteArray("IYBOT@+").contains(field.type)) {
            value = value.leftJustified(length, '\0', true);
        } else {
            value = value.leftJustified(length, ' ', true);
        }
        m_records += value;
    }
    ++m_count;
}

namespace {

// The descriptor of a field: 32 bytes (name of 11) in dBase III and Visual
// FoxPro, 48 (name of 32, length and decimals right after the type) in dBase 7.
QByteArray descriptorOf(const DbfField& field, DbfFormat format) {
    if (format == DbfFormat::Dbase7) {
        QByteArray descriptor(48, '\0');
        // As many bytes are replaced as are inserted, so the descriptor stays 48 long, and the
        // limit of 31 leaves a zero after the name.
        descriptor.replace(0, qMin<qsizetype>(field.name.size(), 31), field.name.left(31));
        descriptor[32] = field.type;
        descriptor[33] = char(lengthOf(field));
        descriptor[34] = char(field.decimals);
        descriptor[37] = char(field.indexed ? 1 : 0);
        return descriptor;
    }
    QByteArray descriptor(32, '\0');
    descriptor.replace(0, qMin<qsizetype>(field.name.size(), 10), field.name.left(10));
    descriptor[11] = field.type;
    descriptor[16] = char(lengthOf(field));
    descriptor[17] = char(field.decimals);
    return descriptor;
}

} // namespace

void DbfWriter::write(const QString& path) const {
    int recordLength = 1;
    for (const DbfField& field : m_fields)
        recordLength += lengthOf(field);
    // dBase 7 puts the language driver's name and four reserved bytes before
    // the descriptors; Visual FoxPro puts the 263-byte backlink after them.
    const int first = m_format == DbfFormat::Dbase7 ? 68 : 32;
    const int stride = m_format == DbfFormat::Dbase7 ? 48 : 32;
    const int after = m_format == DbfFormat::VisualFoxPro ? 263 : 0;
    // The 1 is the 0x0D closing the descriptors. Two fields give 32 + 64 + 1 = 97 in dBase III, 68
    // + 96 + 1 = 165 in dBase 7 and 97 + 263 = 360 in Visual FoxPro.
    const int headerLength = first + stride * int(m_fields.size()) + 1 + after;
    QByteArray header(first, '\0');
    switch (m_format) {
    case DbfFormat::DbaseIII:
        header[0] = char(hasMemo() ? 0x83 : 0x03);
        break;
    case DbfFormat::Dbase7:
        header[0] = 0x04;
        break;
    case DbfFormat::VisualFoxPro:
        header[0] = 0x30;
        break;
    }
    header[1] = 124; // last update 2024-01-10
    header[2] = 1;
    header[3] = 10;
    qToLittleEndian<quint32>(quint32(m_count), header.data() + 4);
    qToLittleEndian<quint16>(quint16(headerLength), header.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), header.data() + 10);
    header[29] = char(m_driver);
    for (const DbfField& field : m_fields)
        header += descriptorOf(field, m_format);
    header += '\x0D';
    header += QByteArray(after, '\0');
    writeFile(path, header + m_records + '\x1A');
    if (hasMemo()) {
        QByteArray memo = m_memo;
        // The header block begins with the number of the next free block: after one memo of two
        // blocks, 1536 / 512 = 3.
        qToLittleEndian<quint32>(quint32(memo.size() / MemoBlock), memo.data());
        writeFile(QFileInfo(path).path() + '/' + QFileInfo(path).completeBaseName() + ".dbt", memo);
    }
}
