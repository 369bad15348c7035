/*
 * Turns the ten pointer bytes of a record's memo field into the memo itself. The constructor
 * refuses a file under 4096 bytes or with a nonzero first byte. After that, read takes the memo
 * from the record when it fits there, else from a block of its own or a block of small memos.
 * Offsets and lengths are checked against the file held in memory before bytes are copied from it,
 * and a mismatch ends in damaged(), which does not return.
 */
#include "data/foreign/ParadoxMemo.h"
#include "data/foreign/ForeignFile.h"
#include <QtEndian>

ParadoxMemo::ParadoxMemo(const QString& file) : m_file(file), m_data(readWholeFile(file)) {
    if (m_data.size() < 4096 || m_data[0] != 0)
        damaged("это не файл мемо-полей Paradox");
}

void ParadoxMemo::damaged(const QString& what) const {
    throwDamaged(m_file, what);
}

QByteArray ParadoxMemo::read(const char* field, int length) const {
    // The length must be at least 10, or the pointer would lie before the field.
    const int leader = length - 10;
    const auto* pointer = reinterpret_cast<const uchar*>(field + leader);
    const quint32 offset = qFromLittleEndian<quint32>(pointer);
    const qint64 size = qFromLittleEndian<quint32>(pointer + 4);
    if (size == 0)
        return {};
    if (size <= leader) // the whole memo stands in the record
        return QByteArray(field, int(size));

    // An offset of 0x10FF gives block 4096 and index 255. Block 0 is refused, and 4096 bytes must
    // follow the block's start, which keeps the type byte and the entry table inside the file.
    const qint64 block = offset & 0xFFFFFF00u;
    const int index = int(offset & 0xFF);
    const qint64 fileSize = m_data.size();
    if (block == 0 || block + 4096 > fileSize)
        damaged(QString("блок мемо-поля по смещению %1 лежит за пределами файла мемо-полей")
                    .arg(block));
    const auto* at = reinterpret_cast<const uchar*>(m_data.constData()) + block;
    if (index == 0xFF) {
        if (at[0] != 2)
            damaged(QString("по смещению %1 нет блока мемо-полей").arg(block));
        const qint64 stored = qFromLittleEndian<quint32>(at + 3);
        if (stored != size || block + 9 + size > fileSize)
            damaged(QString("мемо-поле по смещению %1 выходит за свой блок").arg(block));
        return m_data.mid(block + 9, size);
    }
    if (at[0] != 3 || index >= 64)
        damaged(QString("блок по смещению %1 не является блоком малых мемо-полей").arg(block));
    const uchar* entry = at + 12 + index * 5;
    const qint64 start = block + qint64(entry[0]) * 16;
    const qint64 units = entry[1];
    // The last unit may be partly filled: 2 units with 14 in entry[4] are 16 + 14 = 30 bytes.
    const qint64 stored = entry[4] == 0 ? units * 16 : (units - 1) * 16 + entry[4];
    if (stored != size || entry[0] == 0 || start + size > block + 4096)
        damaged(QString("мемо-поле %1 блока по смещению %2 не умещается в блоке")
                    .arg(index)
                    .arg(block));
    return m_data.mid(start, size);
}
