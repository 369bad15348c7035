/*
 * Finds the text of a memo by its block number in a file held in memory. The constructor settles
 * the block size once; each read then turns a block into an offset, checks it against the file and
 * takes the length from the block's header or, without one, from the end mark.
 */
#include "data/foreign/DbfMemo.h"
#include "data/foreign/ForeignFile.h"
#include <QtEndian>

DbfMemo::DbfMemo(const QString& file, Layout layout)
    : m_file(file), m_layout(layout), m_data(readWholeFile(file)) {
    const auto* bytes = reinterpret_cast<const uchar*>(m_data.constData());
    if (m_data.size() < 24)
        damaged("файл мемо-полей короче своего заголовка");
    if (layout == FoxPro)
        m_blockSize = qFromBigEndian<quint16>(bytes + 6);
    else if (layout == DbaseIV)
        m_blockSize = qFromLittleEndian<quint16>(bytes + 20);
    // DbaseIII arrives here with its preset 512. The size must not stay zero, as read divides by
    // it.
    if (m_blockSize == 0)
        m_blockSize = 512;
}

void DbfMemo::damaged(const QString& what) const {
    throwDamaged(m_file, what);
}

QByteArray DbfMemo::untilEndMark(qint64 offset) const {
    // Without an end mark the memo runs to the end of the file.
    const qsizetype end = m_data.indexOf('\x1A', offset);
    return m_data.mid(offset, (end < 0 ? m_data.size() : end) - offset);
}

QByteArray DbfMemo::read(qint64 block) const {
    // The range first: a block number of many digits would overflow the product.
    const qint64 size = m_data.size();
    // With 1300 bytes and blocks of 512, 1300 / 512 + 1 = 3, so block 2 is the last accepted. With
    // exactly 1024 bytes block 2 passes here too, and the offset test below rejects it.
    if (block <= 0 || block >= size / m_blockSize + 1)
        damaged(QString("блок мемо-поля %1 лежит за пределами файла мемо-полей").arg(block));
    const qint64 offset = block * m_blockSize;
    if (offset >= size)
        damaged(QString("блок мемо-поля %1 лежит за пределами файла мемо-полей").arg(block));
    const auto* at = reinterpret_cast<const uchar*>(m_data.constData()) + offset;
    if (m_layout == FoxPro) {
        if (offset + 8 > size)
            damaged(QString("блок мемо-поля %1 лежит за пределами файла мемо-полей").arg(block));
        const qint64 length = qFromBigEndian<quint32>(at + 4);
        if (offset + 8 + length > size)
            damaged(QString("блок мемо-поля %1 выходит за конец файла мемо-полей").arg(block));
        return m_data.mid(offset + 8, length);
    }
    if (m_layout == DbaseIV && offset + 8 <= size && at[0] == 0xFF && at[1] == 0xFF &&
        at[2] == 0x08 && at[3] == 0x00) {
        const qint64 length = qFromLittleEndian<quint32>(at + 4);
        if (length < 8 || offset + length > size)
            damaged(QString("блок мемо-поля %1 выходит за конец файла мемо-полей").arg(block));
        // The stored length counts the 8 header bytes: 20 means 12 bytes of text. The test for
        // less than 8 above keeps this from going negative.
        return m_data.mid(offset + 8, length - 8);
    }
    return untilEndMark(offset);
}
