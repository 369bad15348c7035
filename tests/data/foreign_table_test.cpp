// Foreign tables behind Table: the real files of the shared test data, code
// pages, and damaged copies made in a temporary folder.
#include "ForeignFilesFixture.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "support/DbfWriter.h"
#include "support/TestData.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks what Table reads from dBASE, FoxPro and Paradox files. Values are compared on the shared
// files, opened in place; tests that damage a file work on a copy in the fixture's temporary
// folder, made by copy(), and then look at the table or at the text openError returns.
class ForeignTableTest : public ForeignFilesFixture {
protected:
    ForeignTableTest() : ForeignFilesFixture("FOREIGN") {}

    // GTEST_SKIP in SetUp returns at once and keeps the test body from running, so without the
    // data no database is opened and real() is not used with an empty folder.
    void SetUp() override {
        data = testDataFolder();
        if (data.isEmpty())
            GTEST_SKIP() << "shared test data not found";
        openDatabase();
    }

    QString real(const QString& name) const { return data + "/foreign/" + name; }

    // A writable copy of a test file, with the memo files beside it.
    QString copy(const QString& name) const {
        const QFileInfo source(real(name));
        QString copied;
        for (const QFileInfo& sibling : source.dir().entryInfoList(QDir::Files)) {
            // Siblings are matched by the name up to its last dot, letter case included:
            // dbase_83.dbf brings dbase_83.dbt, but not dbase_83_missing_memo.dbf.
            if (sibling.completeBaseName() != source.completeBaseName())
                continue;
            const QString target = dir.filePath(sibling.fileName());
            // QFile::copy does not overwrite, so a copy left by an earlier round is removed first;
            // otherwise its damage would carry over into the next case.
            QFile::remove(target);
            QFile::copy(sibling.filePath(), target);
            // The copy takes over the source's permissions, and a read-only one could not be
            // patched or truncated.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
            if (sibling.fileName() == source.fileName())
                copied = target;
        }
        return copied;
    }

    static void truncate(const QString& file, qint64 size) {
        ASSERT_TRUE(QFile::resize(file, size));
    }

    static QStringList names(Table& table) {
        QStringList list;
        for (int c = 0; c < table.fieldCount(); ++c)
            list << table.field(c).fieldName();
        return list;
    }

    // Reads a value by row number, while the tests' fieldByName calls read the first record, where
    // a newly opened table stands.
    static QVariant at(Table& table, int row, const QString& field) {
        return table.valueAt(row, table.fieldIndex(field));
    }

    QString data;
};

TEST_F(ForeignTableTest, DbaseIIIWithDbtMemos) {
    auto table = open(real("dbf/dbase_83.dbf"));
    EXPECT_EQ(table->recordCount(), 67);
    EXPECT_EQ(names(*table).mid(0, 7),
              QStringList({"ID", "CATCOUNT", "AGRPCOUNT", "PGRPCOUNT", "ORDER", "CODE", "NAME"}));
    EXPECT_EQ(table->fieldByName("ID").dataType(), FieldType::Integer);
    EXPECT_EQ(table->fieldByName("NAME").dataType(), FieldType::Text);
    EXPECT_EQ(table->fieldByName("DESC").dataType(), FieldType::Memo);
    EXPECT_EQ(table->fieldByName("TAXABLE").dataType(), FieldType::Logical);
    EXPECT_EQ(table->fieldByName("ID").asInteger(), 87);
    EXPECT_EQ(table->fieldByName("NAME").asString(), "Assorted Petits Fours");
    EXPECT_TRUE(table->fieldByName("DESC").asString().startsWith(
        "Our Original assortment...a little taste of heaven"));
    EXPECT_DOUBLE_EQ(table->fieldByName("WEIGHT").value().toDouble(), 5.51);
    EXPECT_TRUE(table->fieldByName("TAXABLE").asBoolean());
    EXPECT_FALSE(table->canModify());
}

TEST_F(ForeignTableTest, DbaseIVWithDbtMemos) {
    auto table = open(real("dbf/dbase_8b.dbf"));
    EXPECT_EQ(names(*table),
              QStringList({"CHARACTER", "NUMERICAL", "DATE", "LOGICAL", "FLOAT", "MEMO"}));
    EXPECT_EQ(table->recordCount(), 10);
    EXPECT_EQ(at(*table, 0, "CHARACTER"), "One");
    EXPECT_DOUBLE_EQ(at(*table, 0, "NUMERICAL").toDouble(), 1.0);
    EXPECT_EQ(at(*table, 0, "DATE").toDate(), QDate(1970, 1, 1));
    EXPECT_EQ(at(*table, 1, "DATE").toDate(), QDate(1970, 12, 31));
    EXPECT_EQ(at(*table, 0, "LOGICAL"), true);
    // A logical field left undecided reads as null, which is kept apart from false.
    EXPECT_TRUE(at(*table, 2, "LOGICAL").isNull());
    EXPECT_TRUE(at(*table, 0, "MEMO").toString().startsWith("First memo"));
    // The spelling is that of the file's own text, so it must stay as it is here.
    EXPECT_TRUE(at(*table, 2, "MEMO").toString().startsWith("Thierd memo"));
}

TEST_F(ForeignTableTest, FoxProAndVisualFoxProWithFptMemos) {
    auto fox = open(real("dbf/dbase_f5.dbf"));
    EXPECT_EQ(fox->recordCount(), 975);
    EXPECT_EQ(fox->fieldByName("NOM").asString(), "joan-ramon");
    EXPECT_EQ(fox->fieldByName("DATN").asDate(), QDate(1951, 1, 13));
    EXPECT_EQ(fox->fieldByName("NF").dataType(), FieldType::Integer);
    // Catalan text of a DOS program, the file naming no code page.
    EXPECT_EQ(fox->codePage(), "cp850");
    EXPECT_EQ(fox->fieldByName("COMN").asString(), "baix penedès");
    EXPECT_TRUE(at(*fox, 1, "OBSE").toString().startsWith("El meu pare."));

    auto visual = open(real("dbf/vfp9_memo_bs1.dbf"));
    EXPECT_EQ(visual->recordCount(), 5);
    EXPECT_EQ(at(*visual, 0, "CODE"), "a1");
    EXPECT_TRUE(at(*visual, 0, "NOTES").toString().startsWith("Some notes here"));
    // A record without a memo gives null, not an empty text.
    EXPECT_TRUE(at(*visual, 1, "NOTES").isNull());
    EXPECT_TRUE(at(*visual, 3, "NOTES").toString().startsWith("Lorem ipsum dolor sit amet"));

    auto museum = open(real("dbf/dbase_30.dbf"));
    EXPECT_EQ(museum->recordCount(), 34);
    EXPECT_EQ(museum->fieldByName("ACCESSNO").asString(), "1999.1");
    EXPECT_EQ(museum->fieldByName("CATDATE").asDate(), QDate(1999, 3, 5));
    EXPECT_TRUE(museum->fieldByName("CLASSES").asString().startsWith("Domestic Life"));
    // A date with time, read as a string, comes as day, month and year followed by the time.
    EXPECT_TRUE(museum->fieldByName("UPDATED").asString().startsWith("20.04.2006 17:13:04"));
    EXPECT_EQ(museum->fieldByName("WEBINCLUDE").dataType(), FieldType::Logical);
}

TEST_F(ForeignTableTest, DbaseIIAndPlainDbaseIII) {
    auto old = open(real("dbf/dbase_02.dbf"));
    EXPECT_EQ(old->recordCount(), 9);
    // The colon belongs to the field name, as dBASE II allowed it, and the lookup takes the name
    // whole.
    EXPECT_EQ(old->fieldByName("EMP:NMBR").asInteger(), 2);
    EXPECT_EQ(old->fieldByName("LAST").asString(), "Stegman");

    auto points = open(real("dbf/dbase_03.dbf"));
    EXPECT_EQ(points->recordCount(), 14);
    // The identifier has to keep its leading zero, so it must not pass through a number.
    EXPECT_EQ(points->fieldByName("Point_ID").asString(), "0507121");
    EXPECT_EQ(points->fieldByName("Date_Visit").asDate(), QDate(2005, 7, 12));
    EXPECT_DOUBLE_EQ(points->fieldByName("Max_PDOP").value().toDouble(), 5.2);
}

TEST_F(ForeignTableTest, CodePagesOfDbaseFiles) {
    auto marked = open(real("dbf/cp1251.dbf"));
    // fileCodePage() is what the file itself states, codePage() what the texts are decoded with;
    // here the two agree.
    EXPECT_EQ(marked->fileCodePage(), "cp1251");
    EXPECT_EQ(marked->codePage(), "cp1251");
    EXPECT_EQ(marked->fieldByName("NAME").asString(), "амбулаторно-поликлиническое");

    // UTF-8 texts and field names under a language driver byte naming nothing known.
    auto unicode = open(real("dbf/dbase_03_cyrillic.dbf"));
    EXPECT_EQ(unicode->codePage(), "utf-8");
    EXPECT_EQ(names(*unicode), QStringList({"ШАР", "ПЛОЩА"}));
    EXPECT_EQ(unicode->fieldByName("ШАР").asString(), "Номер");
}

TEST_F(ForeignTableTest, ParadoxTablesWithMbMemos) {
    auto customers = open(real("paradox/CUSTOMER.DB"));
    EXPECT_EQ(customers->recordCount(), 20);
    EXPECT_EQ(names(*customers),
              QStringList({"CustNo", "FirstName", "LastName", "EMail", "Street", "City",
                           "State/Prov", "Zip/Postal Code", "Comments", "DateEntered"}));
    EXPECT_EQ(customers->fieldByName("Comments").dataType(), FieldType::Memo);
    EXPECT_EQ(customers->fieldByName("DateEntered").dataType(), FieldType::Date);
    EXPECT_EQ(at(*customers, 0, "CustNo"), 1);
    EXPECT_EQ(at(*customers, 0, "FirstName"), "Luke");
    EXPECT_EQ(at(*customers, 0, "DateEntered").toDate(), QDate(1996, 2, 2));
    // In the record, in a block of small memos, in a block of its own.
    EXPECT_EQ(at(*customers, 0, "Comments"), "Small comment (less 100 symbols)");
    EXPECT_TRUE(at(*customers, 1, "Comments").toString().contains("The length of the leader"));
    const QString large = at(*customers, 3, "Comments").toString();
    EXPECT_TRUE(large.contains("The PARADOX File Structure"));
    // The size shows that the long text was read on well past its opening part.
    EXPECT_GT(large.size(), 50000);

    auto films = open(real("paradox/FILMS.DB"));
    EXPECT_EQ(films->recordCount(), 36);
    EXPECT_EQ(at(*films, 0, "Film Title"), "It Happened One Night");
    EXPECT_EQ(at(*films, 0, "# in Stock"), 15);
    EXPECT_DOUBLE_EQ(at(*films, 0, "Year").toDouble(), 1934);

    auto countries = open(real("paradox/country.db"));
    EXPECT_EQ(countries->codePage(), "cp850");
    EXPECT_EQ(at(*countries, 0, "Name"), "Argentina");
    EXPECT_DOUBLE_EQ(at(*countries, 0, "Area").toDouble(), 2777815);

    auto empty = open(real("paradox/empty.db"));
    EXPECT_EQ(empty->recordCount(), 0);
    // Without a single record the fields are still known.
    EXPECT_EQ(empty->fieldCount(), 7);
}

TEST_F(ForeignTableTest, ParadoxCodePageOfTheHeaderIsCheckedAgainstTheBytes) {
    // The header says 936; the texts are cp1251.
    auto notes = open(real("paradox/NOTE1251.DB"));
    // The stated page is reported as it is; the decoding page is chosen apart from it, because
    // cp936 would turn these Cyrillic bytes into other characters.
    EXPECT_EQ(notes->fileCodePage(), "cp936");
    EXPECT_EQ(notes->codePage(), "cp1251");
    EXPECT_TRUE(at(*notes, 0, "Note").toString().startsWith("При разработке электронных сервисов"));
    EXPECT_TRUE(at(*notes, 1, "Note").toString().startsWith("Удивительное устройство USB-флешки"));

    auto assets = open(real("paradox/of_cp866.db"));
    EXPECT_EQ(assets->codePage(), "cp866");
    EXPECT_EQ(assets->recordCount(), 2197);
    EXPECT_EQ(assets->field(0).fieldName(), "Инвентарный номер");
    EXPECT_EQ(at(*assets, 0, "Наименование"), "АП-Т УЗТ-ПЕРЕНОСНОЙ");
}

TEST_F(ForeignTableTest, Cp866DataMarkedWithAnotherCodePageIsDetected) {
    const QString file = copy("paradox/of_cp866.db");
    for (const int marked : {1252, 1251, 437}) {
        // The number is stored low byte first whatever the machine: 1251 is 0x04E3, so E3 04 is
        // written at 0x6A, where the header keeps its code page.
        QByteArray number(2, '\0');
        qToLittleEndian<quint16>(quint16(marked), number.data());
        // The table of the round before is already destroyed here, so the one copy can be patched
        // again.
        patch(file, 0x6A, number);
        auto table = open(file);
        EXPECT_EQ(table->fileCodePage(), "cp" + QString::number(marked));
        EXPECT_EQ(table->codePage(), "cp866") << marked;
        EXPECT_EQ(table->field(3).fieldName(), "Наименование");
    }
}

TEST_F(ForeignTableTest, ChosenCodePageIsUsed) {
    auto table = open(real("paradox/of_cp866.db"), "cp1251");
    EXPECT_EQ(table->codePage(), "cp1251");
    // A page chosen by hand wins over detection even where it gives wrong letters.
    EXPECT_NE(table->field(0).fieldName(), "Инвентарный номер");
    // A null name goes back to detection. Changing the page closes the table, so it has to be
    // opened again before its fields are read.
    table->setCodePage(QString());
    EXPECT_FALSE(table->active());
    table->open();
    EXPECT_EQ(table->field(0).fieldName(), "Инвентарный номер");
}

TEST_F(ForeignTableTest, WrittenDbaseTablesInCyrillicCodePages) {
    struct Case {
        // The page the texts are written in. In all eight cases it is also the expected one,
        // whatever the driver byte states.
        const char* codePage;
        unsigned char driver;
        const char* expected;
    };
    // Unmarked, marked rightly, marked as Western.
    for (const Case& c : {Case{"cp866", 0x00, "cp866"}, Case{"koi8-r", 0x00, "koi8-r"},
                          Case{"cp1251", 0xC9, "cp1251"}, Case{"cp866", 0x57, "cp866"},
                          Case{"cp1251", 0x03, "cp1251"}, Case{"koi8-r", 0x57, "koi8-r"},
                          Case{"cp866", 0xC9, "cp866"}, Case{"cp1251", 0x65, "cp1251"}}) {
        QStringEncoder encoder(c.codePage);
        // Calling the encoder gives a lazy object that refers to the text, so it is turned into
        // bytes at once, while the text still exists.
        const auto encode = [&](const QString& text) { return QByteArray(encoder(text)); };
        DbfWriter writer({{"NAME", 'C', 40}, {"NOTE", 'M'}}, c.driver);
        writer.addRecord({encode("Война и мир"), encode("Роман-эпопея о войне")});
        writer.addRecord({encode("Тихий Дон"), encode("Роман Шолохова")});
        writer.addRecord({encode("Мастер и Маргарита"), QByteArray()});
        // One file name serves the eight cases: the table of the last round is destroyed before
        // the file is written anew.
        const QString file = dir.filePath("books.dbf");
        writer.write(file);
        auto table = open(file);
        EXPECT_EQ(table->codePage(), c.expected) << c.codePage << ' ' << int(c.driver);
        EXPECT_EQ(table->fieldByName("NAME").asString(), "Война и мир");
        EXPECT_EQ(table->fieldByName("NOTE").asString(), "Роман-эпопея о войне");
    }
}

TEST_F(ForeignTableTest, DeletedRecordsAreLeftOut) {
    DbfWriter writer({{"NAME", 'C', 10}, {"YEAR", 'N', 4}});
    writer.addRecord({"one", "2001"});
    // true marks the record as deleted. In the dBASE format such a record keeps its place in the
    // file under a flag, so a reader has to step over it.
    writer.addRecord({"two", "2002"}, true);
    writer.addRecord({"three", ""});
    const QString file = dir.filePath("deleted.dbf");
    writer.write(file);
    auto table = open(file);
    // Rows are numbered without gaps: "three" is written third but is row 1. A wrong count ends
    // the test before that row is asked for.
    ASSERT_EQ(table->recordCount(), 2);
    EXPECT_EQ(at(*table, 0, "YEAR"), 2001);
    EXPECT_EQ(at(*table, 1, "NAME"), "three");
    // An empty number is null and not 0.
    EXPECT_TRUE(at(*table, 1, "YEAR").isNull());
}

TEST_F(ForeignTableTest, MissingMemoFileIsAnErrorNamingIt) {
    // The message names both the table that was opened and the memo file looked for beside it.
    const QString error = openError(real("dbf/dbase_83_missing_memo.dbf"));
    EXPECT_TRUE(error.contains("dbase_83_missing_memo.dbf")) << error.toStdString();
    EXPECT_TRUE(error.contains("не найден файл мемо-полей dbase_83_missing_memo.dbt"))
        << error.toStdString();
}

TEST_F(ForeignTableTest, DamagedFilesGiveAnErrorNamingTheFileAndTheFault) {
    struct Case {
        const char* file;
        // Gets the path of the copied table; a case that harms a memo file works out that file's
        // path from it.
        std::function<void(const QString&)> damage;
        // A piece of the Russian message that tells what was found wrong.
        const char* fault;
        const char* named; // the file the error names
    };
    // The patched record counts are stored low byte first and state more than the file holds: in
    // dbase_83.dbf 00 00 01 00 claims 65536 records where there are 67, and in CUSTOMER.DB 0F 27
    // 00 00 claims 9999 where there are 20. Byte strings with zeros in them are given with their
    // length, since a plain literal would end at the first zero.
    const QList<Case> cases = {
        {"dbf/dbase_83.dbf", [](const QString& f) { truncate(f, 30000); }, "число записей",
         "dbase_83.dbf"},
        {"dbf/dbase_83.dbf", [](const QString& f) { patch(f, 8, QByteArray("\xff\xff", 2)); },
         "длина заголовка", "dbase_83.dbf"},
        {"dbf/dbase_83.dbf",
         [](const QString& f) { patch(f, 4, QByteArray("\x00\x00\x01\x00", 4)); }, "число записей",
         "dbase_83.dbf"},
        {"dbf/dbase_83.dbf", [](const QString& f) { truncate(f, 20); }, "короче заголовка",
         "dbase_83.dbf"},
        // The memo block number of the first record's DESC field.
        {"dbf/dbase_83.dbf",
         [](const QString& f) {
             // The sum is 1293: 513 bytes of header, one for the deletion flag and then the widths
             // of the fields before DESC. The ten digits fill the whole block number, and the
             // message gives it without the leading zeros.
             patch(f, 513 + 1 + 5 * 19 + 50 + 100 + 254 + 254 + 26, "0009999999");
         },
         "блок мемо-поля 9999999", "dbase_83.dbt"},
        {"dbf/vfp9_memo_bs1.dbf",
         [](const QString& f) { patch(f, 360 + 11, QByteArray("\x00\x00\x00\x7f", 4)); },
         "за пределами файла мемо-полей", "vfp9_memo_bs1.fpt"},
        {"dbf/vfp9_memo_bs1.dbf",
         [](const QString& f) { truncate(QFileInfo(f).path() + "/vfp9_memo_bs1.fpt", 0x210); },
         "выходит за конец файла мемо-полей", "vfp9_memo_bs1.fpt"},
        {"paradox/CUSTOMER.DB", [](const QString& f) { truncate(f, 5000); },
         "кончается раньше последнего блока данных", "CUSTOMER.DB"},
        {"paradox/CUSTOMER.DB", [](const QString& f) { patch(f, 0x21, QByteArray("\xc8\x00", 2)); },
         "поля", "CUSTOMER.DB"},
        {"paradox/CUSTOMER.DB",
         [](const QString& f) { patch(f, 6, QByteArray("\x0f\x27\x00\x00", 4)); }, "число записей",
         "CUSTOMER.DB"},
        {"paradox/CUSTOMER.DB", [](const QString& f) { patch(f, 0x04, QByteArray("\x07", 1)); },
         "это не таблица Paradox", "CUSTOMER.DB"},
        {"paradox/CUSTOMER.DB", [](const QString& f) { patch(f, 2, QByteArray("\x00\x40", 2)); },
         "длина заголовка", "CUSTOMER.DB"},
        {"paradox/CUSTOMER.DB", [](const QString& f) { patch(f, 0x25, "\x01\x02\x03\x04"); },
         "зашифрована", "CUSTOMER.DB"},
        // The first data block pointing back to itself.
        {"paradox/AREACODE.DB", [](const QString& f) { patch(f, 2048, QByteArray("\x01\x00", 2)); },
         "цепочка блоков данных", "AREACODE.DB"},
        {"paradox/NOTE1251.DB",
         [](const QString& f) { truncate(QFileInfo(f).path() + "/NOTE1251.MB", 4096); },
         "за пределами файла мемо-полей", "NOTE1251.MB"},
        {"paradox/NOTE1251.DB",
         [](const QString& f) { QFile::remove(QFileInfo(f).path() + "/NOTE1251.MB"); },
         "не найден файл мемо-полей NOTE1251.MB поля Note", "NOTE1251.DB"},
        {"paradox/CUSTOMER.DB",
         [](const QString& f) { patch(QFileInfo(f).path() + "/CUSTOMER.MB", 0x2000, "\x03"); },
         "нет блока мемо-полей", "CUSTOMER.MB"},
    };
    for (const Case& c : cases) {
        // A fresh copy brings whole memo files back too, so one case's damage cannot reach the
        // next.
        const QString file = copy(c.file);
        c.damage(file);
        const QString error = openError(file);
        EXPECT_TRUE(error.contains(c.fault)) << c.file << ": " << error.toStdString();
        // A fault inside a memo file is reported under that file's name; a memo file that is
        // missing is reported under the table's.
        EXPECT_TRUE(error.contains(c.named)) << c.file << ": " << error.toStdString();
        EXPECT_TRUE(error.startsWith("Не удалось прочитать таблицу «")) << error.toStdString();
    }
}

TEST_F(ForeignTableTest, AFileOfNeitherFormatIsAnError) {
    for (const char* name : {"notes.dbf", "notes.db"}) {
        const QString file = dir.filePath(name);
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        // The same 300 bytes go under both extensions, so a familiar file name alone gets nothing
        // accepted.
        text.write(QByteArray(300, 'x'));
        text.close();
        EXPECT_TRUE(openError(file).contains(name)) << name;
    }
}

// Truncated and scrambled copies (bytes changed in the header and anywhere)
// open or fail with the data layer's error, never worse: no crash, no hang.
TEST_F(ForeignTableTest, TruncatedAndScrambledCopiesNeverCrash) {
    // A fixed seed gives the same offsets and bytes in each run, so a failure can be repeated.
    QRandomGenerator random(20240110);
    for (const char* name : {"dbf/dbase_83.dbf", "dbf/dbase_30.dbf", "dbf/vfp9_memo_bs1.dbf",
                             "dbf/dbase_02.dbf", "paradox/CUSTOMER.DB", "paradox/NOTE1251.DB",
                             "paradox/FILMS.DB", "paradox/AREACODE.DB", "dbf/dbase_8b.dbf"}) {
        // Size of the table file; its memo files are copied along but stay whole.
        const qint64 size = QFileInfo(real(name)).size();
        for (int round = 0; round < 40; ++round) {
            const QString file = copy(name);
            if (round < 12) {
                // Rounds 0 to 11 cut at twelfths of the file: round 0 leaves it empty, round 6
                // keeps half, round 11 eleven twelfths.
                truncate(file, size * round / 12);
            } else {
                // Changes one to eight bytes: round 12 changes 1 + 4 = 5 of them near the start,
                // round 15 changes 1 + 7 = 8 anywhere.
                for (int k = 0; k < 1 + round % 8; ++k) {
                    // Odd rounds reach the whole file, even ones its first 4096 bytes, where the
                    // header starts; the smaller bound keeps the offset inside a shorter file.
                    const qint64 offset =
                        random.bounded(round % 2 ? size : qMin<qint64>(size, 4096));
                    // The new byte may equal the old one, so a round may leave the file unchanged
                    // and opening it has to stay allowed.
                    patch(file, offset, QByteArray(1, char(random.bounded(256))));
                }
            }
            // Either outcome passes, but an exception of another type is not caught here and fails
            // the test.
            try {
                auto table = open(file);
                EXPECT_GE(table->recordCount(), 0);
                EXPECT_GT(table->fieldCount(), 0);
            } catch (const DatabaseError& error) {
                EXPECT_FALSE(error.message().isEmpty());
            }
        }
    }
}

} // namespace
