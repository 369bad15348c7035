/*
 * Creates a Paradox table with pxlib from ready-made record bytes, and encodes numbers the way
 * such a table stores them. The encoders flip bits so that stored values sort correctly when
 * compared byte by byte.
 */
#include "tests/support/ParadoxWriter.h"
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <stdexcept>
extern "C" {
#include <paradox.h>
}

void writeParadoxTable(const QString& file, const std::vector<ParadoxField>& fields,
                       const std::vector<QByteArray>& records) {
    QFile::remove(file);
    pxdoc_t* px = PX_new();
    // Allocated with the document's own allocator, because pxlib later frees the array and the
    // names itself.
    auto* described =
        static_cast<pxfield_t*>(px->malloc(px, int(fields.size() * sizeof(pxfield_t)), "fields"));
    int recordSize = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        described[i].px_fname =
            static_cast<char*>(px->malloc(px, fields[i].name.size() + 1, "name"));
        std::strcpy(described[i].px_fname, fields[i].name.constData());
        described[i].px_ftype = char(fields[i].type);
        described[i].px_flen = fields[i].size;
        described[i].px_fdc = fields[i].decimals;
        recordSize += fields[i].size;
    }
    // pxlib takes the fields over and frees them with the document.
    if (PX_create_file(px, described, int(fields.size()), QFile::encodeName(file).constData(),
                       pxfFileTypNonIndexDB) < 0) {
        PX_delete(px);
        throw std::runtime_error("pxlib cannot create the table");
    }
    for (QByteArray record : records) {
        // Fits the record to the sum of the field sizes: a short one gets zeros, which read as
        // blank fields, and a long one is cut.
        record.resize(recordSize, '\0');
        PX_put_record(px, record.data());
    }
    PX_close(px);
    PX_delete(px);
}

QByteArray paradoxLong(qint32 value) {
    QByteArray bytes(4, '\0');
    // 1 becomes 80 00 00 01 and -1 becomes 7F FF FF FF; 0 becomes 80 00 00 00, distinct from a
    // blank.
    qToBigEndian<quint32>(quint32(value) ^ 0x80000000u, bytes.data());
    return bytes;
}

QByteArray paradoxShort(qint16 value) {
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(quint16(value) ^ 0x8000u, bytes.data());
    return bytes;
}

// Doubles are stored big-endian with the sign bit flipped for positive
// numbers and every bit flipped for negative ones, so they sort as bytes.
QByteArray paradoxDouble(double value) {
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    // 1.0 is 3FF0... and becomes BFF0...; -1.0 is BFF0... and becomes 400FFF..., which sorts
    // before it.
    bits = value >= 0 ? bits ^ 0x8000000000000000ull : ~bits;
    QByteArray bytes(8, '\0');
    qToBigEndian<quint64>(bits, bytes.data());
    return bytes;
}
