/*
 * Checks how rows of variants become CSV text and how that text reaches the disk. The first test
 * compares csvBytes in memory: a UTF-8 byte order mark, semicolons between fields, CR LF after a
 * row. The second sends rows through writeCsvFile into a temporary folder and looks at both the
 * bytes and the folder's contents.
 */
#include "output/CsvFile.h"
#include "text/TextFile.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CsvFile, FieldsAreQuotedOnlyWhereTheyMustBe) {
    struct Case {
        QVariant value;
        QByteArray written;
    };
    // A semicolon, a quote, LF or CR forces quotes, and an inner quote is doubled; a comma or
    // outer blanks do not. The null string and the invalid date give an empty field, and 2^40
    // would show a cut to 32 bits.
    const Case cases[] = {
        {QString("Иванов"), "Иванов"},
        {QString(), ""},
        {QString("а;б"), "\"а;б\""},
        {QString("он сказал \"да\""), "\"он сказал \"\"да\"\"\""},
        {QString("строка\nещё"), "\"строка\nещё\""},
        {QString("возврат\rкаретки"), "\"возврат\rкаретки\""},
        {QString("запятая, не разделитель"), "запятая, не разделитель"},
        {QString(" пробелы "), " пробелы "},
        {42, "42"},
        {-7, "-7"},
        {qint64(1) << 40, "1099511627776"},
        {QDate(2027, 1, 5), "05.01.2027"},
        {QDate(), ""},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = csvBytes({{c.value}});
        EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF") + c.written + "\r\n")
            << c.value.toString().toStdString();
    }
    // A row without fields still gets its CR LF.
    EXPECT_EQ(csvBytes({{1, QString("а"), QDate(2026, 12, 31)}, {}}), "\xEF\xBB\xBF"
                                                                      "1;а;31.12.2026\r\n\r\n");
}

TEST(CsvFile, ReplacesAnEarlierFileWholeAndLeavesNoTemporaryFileWhenItFails) {
    QTemporaryDir folder;
    const QString path = folder.filePath("список.csv");
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // Longer than the new content, so bytes left from the old file would show.
    earlier.write(QByteArray(1000, 'x'));
    earlier.close();
    writeCsvFile(path, {{QString("новое")}});
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "\xEF\xBB\xBF"
                                 "новое\r\n");
    earlier.close();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"список.csv"});

    // A folder standing where the file should go: an error, and nothing left behind.
    const QString taken = folder.filePath("папка.csv");
    ASSERT_TRUE(QDir().mkdir(taken));
    EXPECT_THROW(writeCsvFile(taken, {{QString("третье")}}), FileError);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"список.csv"});
}

} // namespace
