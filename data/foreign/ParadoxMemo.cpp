/*
 * Finds a single memo in the memory copy of a Paradox memo file. The constructor refuses a file
 * under 4096 bytes or with a nonzero first byte; read() then decodes the pointer ending a record's
 * field and takes the memo from the record, a block of its own or a block of small memos.
 * Contradictions end in damaged(), which never returns.
 */
#include "data/foreign/ParadoxMemo.h"
#include "data/foreign/ForeignFile.h"
#include <QtEndian>

ParadoxMemo::ParadoxMemo(const QString& file) : m_file(file), m_data(readWholeFile(file)) {
    if (m_data.size() < 4096 || m_data[0] != 0)
        damaged("not a Paradox memo file");
}

void ParadoxMemo::damaged(const QString& what) const {
    throwDamaged(m_file, what);
}

QByteArray ParadoxMemo::read(const char* field, int length) const {
    const int leader = length - 10;
    const auto* pointer = reinterpret_cast<const uchar*>(field + leader);
    const quint32 offset = qFromLittleEndian<quint32>(pointer);
    const qint64 size = qFromLittleEndian<quint32>(pointer + 4);
    if (size == 0)
        return {};
    if (size <= leader) // the whole memo stands in the record
        return QByteArray(field, int(size));

    // Offset 0x00002005 means block 0x2000 and index 5. Block 0 is refused because the file's
    // header stands there.
    const qint64 block = offset & 0xFFFFFF00u;
    const int index = int(offset & 0xFF);
    const qint64 fileSize = m_data.size();
    if (block == 0 || block + 4096 > fileSize)
        damaged(QString("memo block at %1 lies outside the memo file").arg(block));
    const auto* at = reinterpret_cast<const uchar*>(m_data.constData()) + block;
    if (index == 0xFF) {
        if (at[0] != 2)
            damaged(QString("memo block at %1 is not a memo block").arg(block));
        const qint64 stored = qFromLittleEndian<quint32>(at + 3);
        if (stored != size || block + 9 + size > fileSize)
            damaged(QString("memo at %1 runs past its block").arg(block));
        return m_data.mid(block + 9, size);
    }
    if (at[0] != 3 || index >= 64)
        damaged(QString("memo block at %1 is not a block of small memos").arg(block));
    const uchar* entry = at + 12 + index * 5;
    const qint64 start = block + qint64(entry[0]) * 16;
    const qint64 units = entry[1];
    // A 35-byte memo has 3 units and remainder 3: (3 - 1) * 16 + 3 = 35. Remainder 0 means the
    // last unit is full.
    const qint64 stored = entry[4] == 0 ? units * 16 : (units - 1) * 16 + entry[4];
    if (stored != size || entry[0] == 0 || start + size > block + 4096)
        damaged(QString("memo %1 of the block at %2 does not fit it").arg(index).arg(block));
    return m_data.mid(start, size);
}
