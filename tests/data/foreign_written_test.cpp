// Foreign tables written by the tests themselves: dBase 7 and Visual FoxPro
// tables, the code pages their marks name, and the errors of table files
// that cannot be read.
#include "ForeignFilesFixture.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/foreign/CodePage.h"
#include "support/DbfWriter.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// dBase 7 integers: big-endian with the sign bit inverted.
QByteArray dbase7Integer(qint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(value) ^ 0x80000000u, bytes.data());
    return bytes;
}

class ForeignWrittenTest : public ForeignFilesFixture {
protected:
    ForeignWrittenTest() : ForeignFilesFixture("WRITTEN") {}

    void SetUp() override { openDatabase(); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A table file of our own format holding the tables given by their statements.
    void writeOwnFile(const QString& file, const QStringList& statements) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        for (const QString& sql : statements)
            ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr),
                      SQLITE_OK)
                << sql.toStdString();
        sqlite3_close(db);
    }
};

// The length and the decimals stand right after the type; the index flag
// four bytes later is no length.
TEST_F(ForeignWrittenTest, Dbase7FieldsTakeTheLengthAndDecimalsAfterTheType) {
    DbfWriter writer({{"ID", 'I', 4, 0, true},
                      {"NAME", 'C', 20, 0, true},
                      {"PRICE", 'N', 8, 2},
                      {"ADDED", 'D'},
                      {"STOCK", 'L'}},
                     0, DbfFormat::Dbase7);
    writer.addRecord({dbase7Integer(1001), "Signature Design", "12.50", "20240110", "T"});
    writer.addRecord({dbase7Integer(-7), "Second", "3", "20231231", "F"});
    writer.write(path("seven.dbf"));

    auto table = open(path("seven.dbf"));
    ASSERT_EQ(table->fieldCount(), 5);
    EXPECT_EQ(table->fieldByName("ID").dataType(), FieldType::Integer);
    EXPECT_EQ(table->fieldByName("NAME").dataType(), FieldType::Text);
    EXPECT_EQ(table->fieldByName("ADDED").dataType(), FieldType::Date);
    ASSERT_EQ(table->recordCount(), 2);
    EXPECT_EQ(table->valueAt(0, 0), 1001);
    EXPECT_EQ(table->valueAt(0, 1), "Signature Design");
    EXPECT_DOUBLE_EQ(table->valueAt(0, 2).toDouble(), 12.5);
    EXPECT_EQ(table->valueAt(0, 3).toDate(), QDate(2024, 1, 10));
    EXPECT_EQ(table->valueAt(0, 4), true);
    EXPECT_EQ(table->valueAt(1, 0), -7);
    EXPECT_EQ(table->valueAt(1, 1), "Second");
    EXPECT_EQ(table->valueAt(1, 4), false);
}

TEST_F(ForeignWrittenTest, CodePageChoicesHoldEveryPageTheFilesCanName) {
    const QStringList choices = CodePage::choices(QString(), "cp1252");
    for (const char* label : {"cp437", "cp850", "cp852", "cp866", "cp1250", "cp1251", "cp1252",
                              "cp1253", "cp1254", "cp1255", "cp1256", "cp1257", "koi8-r", "koi8-u",
                              "macintosh", "x-mac-cyrillic", "x-mac-centraleurroman", "utf-8"}) {
        EXPECT_TRUE(choices.contains(label)) << label;
        EXPECT_TRUE(CodePage::known(label)) << label;
    }
    EXPECT_EQ(choices.count("cp1252"), 1);
    EXPECT_EQ(choices.size(), QSet<QString>(choices.begin(), choices.end()).size());
    // Every page a language driver or a Paradox header names is among them.
    for (int driver = 0; driver < 256; ++driver) {
        const QString named = CodePage::fromLanguageDriver(uchar(driver));
        EXPECT_TRUE(named.isEmpty() || choices.contains(named)) << driver;
    }
    for (int number : {437, 850, 852, 866, 1250, 1251, 1257, 10000, 10007, 10029, 20866, 21866}) {
        const QString named = CodePage::fromNumber(number);
        EXPECT_FALSE(named.isEmpty()) << number;
        EXPECT_TRUE(choices.contains(named)) << number;
    }
    EXPECT_EQ(CodePage::fromLanguageDriver(0xCC), "cp1257");
    EXPECT_EQ(CodePage::fromLanguageDriver(0x96), "x-mac-cyrillic");
    EXPECT_EQ(CodePage::fromNumber(20866), "koi8-r");
}

// The readers' own refusals and SQLite's read faults of a table file from
// elsewhere: a Russian sentence naming the file and the fault, then the
// library's own words.
TEST_F(ForeignWrittenTest, AFileThatCannotBeReadIsNamedWithItsFaultInRussian) {
    const QString lengthless = path("lengthless.dbf");
    DbfWriter({{"TITLE", 'C', 0}}).write(lengthless);
    EXPECT_EQ(openError(lengthless).toStdString(),
              ("Не удалось прочитать таблицу «" + QDir::toNativeSeparators(lengthless) +
               "»: у поля 1 нулевая длина")
                  .toStdString());

    const QString two = path("own_two.db");
    writeOwnFile(two, {"create table a(x integer)", "create table b(y text)"});
    EXPECT_EQ(openError(two).toStdString(),
              ("Не удалось прочитать таблицу «" + QDir::toNativeSeparators(two) +
               "»: в файле нет таблицы «own_two», а из его таблиц (a, b) не выбрать одну")
                  .toStdString());

    // Page 1's b-tree of the schema, and a page of rows, made no b-tree pages.
    const QString schema = path("own_schema.db");
    writeOwnFile(schema, {"create table own_schema(x integer)"});
    patch(schema, 100, QByteArray(8, '\xff'));
    const QString rows = path("own_rows.db");
    QStringList fill{"create table own_rows(x text)"};
    for (int i = 0; i < 40; ++i)
        fill << QString("insert into own_rows values('%1')").arg(QString(500, QChar('a' + i % 26)));
    writeOwnFile(rows, fill);
    patch(rows, 4096 + 4096, QByteArray(8, '\xff'));
    for (const QString& file : {schema, rows}) {
        const QString error = openError(file);
        EXPECT_TRUE(error.startsWith("Не удалось прочитать таблицу «" +
                                     QDir::toNativeSeparators(file) + "»: файл повреждён ("))
            << error.toStdString();
    }
    EXPECT_TRUE(openError(rows).endsWith("(database disk image is malformed)"));
}

} // namespace
