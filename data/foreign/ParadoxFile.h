#pragma once
#include "data/foreign/ForeignFile.h"
#include "data/foreign/ParadoxMemo.h"
#include <memory>

struct px_doc;

// A Paradox table (.db), read through pxlib after our own check of its
// header and of the chain of its data blocks (pxlib trusts both). pxlib
// gives the records and converts numbers, dates and times; texts stay in
// the file's code page (the header's code page is often wrong). Memo fields
// are read from the .MB file by ParadoxMemo: pxlib's own blob reading aborts
// on many real files.
class ParadoxFile : public ForeignFile {
public:
    explicit ParadoxFile(const QString& file);
    ~ParadoxFile() override;
    QString declaredCodePage() const override { return m_codePage; }
    int recordCount() const override { return m_records; }
    void read(int index, std::vector<RawValue>& values) override;

    // For pxlib's error handler.
    void pxError(const char* message);

private:
    struct Field {
        int type;
        int offset;
        int length;
    };
    [[noreturn]] void damaged(const QString& what) const;
    void checkStructure();
    void checkBlocks(qint64 headerSize, qint64 blockSize, int recordSize);
    void openWithPxlib();
    void readValue(size_t column, char* at, RawValue& value);
    QByteArray readMemo(size_t column, const char* at) const;

    QString m_file;
    QByteArray m_data; // the file, for the checks and nothing else
    px_doc* m_px = nullptr;
    QString m_pxError;
    QString m_codePage;
    int m_records = 0;
    std::vector<Field> m_fields;
    QByteArray m_record;
    std::unique_ptr<ParadoxMemo> m_memo;
};
