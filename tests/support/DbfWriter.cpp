/*
 * Builds a dBase table and its memo file in memory, then puts both on disk in one go. Each added
 * record is laid out at once as fixed-width bytes, with its memo text appended to a separate block
 * buffer. Records, header and field descriptors all take their widths from lengthOf, which keeps
 * them in agreement. Writing changes no member, so more records may be added afterwards and the
 * table written again.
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

// The memo buffer starts with one zeroed block, so the first memo gets block number 1.
DbfWriter::DbfWriter(const QList<DbfField>& fields, unsigned char languageDriver)
    : m_fields(fields), m_driver(languageDriver), m_memo(MemoBlock, '\0') {}

bool DbfWriter::hasMemo() const {
    for (const DbfField& field : m_fields)
        if (field.type == 'M')
            return true;
    return false;
}

// Values go by position: fields past the end of the list are stored blank, and surplus values are
// ignored.
void DbfWriter::addRecord(const QList<QByteArray>& values, bool deleted) {
    m_records += deleted ? '*' : ' ';
    for (int i = 0; i < m_fields.size(); ++i) {
        const DbfField& field = m_fields[i];
        const int length = lengthOf(field);
        QByteArray value = i < values.size() ? values[i] : QByteArray();
        if (field.type == 'M') {
            if (value.isEmpty()) {
                value = QByteArray(length, ' ');
            } else {
                const qsizetype block = m_memo.size() / MemoBlock;
                QByteArray memo = value + "\x1A\x1A";
                // Rounds up to whole blocks: 600 bytes of text and two end marks make 602, which
                // becomes 1024, while 510 and two fill exactly one block.
                memo.resize((memo.size() + MemoBlock - 1) / MemoBlock * MemoBlock, '\0');
                m_memo += memo;
                value = QByteArray::number(block).rightJustified(length, ' ');
            }
        } else if (field.type == 'N') {
            // The last argument cuts a value that is too long, as one extra byte would shift the
            // records after it.
            value = value.rightJustified(length, ' ', true);
        } else {
            value = value.leftJustified(length, ' ', true);
        }
        m_records += value;
    }
    ++m_count;
}

void DbfWriter::write(const QString& path) const {
    // Starts at 1 for the deletion mark that addRecord puts before the fields.
    int recordLength = 1;
    for (const DbfField& field : m_fields)
        recordLength += lengthOf(field);
    const int headerLength = 32 + 32 * int(m_fields.size()) + 1;
    QByteArray header(32, '\0');
    header[0] = char(hasMemo() ? 0x83 : 0x03);
    header[1] = 124; // last update 2024-01-10
    header[2] = 1;
    header[3] = 10;
    qToLittleEndian<quint32>(quint32(m_count), header.data() + 4);
    qToLittleEndian<quint16>(quint16(headerLength), header.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), header.data() + 10);
    header[29] = char(m_driver);
    for (const DbfField& field : m_fields) {
        QByteArray descriptor(32, '\0');
        // At most 10 bytes of the name are used, so byte 10 stays zero and ends it.
        descriptor.replace(0, qMin<qsizetype>(field.name.size(), 10), field.name.left(10));
        descriptor[11] = field.type;
        descriptor[16] = char(lengthOf(field));
        descriptor[17] = char(field.decimals);
        header += descriptor;
    }
    header += '\x0D';
    writeFile(path, header + m_records + '\x1A');
    if (hasMemo()) {
        QByteArray memo = m_memo;
        // Block 0 begins with the number of the next free block, 2 after a single short memo. It
        // is set in a copy because write is const.
        qToLittleEndian<quint32>(quint32(memo.size() / MemoBlock), memo.data());
        writeFile(QFileInfo(path).path() + '/' + QFileInfo(path).completeBaseName() + ".dbt", memo);
    }
}
