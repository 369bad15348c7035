#pragma once
#include <QByteArray>
#include <QString>

// The memo file (.MB) beside a Paradox table, read whole on opening. A memo
// field of a record holds the memo's first bytes (its leader) and ten bytes
// that point into this file: the offset of a block (its low byte the memo's
// index within a block of small memos, or FF for a block of its own), the
// memo's length and a modification number. Blocks of their own start with
// type 2 and a nine-byte header; blocks of small memos (type 3) have a table
// of 64 five-byte entries after a twelve-byte header: offset and length in
// 16-byte units, modification number, length modulo 16.
class ParadoxMemo {
public:
    explicit ParadoxMemo(const QString& file);
    QString file() const { return m_file; }
    // The memo of a field of `length` bytes at `field`.
    QByteArray read(const char* field, int length) const;

private:
    [[noreturn]] void damaged(const QString& what) const;

    QString m_file;
    QByteArray m_data;
};
