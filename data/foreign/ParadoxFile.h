#pragma once
#include "data/foreign/ForeignFile.h"
#include "data/foreign/ParadoxMemo.h"
#include <memory>

struct px_doc;

// A Paradox table (.db), read through pxlib after our own check of its
// header and of the chain of its data blocks (pxlib trusts both). pxlib
// gives the records and converts numbers, dates and times; texts stay in
// the file's code page (the header's code page is often wrong). 4-byte
// numbers, dates and times and BCD numbers are read from their bytes here:
// pxlib takes a blank 4-byte value for -2147483648 and misreads BCD fields.
// Memo fields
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
        int length;       // bytes in the record
        int decimals = 0; // of a BCD field, whose descriptor gives them in place of its size
    };
    // pxlib's document, closed and freed on every path, a failed opening included.
    struct PxDocument {
        px_doc* doc = nullptr;
        bool open = false;
        PxDocument() = default;
        PxDocument(const PxDocument&) = delete;
        PxDocument& operator=(const PxDocument&) = delete;
        ~PxDocument();
    };
    [[noreturn]] void damaged(const QString& what) const;
    void checkStructure();
    void checkBlocks(qint64 headerSize, qint64 blockSize, int recordSize);
    void openWithPxlib();
    void readValue(size_t column, char* at, RawValue& value);
    QByteArray readMemo(size_t column, const char* at) const;

    QString m_file;
    QByteArray m_data; // the file, for the checks and nothing else
    QString m_pxError; // before m_px: pxlib may report while it closes
    PxDocument m_px;
    QString m_codePage;
    int m_records = 0;
    std::vector<Field> m_fields;
    QByteArray m_record;
    std::unique_ptr<ParadoxMemo> m_memo;
};
