#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// A file of MARC records (ISO 2709 or MARCXML; MARC 21, UNIMARC or RUSMARC)
// read whole through YAZ into a table: one row per record, one column per
// tag and subfield that occurs ("245a"; a control field by its tag, "008"),
// the values of a repeated field or subfield joined with "; ". Every record
// is checked before YAZ reads it; a damaged one raises DatabaseError naming
// the file and the record's number, and nothing of the file is returned.
namespace MarcFile {

enum class Format { Marc21, Unimarc };

struct Records {
    QStringList columns;
    std::vector<QStringList> rows; // one value per column, "" where absent
    Format format = Format::Marc21;
    QString declared; // the character set the first record names; "" when none
    QString used;     // the one its texts were read in
};

// Whether the file is one to read as MARC: by its suffix (.mrc, .iso, .marc,
// .xml), or without a suffix when it begins with a MARC leader.
bool isMarcFile(const QString& path);

// The character sets a user may choose for a MARC file, by the labels read()
// takes: marc-8, iso5426, iso6937, utf-8 and the Cyrillic code pages.
QStringList characterSets();

// Reads every record, its texts in characterSet, or with "" in the set each
// record names (leader position 9 of MARC 21, 100$a/26-29 of UNIMARC and
// RUSMARC, the declaration of a MARCXML file).
Records read(const QString& path, const QString& characterSet);

// The same for records given as bytes (a catalogue server's answer): ISO
// 2709, or MARCXML when they begin with "<". Errors name the source.
Records readData(const QByteArray& data, const QString& source, const QString& characterSet);

// The first record of the bytes as YAZ shows it, a field a line ("245 10 $a
// ..."), its texts in characterSet (a label of characterSets()); "" when
// the bytes hold no record.
QString lines(const QByteArray& data, const QString& characterSet);

} // namespace MarcFile
