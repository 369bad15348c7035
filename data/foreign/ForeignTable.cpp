/*
 * Turns a table file into the columns and encoded rows of a result. MARC files are recognised
 * first and read by their own path, with every value a text. A dBase or Paradox file is opened as
 * a ForeignFile, its code page is settled from the caller's choice or a sample of its texts, and
 * only then are column names and values decoded. Tables of the program's own format are SQLite
 * files and are queried through a read-only connection instead.
 */
#include "data/foreign/ForeignTable.h"
#include "data/DatabaseError.h"
#include "data/ResultSet.h"
#include "data/Sqlite.h"
#include "data/foreign/CodePage.h"
#include "data/foreign/DbfFile.h"
#include "data/foreign/MarcFile.h"
#include "data/foreign/ParadoxFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

const qsizetype SampleSize = 256 * 1024;

bool isSqliteFile(const QString& path) {
    QFile file(path);
    // The signature is 15 characters and a zero byte; the explicit 16 takes in that zero. A file
    // that does not open counts as not SQLite.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

std::unique_ptr<ForeignFile> openFile(const QString& path) {
    if (QFileInfo(path).suffix().compare("dbf", Qt::CaseInsensitive) == 0)
        return std::make_unique<DbfFile>(path);
    // Whatever does not end in .dbf is taken for Paradox, so the caller must already know that the
    // file is a foreign one.
    return std::make_unique<ParadoxFile>(path);
}

// Text bytes of the column names and of the first records, for telling the code page.
QByteArray textSample(ForeignFile& file) {
    QByteArray sample;
    for (const ForeignColumn& column : file.columns())
        sample += column.name + ' ';
    std::vector<RawValue> values;
    // The size is tested before each record, so the sample may run past the limit by the last one.
    // The blanks added between texts keep the end of one from joining the start of the next.
    for (int r = 0; r < file.recordCount() && sample.size() < SampleSize; ++r) {
        file.read(r, values);
        for (const RawValue& value : values)
            if (value.kind == RawValue::Bytes)
                sample += value.bytes + ' ';
    }
    return sample;
}

QVariant variantOf(const RawValue& value, TextDecoder& decode) {
    switch (value.kind) {
    case RawValue::Null:
        return {};
    case RawValue::Integer:
        return value.integer;
    case RawValue::Logical:
        return value.integer != 0;
    case RawValue::Real:
        return value.real;
    case RawValue::Date:
        return value.date;
    case RawValue::Bytes:
        return decode(value.bytes);
    case RawValue::Text:
        return value.text;
    }
    return {};
}

// A MARC file's records, every value a text.
ForeignTable::CodePages readMarc(const QString& path, const QString& characterSet,
                                 Dataset::Result& result) {
    const MarcFile::Records records = MarcFile::read(path, characterSet);
    for (const QString& column : records.columns)
        result.columns.push_back({column, FieldType::Text, QString()});
    std::vector<unsigned char> encoded;
    for (size_t r = 0; r < records.rows.size(); ++r) {
        encoded.clear();
        // An empty text is stored as a null, just as RawValue does for the other foreign files.
        for (const QString& value : records.rows[r])
            encodeValue(value.isEmpty() ? QVariant() : QVariant(value), encoded);
        result.rows.insert(r, encoded);
    }
    return {records.used, records.declared};
}

} // namespace

namespace ForeignTable {

bool isForeignFile(const QString& path) {
    if (MarcFile::isMarcFile(path))
        return true;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare("dbf", Qt::CaseInsensitive) == 0)
        return true;
    // The suffix .db alone does not tell a Paradox table from an SQLite file, so the content
    // decides.
    return suffix.compare("db", Qt::CaseInsensitive) == 0 && QFileInfo::exists(path) &&
           !isSqliteFile(path);
}

CodePages read(const QString& path, const QString& codePage, Dataset::Result& result) {
    if (MarcFile::isMarcFile(path))
        return readMarc(path, codePage, result);
    std::unique_ptr<ForeignFile> file = openFile(path);
    CodePages pages{codePage, file->declaredCodePage()};
    // A code page given by the caller is used as it is; detection runs only when none was given.
    if (pages.used.isEmpty())
        pages.used = CodePage::detect(textSample(*file), pages.declared);
    TextDecoder decode(pages.used);

    // Logical fields read "Да"/"Нет" in the preview and as imported text.
    for (const ForeignColumn& column : file->columns())
        result.columns.push_back(
            {decode(column.name), column.type, QString(), column.type == FieldType::Logical});
    std::vector<RawValue> values;
    std::vector<unsigned char> encoded;
    const int count = file->recordCount();
    for (int r = 0; r < count; ++r) {
        file->read(r, values);
        encoded.clear();
        for (const RawValue& value : values)
            encodeValue(variantOf(value, decode), encoded);
        result.rows.insert(size_t(r), encoded);
    }
    return pages;
}

void readOwnFormat(const QString& path, const QString& filter, Dataset::Result& result) {
    if (!QFileInfo(path).isFile())
        throw DatabaseError("Table does not exist: " + QDir::toNativeSeparators(path));
    sqlite3* db = nullptr;
    const int opened =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The handle is closed on every way out, a failed open included, where SQLite usually still
    // gives one to hold the error. The guard stands before the statement below, so it runs after
    // the statement is destroyed; sqlite3_close refuses a connection with unfinished statements.
    const auto closing = qScopeGuard([db] { sqlite3_close(db); });
    QString table;
    try {
        if (opened != SQLITE_OK)
            throwSqliteError(db);
        // A value longer than this makes SQLite fail with SQLITE_TOOBIG, which readingFault words
        // with the same limit.
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, ForeignValueLimit);
        table = tableOfFile(db, "main", QFileInfo(path).completeBaseName());
    } catch (const DatabaseError& error) {
        throwUnreadableOwnTable(path, error);
    }
    QString sql = "SELECT * FROM " + quoteIdentifier(table);
    // The filter goes in as an SQL expression: "year > 1990" adds WHERE (year > 1990), and a blank
    // one leaves every row in.
    if (!filter.trimmed().isEmpty())
        sql += " WHERE (" + filter + ')';
    // This stands outside both try blocks, so an error raised here, as for a mistyped filter, is
    // not reported as an unreadable file.
    Statement select(db, sql.toUtf8());
    try {
        fetchResult(select.get(), result, false);
    } catch (const DatabaseError& error) {
        throwUnreadableOwnTable(path, error);
    }
}

} // namespace ForeignTable
