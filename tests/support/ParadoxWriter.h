#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// A field of a Paradox table to write: its type is pxlib's code (pxfLong,
// pxfBCD, ...); a BCD field is 17 bytes whatever its number of decimals.
struct ParadoxField {
    QByteArray name;
    int type;
    int size;
    int decimals = 0;
};

// Writes a Paradox table through pxlib's writer, each record given as the
// bytes the file holds, so a test decides every byte a reader sees.
void writeParadoxTable(const QString& file, const std::vector<ParadoxField>& fields,
                       const std::vector<QByteArray>& records);

// The bytes of a 4-byte Paradox number (big-endian, top bit flipped); a blank
// field is all zero.
QByteArray paradoxLong(qint32 value);
QByteArray paradoxShort(qint16 value);
QByteArray paradoxDouble(double value);
