/*
 * Assembles records as raw bytes: the MarcField makers prepare field contents, and marcRecord adds
 * terminators and computes the directory and leader around them.
 */
#include "support/MarcWriter.h"

MarcField MarcField::control(const QByteArray& tag, const QByteArray& value) {
    return {tag, value};
}

MarcField MarcField::data(const QByteArray& tag,
                          const QList<std::pair<char, QByteArray>>& subfields) {
    QByteArray bytes = "  ";
    for (const auto& [code, value] : subfields)
        bytes += '\x1F' + QByteArray(1, code) + value;
    return {tag, bytes};
}

QByteArray marcRecord(const QList<MarcField>& fields, char leader9) {
    QByteArray directory, body;
    for (const MarcField& field : fields) {
        const QByteArray data = field.bytes + '\x1E';
        // A directory entry is the tag, the length with its terminator in 4 digits and the offset
        // within the body in 5.
        directory += field.tag + QByteArray::number(data.size()).rightJustified(4, '0') +
                     QByteArray::number(body.size()).rightJustified(5, '0');
        body += data;
    }
    directory += '\x1E';
    // With a single field 001 of value "X1" the directory is 12 + 1 bytes, so base is 37 and
    // length is 37 + 3 + 1 = 41.
    const int base = 24 + int(directory.size());
    const int length = base + int(body.size()) + 1;
    QByteArray leader = QByteArray::number(length).rightJustified(5, '0') + "nam " + leader9 +
                        "22" + QByteArray::number(base).rightJustified(5, '0') + "   4500";
    return leader + directory + body + '\x1D';
}

MarcField unimarcGeneral(const QByteArray& characterSet) {
    // Positions 0-25: entry date, date type, dates, audience, language, transliteration.
    const QByteArray general = "20240101d2020    m  y0rusy" + characterSet + "    ca";
    return MarcField::data("100", {{'a', general}});
}
