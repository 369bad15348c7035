/*
 * Reads and writes one column of a dataset's current row, converting between the value held and
 * the type the caller asks for. A field keeps no value itself: reads fetch it from the dataset by
 * column index, and writes end in Dataset::setCurrentValue. setValue chooses a path by the type of
 * the incoming value and hands strings, dates and booleans to the matching setter, which then goes
 * by the column's type. A conversion that cannot be made throws DatabaseError before anything is
 * stored.
 */
#include "data/Field.h"
#include "data/DatabaseError.h"
#include "data/Dataset.h"
#include "data/ResultSet.h"
#include <QLocale>
#include <climits>

namespace {

// Integers are 32-bit: a value beyond is refused, never wrapped.
qint64 checkedInteger(qint64 number, const QString& field) {
    // The number arrives as 64 bits so that one too large is still intact here: 2147483647 passes,
    // 2147483648 throws.
    if (number < INT_MIN || number > INT_MAX)
        throw DatabaseError(
            QString("Value %1 out of range for integer field '%2'").arg(number).arg(field));
    return number;
}

// A fractional number rounds to the nearest whole one, refused as above when
// that lies beyond 32 bits (a NaN or an infinity among them).
qint64 checkedInteger(double number, const QString& field) {
    // The range is tested in negated form because a comparison with NaN is false, which makes NaN
    // throw too. The half at each end leaves room for rounding: 2147483647.4 passes and becomes
    // 2147483647, while 2147483647.5 would round up beyond the range and is refused.
    if (!(number > INT_MIN - 0.5 && number < INT_MAX + 0.5))
        throw DatabaseError(QString("Value %1 out of range for integer field '%2'")
                                .arg(QString::number(number, 'g', 17), field));
    return qRound64(number);
}

} // namespace

// The dataset is not owned and must outlive the field, since reads and writes go through this
// pointer.
Field::Field(Dataset* dataset, int index, const QString& name, FieldType type)
    : m_dataset(dataset), m_index(index), m_name(name), m_type(type) {}

bool Field::isNull() const {
    return value().isNull();
}

QVariant Field::value() const {
    return m_dataset->currentValue(m_index);
}

// Goes by the type of the value held, not by the column's declared type, since a computed column
// follows its value. A double of 2.5 reads as 3 and the text " 42 " as 42; a date is refused.
int Field::asInteger() const {
    const QVariant v = value();
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return int(checkedInteger(v.toLongLong(), m_name));
    case QMetaType::Double:
        return int(checkedInteger(v.toDouble(), m_name));
    case QMetaType::QString: {
        bool ok = false;
        // Parsing to 64 bits first keeps two errors apart: "3000000000" is reported as out of
        // range, "abc" as no valid integer.
        const qint64 number = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            throw DatabaseError("'" + v.toString() + "' is not a valid integer value");
        return int(checkedInteger(number, m_name));
    }
    default:
        throw DatabaseError("Cannot access field '" + m_name + "' as type Integer");
    }
}

QString Field::asString() const {
    return displayText();
}

// A date is returned as held and text goes through parseDate. Numbers and booleans are refused
// rather than turned into a date.
QDate Field::asDate() const {
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QString) {
        const QDate date = parseDate(v.toString());
        if (!date.isValid())
            throw DatabaseError("'" + v.toString() + "' is not a valid date");
        return date;
    }
    throw DatabaseError("Cannot access field '" + m_name + "' as type Date");
}

// Null reads as false. Text must be "true" or "false" in any case, or "1" or "0", with blanks
// around it ignored; other text such as "yes" throws instead of counting as false.
bool Field::asBoolean() const {
    const QVariant v = value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare("true", Qt::CaseInsensitive) == 0 || text == "1")
            return true;
        if (text.compare("false", Qt::CaseInsensitive) == 0 || text == "0")
            return false;
        throw DatabaseError("'" + text + "' is not a valid boolean value");
    }
    return v.toLongLong() != 0;
}

// Unlike value(), this asks by row number, so the formatting stays in the dataset and a field
// shows the same text as a grid does for that row.
QString Field::displayText() const {
    return m_dataset->displayTextAt(m_dataset->recNo(), m_index);
}

void Field::setValue(const QVariant& value) {
    // Null is handled before the type is looked at, so it can be written to a column of any type
    // and is stored as a plain empty QVariant.
    if (value.isNull()) {
        m_dataset->setCurrentValue(m_index, QVariant());
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        setAsString(value.toString());
        return;
    case QMetaType::QDate:
        setAsDate(value.toDate());
        return;
    case QMetaType::QDateTime:
        setAsDateTime(value.toDateTime());
        return;
    case QMetaType::Bool:
        setAsBoolean(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // A whole number takes the form of its column: 5 becomes "5" in a text column and true in
        // a logical one. A date column refuses it, and a computed column keeps it without the
        // 32-bit check.
        if (m_type == FieldType::Text || m_type == FieldType::Memo)
            m_dataset->setCurrentValue(m_index, QString::number(value.toLongLong()));
        else if (m_type == FieldType::Logical)
            m_dataset->setCurrentValue(m_index, value.toLongLong() != 0);
        else if (m_type == FieldType::Date)
            throw DatabaseError("Cannot access field '" + m_name + "' as type Integer");
        else if (m_type == FieldType::Integer || m_type == FieldType::SmallInt)
            m_dataset->setCurrentValue(m_index, checkedInteger(value.toLongLong(), m_name));
        else
            m_dataset->setCurrentValue(m_index, value.toLongLong());
        return;
    // Other types, double among them, are passed on as they come, with no conversion to the
    // column's type.
    default:
        m_dataset->setCurrentValue(m_index, value);
    }
}

// Widening to qint64 gives the variant the integer type the dataset holds and sends it through the
// whole number branch of setValue.
void Field::setAsInteger(int value) {
    setValue(qint64(value));
}

// Text is converted to the column's type; empty text leaves the field empty.
void Field::setAsString(const QString& value) {
    // Emptiness is tested before trimming: "" clears the field, while " " goes on to the
    // conversion, where an integer column refuses it.
    if (value.isEmpty()) {
        clear();
        return;
    }
    switch (m_type) {
    case FieldType::Integer:
    case FieldType::SmallInt: {
        bool ok = false;
        const qint64 number = value.trimmed().toLongLong(&ok);
        if (!ok)
            throw DatabaseError("'" + value + "' is not a valid integer value");
        m_dataset->setCurrentValue(m_index, checkedInteger(number, m_name));
        return;
    }
    case FieldType::Date: {
        const QDate date = parseDate(value.trimmed());
        if (!date.isValid())
            throw DatabaseError("'" + value + "' is not a valid date");
        m_dataset->setCurrentValue(m_index, date);
        return;
    }
    case FieldType::Logical: {
        const QString text = value.trimmed();
        if (text.compare("true", Qt::CaseInsensitive) == 0 || text == "1")
            m_dataset->setCurrentValue(m_index, true);
        else if (text.compare("false", Qt::CaseInsensitive) == 0 || text == "0")
            m_dataset->setCurrentValue(m_index, false);
        else
            throw DatabaseError("'" + value + "' is not a valid boolean value");
        return;
    }
    // Text is stored as given, with its leading and trailing blanks.
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        m_dataset->setCurrentValue(m_index, value);
        return;
    }
}

// An invalid date clears the field whatever the column's type, so the type check below is reached
// with valid dates only.
void Field::setAsDate(const QDate& value) {
    if (!value.isValid()) {
        clear();
        return;
    }
    switch (m_type) {
    case FieldType::Date:
    case FieldType::Unknown:
        m_dataset->setCurrentValue(m_index, value);
        return;
    case FieldType::Text:
    case FieldType::Memo:
        // The stored text follows the system locale, so the same date can be written differently
        // under other settings.
        m_dataset->setCurrentValue(m_index,
                                   QLocale::system().toString(value, QLocale::ShortFormat));
        return;
    default:
        throw DatabaseError("Cannot access field '" + m_name + "' as type Date");
    }
}

// Text columns keep the time as well. Other types go through setAsDate, so its type check and its
// clearing on an invalid date apply here too.
void Field::setAsDateTime(const QDateTime& value) {
    if (m_type == FieldType::Text || m_type == FieldType::Memo) {
        m_dataset->setCurrentValue(m_index,
                                   QLocale::system().toString(value, QLocale::ShortFormat));
        return;
    }
    setAsDate(value.date()); // a date column keeps only the date
}

// Text columns get "True" or "False", which asBoolean reads back because it ignores case; integer
// columns get 1 or 0.
void Field::setAsBoolean(bool value) {
    switch (m_type) {
    case FieldType::Text:
    case FieldType::Memo:
        m_dataset->setCurrentValue(m_index, QString(value ? "True" : "False"));
        return;
    case FieldType::Integer:
    case FieldType::SmallInt:
        m_dataset->setCurrentValue(m_index, qint64(value ? 1 : 0));
        return;
    case FieldType::Date:
        throw DatabaseError("Cannot access field '" + m_name + "' as type Boolean");
    case FieldType::Logical:
    case FieldType::Unknown:
        m_dataset->setCurrentValue(m_index, value);
        return;
    }
}

void Field::clear() {
    m_dataset->setCurrentValue(m_index, QVariant());
}
