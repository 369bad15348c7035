#pragma once
#include "data/FieldType.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

class Dataset;

// A column of a dataset, read and written on the dataset's current row (or on
// its edit buffer while the dataset is being edited or inserted). Values are
// held as QVariant: null, qint64, QString, QDate, bool (logical columns) or
// double (computed columns only).
class Field {
public:
    Field(Dataset* dataset, int index, const QString& name, FieldType type);

    QString fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    int index() const { return m_index; }
    Dataset* dataset() const { return m_dataset; }

    bool isNull() const;
    QVariant value() const;
    int asInteger() const;    // null reads as 0; text that is no number: DatabaseError
    QString asString() const; // as displayText()
    QDate asDate() const;     // null reads as an invalid date
    bool asBoolean() const;
    // Integers in decimal, dates in the locale's short date form, null as "".
    QString displayText() const;

    // Writing needs the dataset in edit or insert state
    // (DatabaseError "Dataset not in edit or insert mode").
    void setValue(const QVariant& value);
    void setAsInteger(int value);
    void setAsString(const QString& value); // converted to the column's type
    void setAsDate(const QDate& value);
    void setAsDateTime(const QDateTime& value); // a date column keeps only the date
    void setAsBoolean(bool value);
    void clear();

private:
    Dataset* m_dataset;
    int m_index;
    QString m_name;
    FieldType m_type;
};
