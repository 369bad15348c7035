#pragma once
#include <QByteArray>
#include <QString>

// The memo file beside a dBase or FoxPro table, read whole on opening.
//   dBase III .dbt: blocks of 512 bytes; a memo runs from its block to the
//     first 0x1A.
//   dBase IV and later .dbt: the block size at offset 20; a memo block
//     starts FF FF 08 00 and its length (with those 8 bytes); blocks without
//     that mark are read as in dBase III.
//   FoxPro .fpt: the block size (big-endian) at offset 6; a memo block starts
//     with its type and its length, both big-endian.
class DbfMemo {
public:
    enum Layout { DbaseIII, DbaseIV, FoxPro };
    DbfMemo(const QString& file, Layout layout);

    QString file() const { return m_file; }
    // The memo stored from that block on; a block or length outside the
    // file raises the error naming the memo file.
    QByteArray read(qint64 block) const;

private:
    [[noreturn]] void damaged(const QString& what) const;
    QByteArray untilEndMark(qint64 offset) const;

    QString m_file;
    Layout m_layout;
    QByteArray m_data;
    qint64 m_blockSize = 512;
};
