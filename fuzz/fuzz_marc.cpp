// MARC files, ISO 2709 and MARCXML, in every character set a user may choose
// or the records name: every record and value read, or an error naming the
// file and, past the first bytes, the record; the same bytes as a catalogue
// server's answer too.
//   input: one byte choosing the file's kind (bit 0: MARCXML) and its
//   character set (the rest: "" or one of MarcFile::characterSets()), then
//   the file.
#include "data/DatabaseError.h"
#include "data/foreign/MarcFile.h"
#include "fuzz/FuzzSupport.h"
#include <QRegularExpression>

namespace {

void checkWhole(const MarcFile::Records& records) {
    for (const QStringList& row : records.rows)
        check(row.size() == records.columns.size(), "every row has a value per column");
    for (const QString& column : records.columns)
        check(column.size() == 3 || column.size() == 4, "a column is a tag and a subfield");
}

void checkNamed(const DatabaseError& error, const QString& file) {
    static const QRegularExpression recordNumber("запись [1-9][0-9]*: ");
    const QString message = error.message();
    check(message.contains(file), "an error names the file");
    check(message.contains(recordNumber) || message.contains("не в формате MARC"),
          "an error names the record");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QStringList sets = QStringList("") + MarcFile::characterSets();
    const bool xml = data[0] & 1;
    const QString set = sets[(data[0] >> 1) % sets.size()];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString path = scratchPath(xml ? "M.xml" : "M.mrc");
    writeFile(path, bytes);
    try {
        checkWhole(MarcFile::read(path, set));
    } catch (const DatabaseError& error) {
        checkNamed(error, "M.");
    }
    try {
        checkWhole(MarcFile::readData(bytes, "server", set));
    } catch (const DatabaseError& error) {
        checkNamed(error, "server");
    }
    MarcFile::lines(bytes, set);
    return 0;
}
