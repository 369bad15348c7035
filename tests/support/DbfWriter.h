#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Writes small dBase tables for the tests and the benchmark: dBase III with
// memos (.dbf and .dbt, 512-byte memo blocks), dBase 7 or Visual FoxPro
// (without memos). Values are given as the file holds them: texts already in
// the file's code page, numbers as digits, dates as YYYYMMDD, logicals as T
// or F, binary fields (I, Y, B, O, T, @, +) as their bytes; a memo field's
// value is the memo.
struct DbfField {
    QByteArray name;
    char type;      // C, N, F, D, L, M, or a binary type
    int length = 0; // ignored for D (8), L (1) and M (10)
    int decimals = 0;
    bool indexed = false; // dBase 7: the field's flag of a production index
};

enum class DbfFormat { DbaseIII, Dbase7, VisualFoxPro };

class DbfWriter {
public:
    explicit DbfWriter(const QList<DbfField>& fields, unsigned char languageDriver = 0,
                       DbfFormat format = DbfFormat::DbaseIII);
    void addRecord(const QList<QByteArray>& values, bool deleted = false);
    int recordCount() const { return m_count; }
    // Writes path (.dbf) and, with memo fields, the .dbt beside it.
    void write(const QString& path) const;

private:
    QList<DbfField> m_fields;
    unsigned char m_driver;
    DbfFormat m_format;
    int m_count = 0;
    QByteArray m_records;
    QByteArray m_memo; // whole blocks; block 0 is the header
    bool hasMemo() const;
};
