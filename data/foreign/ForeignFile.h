#pragma once
#include "data/FieldType.h"
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <vector>

// A value of a foreign record as its file holds it: texts still in the
// file's code page, everything else converted.
struct RawValue {
    enum Kind { Null, Integer, Real, Date, Logical, Bytes, Text };
    Kind kind = Null;
    qint64 integer = 0; // Integer; Logical as 0 or 1
    double real = 0;
    QDate date;
    QByteArray bytes; // Bytes: text in the file's code page
    QString text;     // Text: already a text (times of day)

    void setNull() { kind = Null; }
    void setInteger(qint64 value) {
        kind = Integer;
        integer = value;
    }
    void setReal(double value) {
        kind = Real;
        real = value;
    }
    void setDate(const QDate& value) {
        kind = value.isValid() ? Date : Null;
        date = value;
    }
    void setLogical(bool value) {
        kind = Logical;
        integer = value ? 1 : 0;
    }
    void setBytes(const QByteArray& value) {
        kind = value.isEmpty() ? Null : Bytes;
        bytes = value;
    }
    void setText(const QString& value) {
        kind = value.isEmpty() ? Null : Text;
        text = value;
    }
};

struct ForeignColumn {
    QByteArray name; // in the file's code page
    FieldType type;  // Unknown for fractional numbers and binary data
};

// A foreign table file opened for reading: its columns and its records in
// the file's order (deleted records left out). Every check of the file's
// structure runs on opening; reading a record checks what lies outside it
// (memo blocks). Errors are DatabaseError naming the file and what is wrong.
class ForeignFile {
public:
    virtual ~ForeignFile() = default;
    const std::vector<ForeignColumn>& columns() const { return m_columns; }
    // The code page the file names for its texts; "" when none or unknown.
    virtual QString declaredCodePage() const = 0;
    virtual int recordCount() const = 0;
    // The values of record `index` (0 .. recordCount()-1), one per column.
    virtual void read(int index, std::vector<RawValue>& values) = 0;

protected:
    std::vector<ForeignColumn> m_columns;
};

class DatabaseError;

// The error for a file that cannot be read: "Не удалось прочитать таблицу
// «FILE»: WHAT", WHAT saying in Russian what is wrong.
[[noreturn]] void throwDamaged(const QString& file, const QString& what);

// The same for a table file of our own format (an SQLite file) that SQLite
// could not open or read: what is wrong in Russian, then SQLite's own words
// in parentheses; the result codes are kept. An error of our own (code 0)
// already says what is wrong in Russian. A busy file's error stays as it is.
[[noreturn]] void throwUnreadableOwnTable(const QString& file, const DatabaseError& error);

// A time of day as the locale writes it with seconds, without a time zone:
// foreign tables keep the time as it was read off a clock, in no zone.
QString timeOfDayText(const QTime& time);

// The whole content of a file; a file that cannot be read raises the error
// naming it.
QByteArray readWholeFile(const QString& file);

// The file of that name in the folder, its name compared without regard to
// case; "" when there is none.
QString findBeside(const QString& file, const QString& suffix);
