#pragma once
#include "data/foreign/DbfMemo.h"
#include "data/foreign/ForeignFile.h"
#include <memory>

// A dBase table (.dbf) of dBase II, III, IV, 5 or 7, FoxPro or Visual
// FoxPro, read whole on opening; memo fields from the .dbt or .fpt beside it.
// Records marked deleted are left out; the hidden null-flags column of
// Visual FoxPro is not shown.
class DbfFile : public ForeignFile {
public:
    explicit DbfFile(const QString& file);
    QString declaredCodePage() const override { return m_codePage; }
    int recordCount() const override { return int(m_records.size()); }
    void read(int index, std::vector<RawValue>& values) override;

private:
    struct Field {
        char type;
        int offset; // within the record, after the deletion mark
        int length;
        int decimals;
    };
    [[noreturn]] void damaged(const QString& what) const;
    void readHeader();
    void readFields(int first, int stride, int nameLength, int end);
    void openMemo();
    void readValue(const Field& field, const char* at, RawValue& value) const;
    bool visualFoxPro() const { return m_version >= 0x30 && m_version <= 0x32; }
    bool dbase7() const { return (m_version & 0x07) == 4; }

    QString m_file;
    QByteArray m_data;
    unsigned char m_version = 0;
    QString m_codePage;
    qint64 m_headerLength = 0;
    qint64 m_recordLength = 0;
    std::vector<Field> m_fields;
    std::vector<qint64> m_records; // offset of each record kept
    std::unique_ptr<DbfMemo> m_memo;
};
