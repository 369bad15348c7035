// MARC files in the import window: the usual mapping of each format, numbers
// taken out of their texts, long values cut with a warning, damaged files.
#include "data/DAT.h"
#include "data/Query.h"
#include "import/MarcMapping.h"
#include "import/inputf.h"
#include "support/Fixture.h"
#include "support/MarcWriter.h"
#include "toolkit/Controls.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <memory>

namespace {

class MarcImportTest : public testing::Test {
protected:
    void SetUp() override {
        // The scripted dialogs must be in place before showModal, which goes through dialogs().
        // script only borrows them; the tests use it to queue answers and to read the errors and
        // messages shown.
        script = &installScriptedDialogs();
        window = std::make_unique<Tfinp>();
        dialogs().showModal(*window);
    }
    void TearDown() override {
        window.reset();
        setDialogs(nullptr);
    }

    // Returns the full path in the library folder. The file is closed when out leaves scope, so
    // the bytes are written out before the window reads them.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = library.folder() + '/' + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    void open(const QString& file) {
        // The answer is queued before the click, because the click asks for the file name and
        // reads the file before it returns.
        script->fileAnswers.push_back(file);
        window->BitBtn2->click();
    }
    QStringList mapping() const {
        QStringList cells;
        // Row 0 is skipped, so mapping()[0] is grid row 1 and mapping()[11] is row 12.
        for (int row = 1; row <= 12; ++row)
            cells << window->StringGrid1->cell(2, row);
        return cells;
    }
    // Title, authors, code, year, publisher, pages, language, note, annotation of each book.
    static QList<QStringList> books() {
        // Each book gives eleven strings, with KOD2 at index 7 and ANNOT at index 10. The loop
        // bound below must match the number of columns selected.
        Query query;
        query.setSql("select NAMEB, AVTOR, CODD, YEARB, PABLICY, VOLUME, LANG, KOD2, KODM, "
                     "PRIMAB1, ANNOT from dbook order by numberb");
        query.open();
        QList<QStringList> list;
        for (; !query.eof(); query.next()) {
            QStringList row;
            for (int c = 0; c < 11; ++c)
                row << query.field(c).asString();
            list << row;
        }
        return list;
    }

    TestLibrary library;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<Tfinp> window;
};

// Two MARC 21 records that reach the same book fields in different ways. The first carries
// cataloguing punctuation and has its language only in 008, where 35 spaces put "rus" at positions
// 35-37. The second has its language in 041, its year in 264, two authors in 700 and no publisher.
QByteArray marc21Books() {
    return marcRecord({MarcField::data("020", {{'a', "5-02-011282-2"}}),
                       MarcField::control("008", QByteArray(35, ' ') + "rus d"),
                       MarcField::data("100", {{'a', "Толстой, Л. Н."}}),
                       MarcField::data("245", {{'a', "Война и мир :"}, {'b', "роман /"}}),
                       MarcField::data("260", {{'b', "Худож. лит.,"}, {'c', "[c1974]"}}),
                       MarcField::data("300", {{'a', "xii, 320 p."}}),
                       MarcField::data("500", {{'a', "Пер. с фр."}}),
                       MarcField::data("852", {{'h', "A-12"}})}) +
           marcRecord({MarcField::data("041", {{'a', "eng"}}),
                       MarcField::data("245", {{'a', "Сборник"}}),
                       MarcField::data("264", {{'c', "2020"}}),
                       MarcField::data("300", {{'a', "[8], 96 с."}}),
                       MarcField::data("700", {{'a', "Иванов И."}}),
                       MarcField::data("700", {{'a', "Петров П."}})});
}

TEST_F(MarcImportTest, Marc21FileFillsTheUsualMappingAndImportsItsBooks) {
    open(write("books.mrc", marc21Books()));
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    // Within a cell a space or "; " joins columns, and "|" separates alternatives. The year
    // therefore comes from 260c for the first book and from 264c for the second, and the language
    // from 008/35-37 and from 041a.
    EXPECT_EQ(mapping(), QStringList({"245a 245b", "100a; 700a", "020a", "260c | 264c", "260b",
                                      "300a", "041a | 008/35-37", "", "852h", "", "500a", ""}));
    EXPECT_EQ(window->CodePageBox->currentText(), "utf-8");
    EXPECT_TRUE(window->CodePageBox->findText("marc-8") >= 0);

    window->BitBtn3->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    const QList<QStringList> stored = books();
    ASSERT_EQ(stored.size(), 2);
    // The closing " /" of the title and the comma after the publisher are dropped, "[c1974]"
    // becomes 1974 and "xii, 320 p." becomes 320, while the colon between title and subtitle
    // stays.
    EXPECT_EQ(stored[0],
              QStringList({"Война и мир : роман", "Толстой, Л. Н.", "5-02-011282-2", "1974",
                           "Худож. лит.", "320", "rus", "", "A-12", "Пер. с фр.", ""}));
    EXPECT_EQ(stored[1], QStringList({"Сборник", "Иванов И.; Петров П.", "", "2020", "пусто", "96",
                                      "eng", "", "", "", ""}));
    EXPECT_EQ(script->messages, QStringList({"Импортировано записей: 2"}));
}

TEST_F(MarcImportTest, RusmarcFileInCp1251FillsTheUnimarcMapping) {
    QStringEncoder cp1251("windows-1251");
    auto text = [&cp1251](const char* value) {
        return QByteArray(cp1251(QString::fromUtf8(value)));
    };
    open(write("rusmarc.iso",
               marcRecord({MarcField::data("010", {{'a', "5-7155-0444-9"}}), unimarcGeneral("0189"),
                           MarcField::data("101", {{'a', "rus"}}),
                           MarcField::data("200", {{'a', text("Тихий Дон")}, {'e', text("роман")}}),
                           MarcField::data("210", {{'c', text("Правда")}, {'d', "1985"}}),
                           MarcField::data("215", {{'a', text("349 с.")}}),
                           MarcField::data("330", {{'a', text("О казаках")}}),
                           MarcField::data("675", {{'a', "821.161.1"}}),
                           MarcField::data("700", {{'a', text("Шолохов")}}),
                           MarcField::data("899", {{'j', "B7"}})},
                          ' ')));
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(window->CodePageBox->currentText(), "cp1251");
    // In this format 200 is the title and 700 the author, so the tags differ from the MARC 21 test
    // above. The " : " in the first cell is written into the value, giving "Тихий Дон : роман".
    EXPECT_EQ(mapping(), QStringList({"200a : 200e", "700a", "010a", "210d", "210c", "215a", "101a",
                                      "675a", "899j", "", "", "330a"}));
    window->BitBtn3->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(books(),
              QList<QStringList>({{"Тихий Дон : роман", "Шолохов", "5-7155-0444-9", "1985",
                                   "Правда", "349", "rus", "821.161.1", "B7", "", "О казаках"}}));
}

// The window fills the mapping again for a new file until the librarian changes a cell. After that
// the cells already filled stay too: the first one keeps "200a" although the next file is MARC 21.
TEST_F(MarcImportTest, MappingOfTheLibrarianIsKeptAndTheFilledOneReplaced) {
    open(write("books.mrc", marc21Books()));
    const QStringList filled = mapping();
    // Another file of the other format replaces a mapping this way filled.
    open(write("unimarc.mrc",
               marcRecord({unimarcGeneral("50  "), MarcField::data("200", {{'a', "Мать"}})}, ' ')));
    EXPECT_EQ(mapping()[0], "200a");
    // A row the librarian chose stands.
    window->StringGrid1->setCurrentCell(2, 1);
    // setCurrentCell takes the row first, so the click on the title of 100a fills grid row 2,
    // which is mapping()[1]. A fresh filling would give "100a; 700a" there, so the plain "100a"
    // shows that the choice was kept.
    window->DBGrid1TitleClick("100a");
    open(write("books2.mrc", marc21Books()));
    EXPECT_EQ(mapping()[1], "100a");
    EXPECT_EQ(mapping()[0], "200a");
    EXPECT_NE(mapping(), filled);
}

// The same button opens MARC as XML. The title is 300 Cyrillic letters, 600 bytes in UTF-8, and
// the 255 kept are characters, not bytes. The annotation of 10000 letters is kept in full, and the
// warning counts the one record that was cut, not both.
TEST_F(MarcImportTest, ValuesLongerThanTheColumnAreCutAndTheImportSaysSo) {
    const QByteArray longTitle = QString(300, QChar(0x0416)).toUtf8();
    const QByteArray xml = "<collection><record><leader>00000nam a2200000   4500</leader>"
                           "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">" +
                           longTitle +
                           "</subfield></datafield>"
                           "<datafield tag=\"520\" ind1=\" \" ind2=\" \"><subfield code=\"a\">" +
                           QByteArray(10000, 'a') +
                           "</subfield></datafield></record>"
                           "<record><leader>00000nam a2200000   4500</leader>"
                           "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">"
                           "Short</subfield></datafield></record></collection>";
    open(write("long.xml", xml));
    window->BitBtn3->click();
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    const QList<QStringList> stored = books();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0][0], QString(255, QChar(0x0416)));
    EXPECT_EQ(stored[0][10].size(), 10000);
    EXPECT_EQ(script->messages, QStringList({"Импортировано записей: 2\n"
                                             "1 записей: поля обрезаны по ширине колонки"}));
}

TEST_F(MarcImportTest, DamagedFileIsRefusedWholeWithItsRecordNumber) {
    const QByteArray good = marcRecord({MarcField::data("245", {{'a', "One"}})});
    // Four bytes are missing from the end of the third record; the two before it are whole, yet
    // they are not kept either.
    const QString file = write("cut.mrc", good + good + good.left(good.size() - 4));
    open(file);
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("cut.mrc")) << script->errors[0].toStdString();
    EXPECT_TRUE(script->errors[0].contains("запись 3")) << script->errors[0].toStdString();
    EXPECT_FALSE(window->Table1->active());
    EXPECT_EQ(window->Table1->recordCount(), 0);
}

TEST_F(MarcImportTest, ChosenCharacterSetRereadsTheFile) {
    QStringEncoder cp1251("windows-1251");
    // MARC 21 says MARC-8 in its leader, but a Russian program wrote code page 1251.
    open(write("lying.mrc",
               marcRecord({MarcField::data("245", {{'a', cp1251(QString("Идиот"))}})}, ' ')));
    EXPECT_EQ(window->CodePageBox->currentText(), "marc-8");
    window->CodePageBox->setCurrentText("cp1251");
    // setCurrentText does not emit activated, which Qt keeps for choices made by the user, so the
    // test emits it to start the rereading.
    emit window->CodePageBox->activated(window->CodePageBox->currentIndex());
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(window->Table1->fieldByName("245a").asString(), "Идиот");
}

TEST(MarcMapping, NumbersComeOutOfTheirTexts) {
    // A number outside brackets wins over one inside them: "[8], 96 с." gives 96. "[1990?]" has no
    // other, so it gives 1990. Text without digits gives 0, as does an empty one.
    const std::pair<const char*, int> cases[] = {
        {"[c1974]", 1974}, {"xii, 320 p.", 320}, {"[8], 96 с.", 96}, {"c2005.", 2005},
        {"2 т.", 2},       {"[1990?]", 1990},    {"б. г.", 0},       {"", 0}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(MarcMapping::numberIn(QString::fromUtf8(text)), number) << text;
}

TEST(MarcMapping, CellsJoinTheirColumnsAndTakeTheFirstAlternativeThatHasAValue) {
    const QStringList values{"Война и мир :", "роман /", ""};
    // The cell asks for a term by its number, columns()[term] gives its column name, and the place
    // of that name in columns picks the value. A name not found gives index -1, for which
    // QList::value returns an empty string.
    auto value = [&values](const char* cell, QStringList columns) {
        const MarcCell parsed{QString(cell)};
        return parsed.value(
            [&](int term) { return values.value(int(columns.indexOf(parsed.columns()[term]))); });
    };
    const QStringList columns{"245a", "245b", "264c"};
    // Joined by a space, the colon that ends the first value stays as the link between the two.
    // Joined by "; " it is dropped, and in both cases so is the closing slash.
    EXPECT_EQ(value("245a 245b", columns), "Война и мир : роман");
    EXPECT_EQ(value("245a; 245b", columns), "Война и мир; роман");
    EXPECT_EQ(value("264c | 245b", columns), "роман");
    EXPECT_EQ(value("264c", columns), "");
    EXPECT_TRUE(MarcMapping::isCell("260c | 264c"));
    EXPECT_TRUE(MarcMapping::isCell("008/35-37"));
    EXPECT_FALSE(MarcMapping::isCell("TITLE"));
}

} // namespace
