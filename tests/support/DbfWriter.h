#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Writes small dBase III tables with memos (.dbf and .dbt, 512-byte memo
// blocks) for the tests and the benchmark. Values are given as the file
// holds them: texts already in the file's code page, numbers as digits,
// dates as YYYYMMDD, logicals as T or F; a memo field's value is the memo.
struct DbfField {
    QByteArray name;
    char type;      // C, N, D, L or M
    int length = 0; // ignored for D (8), L (1) and M (10)
    int decimals = 0;
};

class DbfWriter {
public:
    explicit DbfWriter(const QList<DbfField>& fields, unsigned char languageDriver = 0);
    void addRecord(const QList<QByteArray>& values, bool deleted = false);
    int recordCount() const { return m_count; }
    // Writes path (.dbf) and, with memo fields, the .dbt beside it.
    void write(const QString& path) const;

private:
    QList<DbfField> m_fields;
    unsigned char m_driver;
    int m_count = 0;
    QByteArray m_records;
    QByteArray m_memo; // whole blocks; block 0 is the header
    bool hasMemo() const;
};
