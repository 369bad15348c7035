// The MARC reader over files built here: every format and character set, and
// the damage a file from a supplier may carry.
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/foreign/MarcFile.h"
#include "support/MarcWriter.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The literals in this source are UTF-8, so their bytes go into the record unchanged. The length
// is taken up to the first zero byte, so text with an embedded zero would be cut there.
QByteArray utf8(const char* text) {
    return QByteArray(text);
}

// Converts from the UTF-8 literal through QString into the bytes of the named code page. The name
// must be one Qt's converter knows in the build that runs the tests, because the result goes into
// a record without a check.
QByteArray encoded(const char* codePage, const char* text) {
    QStringEncoder encoder(codePage);
    return encoder(QString::fromUtf8(text));
}

// Two MARC 21 books in UTF-8, the second with two co-authors and two ISBNs.
QByteArray twoMarc21Books() {
    // The records differ on purpose: the second has no 100, 260 or 300 and the first no 650 or
    // 700. It repeats 020 and 700 as whole fields but x inside a single 650, so both kinds of
    // repetition can be tested on it. A change here also changes the column list and the joined
    // values expected further down.
    return marcRecord({MarcField::control("001", "rec1"),
                       MarcField::data("020", {{'a', "5-02-011282-2"}}),
                       MarcField::data("100", {{'a', utf8("Толстой, Л. Н.")}}),
                       MarcField::data("245", {{'a', utf8("Война и мир /")}, {'c', "Л. Толстой"}}),
                       MarcField::data("260", {{'b', utf8("Худож. лит.")}, {'c', "[c1974]"}}),
                       MarcField::data("300", {{'a', "xii, 320 p."}})}) +
           marcRecord({MarcField::control("001", "rec2"),
                       MarcField::data("020", {{'a', "9785170906300"}}),
                       MarcField::data("020", {{'a', "5170906302"}}),
                       MarcField::data("245", {{'a', utf8("Сборник")}}),
                       MarcField::data("650", {{'a', "A"}, {'x', "B"}, {'x', "C"}}),
                       MarcField::data("700", {{'a', utf8("Иванов И.")}}),
                       MarcField::data("700", {{'a', utf8("Петров П.")}})});
}

// One row of the parameter table. The bytes come from a function, so a record is built when its
// test body runs and not while the table is being set up.
struct ReadCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only ASCII
    // letters and digits.
    const char* name;
    const char* suffix;
    std::function<QByteArray()> bytes;
    const char* characterSet; // chosen by the user; "" the file's own
    MarcFile::Format format;
    const char* used;
    const char* column;
    const char* value; // of the column in the first record
};

// GoogleTest builds a new fixture for each case, so the cases can share the file name "records"
// without seeing each other's files.
class MarcReadTest : public testing::TestWithParam<ReadCase> {
protected:
    // The file is closed, and so flushed, when out goes out of scope; the caller can read it at
    // once. The open is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QString write(const QByteArray& bytes, const char* suffix) {
        const QString file = dir.filePath(QString("records") + suffix);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    QTemporaryDir dir;
};

// The marker text keeps two results apart: a column absent from the whole file gives "<no
// column>", while a column this record merely leaves empty gives "". The row must exist; it is not
// checked here.
QString valueOf(const MarcFile::Records& records, int row, const QString& column) {
    const int index = int(records.columns.indexOf(column));
    return index < 0 ? QString("<no column>") : records.rows.at(size_t(row)).at(index);
}

// Recognition is asserted before reading. With the suffix "" the file is just "records", so only
// its content can identify it.
TEST_P(MarcReadTest, ReadsTheFirstRecordInItsCharacterSet) {
    const ReadCase& c = GetParam();
    const QString file = write(c.bytes(), c.suffix);
    ASSERT_TRUE(MarcFile::isMarcFile(file));
    const MarcFile::Records records = MarcFile::read(file, c.characterSet);
    ASSERT_FALSE(records.rows.empty());
    EXPECT_EQ(records.format, c.format);
    EXPECT_EQ(records.used, c.used);
    EXPECT_EQ(valueOf(records, 0, c.column), QString::fromUtf8(c.value));
}

// The accented letter is one precomposed character. The MARC-8, ISO 5426 and ISO 6937 cases store
// a mark and a plain e, so they pass only if the reader composes the two.
const char* LatinAccent = "Café";

INSTANTIATE_TEST_SUITE_P(
    Formats, MarcReadTest,
    testing::Values(
        ReadCase{"Marc21Utf8", ".mrc", twoMarc21Books, "", MarcFile::Format::Marc21, "utf-8",
                 "245a", "Война и мир /"},
        ReadCase{"Marc21Marc8", ".mrc",
                 [] {
                     // In MARC-8 the combining acute E2 comes before its letter. The literal is
                     // split because a hex escape takes every hex digit that follows, and "\xE2e"
                     // would be read as one number. The blank passed as second argument goes with
                     // the expected marc-8.
                     return marcRecord({MarcField::data("245", {{'a', "Caf\xE2"
                                                                      "e"}})},
                                       ' ');
                 },
                 "", MarcFile::Format::Marc21, "marc-8", "245a", LatinAccent},
        ReadCase{"Marc21Iso5426Chosen", ".iso",
                 [] {
                     // The acute is C2 in this set. The leader is the same as in the MARC-8 case,
                     // so the set named by the user has to win over what the record says.
                     return marcRecord({MarcField::data("245", {{'a', "Caf\xC2"
                                                                      "e"}})},
                                       ' ');
                 },
                 "iso5426", MarcFile::Format::Marc21, "iso5426", "245a", LatinAccent},
        ReadCase{"Marc21Iso6937Chosen", ".marc",
                 [] {
                     // The same bytes as in the ISO 5426 case, since both sets put the acute at
                     // C2. Only the reported set tells the two results apart.
                     return marcRecord({MarcField::data("245", {{'a', "Caf\xC2"
                                                                      "e"}})},
                                       ' ');
                 },
                 "iso6937", MarcFile::Format::Marc21, "iso6937", "245a", LatinAccent},
        ReadCase{"Marc21InCp1251Chosen", ".mrc",
                 [] {
                     // The record itself has no way of naming cp1251, so the title is readable
                     // only through the user's choice.
                     return marcRecord(
                         {MarcField::data("245", {{'a', encoded("windows-1251", "Идиот")}})}, ' ');
                 },
                 "cp1251", MarcFile::Format::Marc21, "cp1251", "245a", "Идиот"},
        ReadCase{"UnimarcUtf8", ".mrc",
                 [] {
                     // The second argument is blank here too, yet utf-8 is expected: for UNIMARC
                     // the set comes from the code in the general field.
                     return marcRecord({unimarcGeneral("50  "),
                                        MarcField::data("200", {{'a', utf8("Тихий Дон")}}),
                                        MarcField::data("700", {{'a', utf8("Шолохов")}})},
                                       ' ');
                 },
                 "", MarcFile::Format::Unimarc, "utf-8", "200a", "Тихий Дон"},
        ReadCase{"RusmarcCp1251", ".iso",
                 [] {
                     // No set is chosen, so 0189 in the general field must lead to cp1251. The
                     // 0179 of the next case must lead to cp866 in the same way.
                     return marcRecord(
                         {unimarcGeneral("0189"),
                          MarcField::data("200", {{'a', encoded("windows-1251", "Тихий Дон")}}),
                          MarcField::data("700", {{'a', encoded("windows-1251", "Шолохов")}})},
                         ' ');
                 },
                 "", MarcFile::Format::Unimarc, "cp1251", "700a", "Шолохов"},
        ReadCase{"RusmarcCp866", ".iso",
                 [] {
                     return marcRecord({unimarcGeneral("0179"),
                                        MarcField::data("200", {{'a', encoded("cp866", "Мать")}})},
                                       ' ');
                 },
                 "", MarcFile::Format::Unimarc, "cp866", "200a", "Мать"},
        ReadCase{"WithoutSuffixByItsLeader", "", twoMarc21Books, "", MarcFile::Format::Marc21,
                 "utf-8", "100a", "Толстой, Л. Н."},
        ReadCase{"MarcXmlCollection", ".xml",
                 [] {
                     // The title tag 245 goes with MARC 21, where the single record below has 200
                     // and is expected as UNIMARC. The second record checks that a collection is
                     // read past its first entry without disturbing it.
                     return QByteArray(
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<collection xmlns=\"http://www.loc.gov/MARC21/slim\"><record>"
                         "<leader>00000nam a2200000   4500</leader>"
                         "<controlfield tag=\"001\">x1</controlfield>"
                         "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\">"
                         "<subfield code=\"a\">Анна Каренина</subfield></datafield>"
                         "</record><record><leader>00000nam a2200000   4500</leader>"
                         "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\">"
                         "<subfield code=\"a\">Второй</subfield></datafield></record>"
                         "</collection>");
                 },
                 "", MarcFile::Format::Marc21, "utf-8", "245a", "Анна Каренина"},
        ReadCase{"MarcXmlSingleRecordInCp1251", ".xml",
                 [] {
                     // A bare record as the root element, without collection or namespace. The
                     // title is encoded apart and joined in, because a literal here would be UTF-8
                     // and contradict the declaration. The set is reported as the XML names it,
                     // windows-1251, not as cp1251.
                     return QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                       "<record><leader>00000nam a2200000   4500</leader>"
                                       "<datafield tag=\"200\" ind1=\"1\" ind2=\" \">"
                                       "<subfield code=\"a\">") +
                            encoded("windows-1251", "Обломов") + "</subfield></datafield></record>";
                 },
                 "", MarcFile::Format::Unimarc, "windows-1251", "200a", "Обломов"}),
    [](const testing::TestParamInfo<ReadCase>& tested) { return std::string(tested.param.name); });

class MarcFileTest : public testing::Test {
protected:
    // Callers pass a name of their own when the suffix matters, as the XML test does with
    // "long.xml".
    QString write(const QByteArray& bytes, const QString& name = "records.mrc") {
        const QString file = dir.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    QTemporaryDir dir;
};

TEST_F(MarcFileTest, RepeatedFieldsAndSubfieldsAreJoinedAndEveryColumnOccurs) {
    const MarcFile::Records records = MarcFile::read(write(twoMarc21Books()), "");
    ASSERT_EQ(records.rows.size(), 2u);
    // The columns are the union over both records in ascending order, not in order of appearance:
    // 650a comes from the second record only and still stands before 700a.
    EXPECT_EQ(records.columns, QStringList({"001", "020a", "100a", "245a", "245c", "260b", "260c",
                                            "300a", "650a", "650x", "700a"}));
    EXPECT_EQ(valueOf(records, 1, "700a"), "Иванов И.; Петров П.");
    // Values are joined in the order the fields stand in the record, so the 13-digit number comes
    // first because it was written first.
    EXPECT_EQ(valueOf(records, 1, "020a"), "9785170906300; 5170906302");
    // Here the repetition is inside one 650 field; it is joined with the same separator as
    // repeated fields.
    EXPECT_EQ(valueOf(records, 1, "650x"), "B; C");
    // The column exists because the first record has a 100. The second row must still have a cell
    // for it, hence "" and not the marker for a missing column.
    EXPECT_EQ(valueOf(records, 1, "100a"), "");
    EXPECT_EQ(valueOf(records, 0, "001"), "rec1");
}

TEST_F(MarcFileTest, RecordWithoutTitleIsReadWithAnEmptyTitle) {
    const QByteArray bytes = marcRecord({MarcField::data("100", {{'a', "Nobody"}})}) +
                             marcRecord({MarcField::data("245", {{'a', "Titled"}})});
    const MarcFile::Records records = MarcFile::read(write(bytes), "");
    ASSERT_EQ(records.rows.size(), 2u);
    // 245a first occurs in the second record, so the row read before it has to be filled up to the
    // final set of columns.
    EXPECT_EQ(valueOf(records, 0, "245a"), "");
    EXPECT_EQ(valueOf(records, 0, "100a"), "Nobody");
}

TEST_F(MarcFileTest, EmptyFileIsATableWithoutRecords) {
    // No bytes at all is a valid, empty result and raises no error, unlike a file with text that
    // is not MARC.
    const MarcFile::Records records = MarcFile::read(write({}), "");
    EXPECT_TRUE(records.rows.empty());
    EXPECT_TRUE(records.columns.isEmpty());
}

// ISO 2709 holds at most 9,999 bytes in a field; MARCXML has no such bound.
TEST_F(MarcFileTest, LongAnnotationIsKeptWhole) {
    // The letter U+0436 takes two bytes in UTF-8, so 10,000 of them make 20,000 bytes, about twice
    // the bound.
    const QByteArray annotation = QString(10000, QChar(0x0436)).toUtf8();
    const QByteArray xml = "<record><leader>00000nam a2200000   4500</leader>"
                           "<datafield tag=\"520\" ind1=\" \" ind2=\" \"><subfield code=\"a\">" +
                           annotation + "</subfield></datafield></record>";
    const MarcFile::Records records = MarcFile::read(write(xml, "long.xml"), "");
    EXPECT_EQ(valueOf(records, 0, "520a"), QString(10000, QChar(0x0436)));
}

// Damage: every case names the file and the record, and returns nothing.
struct DamageCase {
    const char* name;
    const char* file;
    std::function<QByteArray()> bytes;
    // A part of the expected message. It is matched as a substring, so the wording around it may
    // change.
    const char* told;
};

class MarcDamageTest : public testing::TestWithParam<DamageCase> {
protected:
    QTemporaryDir dir;
};

// Holds a single field, so its directory entry starts right after the 24-byte leader. The damage
// cases rely on that when they patch bytes at fixed offsets.
QByteArray oneBook(const char* title) {
    return marcRecord({MarcField::data("245", {{'a', title}})});
}

TEST_P(MarcDamageTest, RaisesAnErrorNamingTheFileAndTheRecord) {
    const DamageCase& c = GetParam();
    const QString file = dir.filePath(c.file);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.bytes());
    // Closed by hand because out lives until the end of the test, and the bytes must be on disk
    // before the reader opens the file.
    out.close();
    try {
        MarcFile::read(file, "");
        // Reached only if the read returned normally. A partial result would end here too, so good
        // records around the damaged one do not excuse it.
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        // The message shows the path with the platform's separators, so the expected path is
        // converted before the comparison.
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(file)))
            << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.told)))
            << error.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MarcDamageTest,
    testing::Values(
        DamageCase{"LeaderLengthTooShort", "a.mrc",
                   [] {
                       QByteArray second = oneBook("Second");
                       // The first five characters of the leader give the record's length, padded
                       // with zeros. A record of 60 bytes would now claim 57. Five digits replace
                       // five, so nothing after them moves.
                       second.replace(0, 5,
                                      QByteArray::number(second.size() - 3).rightJustified(5, '0'));
                       return oneBook("First") + second + oneBook("Third");
                   },
                   "запись 2: длина записи в маркере"},
        DamageCase{"LeaderLengthTooLong", "a.mrc",
                   [] {
                       QByteArray first = oneBook("First");
                       // A record of 60 bytes would claim 65 and so reach five bytes into the next
                       // one. The claimed end still lies inside the file, which is why the length
                       // is blamed and not a cut record.
                       first.replace(0, 5,
                                     QByteArray::number(first.size() + 5).rightJustified(5, '0'));
                       return first + oneBook("Second");
                   },
                   "запись 1: длина записи в маркере"},
        DamageCase{"TruncatedLastRecord", "a.mrc",
                   [] {
                       const QByteArray last = oneBook("Third");
                       // The leader keeps its true length while seven bytes are gone, so the
                       // claimed end lies past the end of the file. That is told as a cut record.
                       return oneBook("First") + oneBook("Second") + last.left(last.size() - 7);
                   },
                   "запись 3: запись обрезана"},
        DamageCase{"CutInsideTheLeader", "a.mrc", [] { return oneBook("First") + "0012"; },
                   "запись 2: запись обрезана"},
        DamageCase{"DirectoryPointsOutside", "a.mrc",
                   [] {
                       QByteArray record = oneBook("First");
                       // A directory entry is three characters of tag, four of field length and
                       // five of start. Offset 27 is therefore the length of the first field,
                       // which now claims 900 bytes, far more than the record holds.
                       record.replace(24 + 3, 4, "0900");
                       return record;
                   },
                   "запись 1: поле 245 выходит за пределы записи"},
        DamageCase{"LeaderGivesWideCodes", "a.mrc",
                   [] {
                       QByteArray second = oneBook("Second");
                       // Positions 10 and 11 of the leader give the number of indicators and the
                       // length of a subfield code, normally "22". With "88" the fields would be
                       // split in the wrong places, although the record's length is still right.
                       second.replace(10, 2, "88");
                       return oneBook("First") + second;
                   },
                   "запись 2: маркер записи повреждён"},
        DamageCase{"NotMarcAtAll", "a.mrc", [] { return QByteArray("Hello, this is a letter.\n"); },
                   "файл не в формате MARC"},
        DamageCase{"XmlThatIsNoMarc", "a.xml",
                   [] { return QByteArray("<?xml version=\"1.0\"?><html><p>x</p></html>"); },
                   "файл не в формате MARCXML"},
        DamageCase{"BrokenXml", "a.xml", [] { return QByteArray("<collection><record>"); },
                   "файл не в формате MARCXML"}),
    [](const testing::TestParamInfo<DamageCase>& tested) {
        // Test names have to be unique and made of ASCII letters, digits or underscores, so new
        // entries need names of that kind.
        return std::string(tested.param.name);
    });

// A record shown whole (a server's answer) is checked as the reader checks
// it: YAZ reads past a record whose leader or directory lies.
TEST(MarcFileLines, ADamagedRecordShowsNothing) {
    QByteArray wideCodes = oneBook("First");
    wideCodes.replace(10, 2, "88");
    QByteArray outside = oneBook("First");
    outside.replace(24 + 3, 4, "0900");
    // Cutting at 30 bytes leaves the leader and half of the 12-byte directory entry. Unlike read,
    // lines reports damage by an empty string and does not throw.
    for (const QByteArray& damaged : {wideCodes, outside, oneBook("First").left(30)})
        EXPECT_EQ(MarcFile::lines(damaged, ""), "") << damaged.toStdString();
    // Guards against passing the loop above by returning nothing for every record.
    EXPECT_TRUE(MarcFile::lines(oneBook("First"), "").contains("First"));
}

// MARC-8 marks that end a subfield or stand as its code keep every field
// to its own bytes (YAZ's own MARC-8 reading stepped over the field's end).
TEST(MarcFileLines, Marc8MarksAtTheEndOfSubfieldsStayInTheirFields) {
    // A MARC-8 mark belongs to the letter after it, but here E2 is followed by the end of its
    // subfield. In the 700 field F1 stands as a subfield code and the value is nothing but marks.
    // The 710 after it shows whether reading ran past that field's end.
    const QByteArray record =
        marcRecord({MarcField::data("245", {{'a', "Title\xE2"}, {'b', "x"}}),
                    MarcField::data("700", {{'a', "A"}, {'\xF1', "\xEE\xE9"}}),
                    MarcField::data("710", {{'a', "Next"}})},
                   ' ');
    const MarcFile::Records read = MarcFile::readData(record, "server", "");
    ASSERT_EQ(read.rows.size(), 1u);
    const QStringList& row = read.rows[0];
    // The mark without a letter is dropped and takes nothing from subfield b, which is checked
    // next.
    EXPECT_EQ(row[read.columns.indexOf("245a")].toStdString(), "Title");
    EXPECT_EQ(row[read.columns.indexOf("245b")], "x");
    EXPECT_EQ(row[read.columns.indexOf("700a")], "A");
    EXPECT_EQ(row[read.columns.indexOf("710a")], "Next");
    EXPECT_TRUE(MarcFile::lines(record, "marc-8").contains("Next"));
}

// Without a suffix the content decides, and this text is longer than a 24-byte leader, so it is
// not refused merely for being short.
TEST(MarcFileKind, TextFileWithoutSuffixIsNoMarcFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("README");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("Just some words, no leader here.");
    out.close();
    EXPECT_FALSE(MarcFile::isMarcFile(file));
    // This file was never created: a known suffix is enough, in either case of letters.
    EXPECT_TRUE(MarcFile::isMarcFile(dir.filePath("new.MRC")));
}

// Behind Table, as the import window opens it.
TEST(MarcFileTable, TableShowsOneRowPerRecordAndTheCharacterSetItWasReadIn) {
    // Declared first and so destroyed last, after the table and the database that use the folder.
    QTemporaryDir dir;
    const QString file = dir.filePath("books.mrc");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(twoMarc21Books());
    out.close();
    Database database;
    database.setDatabaseName("MARCTABLE");
    database.setStartFolder(dir.path());
    // The table finds its database by the shared name, so the database is named and opened before
    // the table is.
    database.open();
    Table table;
    table.setDatabaseName("MARCTABLE");
    // The table name is the full path of the file, suffix included.
    table.setTableName(file);
    table.open();
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.codePage(), "utf-8");
    EXPECT_EQ(table.fieldByName("245a").asString(), "Война и мир /");
    table.next();
    EXPECT_EQ(table.fieldByName("700a").asString(), "Иванов И.; Петров П.");
    // The reader gives "" for a field the record lacks; through Table the same cell is null.
    EXPECT_TRUE(table.fieldByName("100a").isNull());
}

} // namespace
