/*
 * Checks the report that runReport() makes from the loaded list, the column layout, the title in
 * Edit1 and three options: date, serial number and total. The file holds a title line, an empty
 * line, the column captions, a rule and one line for each row, encoded in Windows-1251 with CRLF
 * ends. A book list goes to book.rep and a reader list to peopl.rep in the current folder, and the
 * viewer is started with the full path once the file is complete. Tests load the list and set the
 * layout before the run, then compare the whole file.
 */
#include "ReportFixture.h"
#include "toolkit/RunTime.h"
#include <QDir>
#include <QFileInfo>

namespace {

// The rule has this length whatever the columns take up.
const QString Rule = QString(84, '-');

QString blanks(int count) {
    return QString(count, ' ');
}

class TextReportTest : public ReportTest {
protected:
    // The raw bytes serve where the encoding itself is tested; reportText() decodes them for
    // comparison with readable text.
    QByteArray report(const QString& name = "book.rep") const { return fileBytes(path(name)); }
    QString reportText(const QString& name = "book.rep") const { return decode1251(report(name)); }
};

// Serial numbers, no date, title "Книги", NUMBERB titled "Номер" 60 pixels wide, book 17.
TEST_F(TextReportTest, WorkedExampleByteForByte) {
    listBooks({book(17, "Война и мир")});
    // The options are, in order, the date in the title, the serial numbers and the total line.
    setOptions(false, true, false);
    window->Edit1->setText("Книги");
    setLayout({{"NUMBERB", "Номер", 60}});
    runReport();
    // The title of 5 characters leaves 75 of 80 free: 38 blanks go before it and 37 after, so the
    // odd one goes to the left. The column is 60 / 8 = 7.5, rounded to 8 characters, and its
    // caption gets 2 blanks before and 1 after. Each column ends with " * ", but the serial
    // number, four wide, with "* ".
    const QByteArray expected = QByteArray(38, ' ') + "\xCA\xED\xE8\xE3\xE8" + QByteArray(37, ' ') +
                                "\r\n"
                                "\r\n"
                                " \xB9  * "
                                "  \xCD\xEE\xEC\xE5\xF0  * \r\n" +
                                QByteArray(84, '-') +
                                "\r\n"
                                "1   * 17       * \r\n";
    EXPECT_EQ(report(), expected);
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(shown.viewed, QStringList{path("book.rep")});
}

// 120, 100, 60, 44, 36 and 4 pixels give 15, 12, 8, 6, 4 and 0 characters.
TEST_F(TextReportTest, ColumnWidthsAreEighthsRoundedHalfToEven) {
    // The value is longer than the widest column, so each data cell shows exactly how many letters
    // its column takes. Halves go to the even neighbour: 12.5 gives 12, while 7.5 gives 8. In the
    // column of width 0 the value vanishes but the caption is written whole.
    listBooks({book(1, "Абвгдежзийклмнопрстуф")});
    setLayout({{"NAMEB", "T", 120},
               {"NAMEB", "T", 100},
               {"NAMEB", "T", 60},
               {"NAMEB", "T", 44},
               {"NAMEB", "T", 36},
               {"NAMEB", "Долгий", 4}});
    runReport();
    EXPECT_EQ(reportText(), crlfText({blanks(80), "",
                                      "       T        *       T      *     T    *    T   *   T  * "
                                      "Долгий * ",
                                      Rule,
                                      "Абвгдежзийклмно * Абвгдежзийкл * Абвгдежз * Абвгде * Абвг * "
                                      " * "}));
}

// No options are set here, so the test also relies on all three being off at the start.
TEST_F(TextReportTest, WithoutSerialNumbersLinesBeginWithTheFirstColumn) {
    listBooks({book(3, "Мать"), book(5, "Идиот")});
    window->Edit1->setText("Список");
    setLayout({{"NUMBERB", "№", 36}, {"NAMEB", "Название", 120}});
    runReport();
    EXPECT_EQ(reportText(),
              crlfText({blanks(37) + "Список" + blanks(37), "", "  №  *    Название     * ", Rule,
                        "3    * Мать            * ", "5    * Идиот           * "}));
}

TEST_F(TextReportTest, DateGoesOnlyIntoTheTitleLineEachTime) {
    listBooks({book(1, "А")});
    setOptions(true, false, false);
    window->Edit1->setText("Отчет");
    setLayout({{"NUMBERB", "Н", 8}});
    // The 19 characters leave 61 free, split 31 and 30. The second run must give the same line:
    // the date is added for the file only, and Edit1 keeps the bare title.
    const QString title = "Отчет от " + today().toString("dd.MM.yyyy");
    ASSERT_EQ(title.size(), 19);
    const QString expected = crlfText({blanks(31) + title + blanks(30), "", "Н * ", Rule, "1 * "});
    runReport();
    EXPECT_EQ(reportText(), expected);
    runReport();
    EXPECT_EQ(reportText(), expected);
    EXPECT_EQ(window->Edit1->text(), "Отчет");
}

// With an empty list no field is looked up, not even one the list lacks.
TEST_F(TextReportTest, EmptyListGivesTheHeadingAndTheTotalOfNought) {
    loadList(1);
    setOptions(false, true, true);
    // The caption comes from the layout alone, so a column with an unknown field still gets its
    // heading.
    setLayout({{"NOSUCH", "Поле", 60}});
    runReport();
    EXPECT_EQ(reportText(),
              crlfText({blanks(80), "", " №  *   Поле   * ", Rule, "Всего выбрано строк: 0"}));
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(shown.viewed.size(), 1);
}

TEST_F(TextReportTest, TotalLineCountsTheDataLines) {
    listBooks({book(1, "А"), book(2, "Б"), book(3, "В")});
    setOptions(false, false, true);
    // One character wide and without a caption: the heading cell is a single blank before the " *
    // ".
    setLayout({{"NAMEB", "", 8}});
    runReport();
    EXPECT_EQ(reportText(), crlfText({blanks(80), "", "  * ", Rule, "А * ", "Б * ", "В * ",
                                      "Всего выбрано строк: 3"}));
}

TEST_F(TextReportTest, TitleOf80OrMoreIsWrittenWhole) {
    loadList(1);
    // 80 is the first length that leaves nothing to centre, and 81 shows that a longer title is
    // not cut. The exclamation mark at the end would be the first character lost.
    for (const int length : {80, 81}) {
        const QString title = QString(length - 1, u'ж') + "!";
        window->Edit1->setText(title);
        runReport();
        // No layout is set, so the report has the one column the window starts with: 15 characters
        // and no caption.
        EXPECT_EQ(reportText(), crlfText({title, "", blanks(15) + " * ", Rule}));
    }
}

TEST_F(TextReportTest, FromRow10000TheSerialNumberTakesFiveCharacters) {
    QList<BookRow> books;
    for (int number = 1; number <= 10001; ++number)
        books.append(book(number));
    listBooks(books);
    setOptions(false, true, false);
    setLayout({{"NUMBERB", "Номер", 60}});
    runReport();
    const QByteArray bytes = report();
    const QList<QByteArray> lines = bytes.split('\n');
    // The four heading lines, the data lines and the empty piece that split() leaves after the
    // last line break.
    ASSERT_EQ(lines.size(), 4 + 10001 + 1);
    // Row n stands at index 4 + n - 1, and splitting at the line feed leaves the carriage return
    // on each line. With 10000 the serial number outgrows its four characters and pushes the rest
    // of the line by one.
    EXPECT_EQ(lines[4 + 9998], "9999* 9999     * \r");
    EXPECT_EQ(lines[4 + 9999], "10000* 10000    * \r");
    EXPECT_EQ(lines[4 + 10000], "10001* 10001    * \r");
}

// Breaks inside a memo break the data line, after the cut to the column.
TEST_F(TextReportTest, MemoLineBreaksBreakTheDataLine) {
    // A break counts towards the 15 characters: 6 letters, the break and 8 more characters give
    // "первая" and "вторая с". Shorter memos are padded over their whole length, so "раз", the
    // break and "два" make 7 and get 8 blanks. A lone line feed comes out as CRLF, and an existing
    // CRLF is not doubled.
    listBooks({book(1, "А", "раз\nдва"), book(2, "Б", "первая\nвторая строка"),
               book(3, "В", "до\r\nпосле")});
    setLayout({{"ANNOT", "Аннотация", 120}, {"NAMEB", "", 8}});
    runReport();
    EXPECT_EQ(reportText(),
              crlfText({blanks(80), "", "   Аннотация    *   * ", Rule, "раз", "два         * А * ",
                        "первая", "вторая с * Б * ", "до", "после       * В * "}));
}

TEST_F(TextReportTest, LongTitleShiftsTheRestOfTheHeader) {
    listBooks({book(1, "А")});
    // The caption has 23 characters in a column of 8 and is not cut, while the data below keep to
    // 8. The heading and the data therefore do not line up from here on.
    setLayout({{"NUMBERB", "Очень длинный заголовок", 60}, {"NAMEB", "Имя", 60}});
    runReport();
    EXPECT_EQ(reportText(), crlfText({blanks(80), "", "Очень длинный заголовок *    Имя   * ", Rule,
                                      "1        * А        * "}));
}

TEST_F(TextReportTest, ValuesAreTheirDisplayText) {
    // The author is left unset and must come out as five blanks, the full width of its column.
    BookRow row = book(4, "Мёртвые души");
    row.entered = QDate(2024, 3, 7);
    row.year = 1842;
    listBooks({row});
    setLayout({{"DATAW", "Дата", 80}, {"YEARB", "Год", 40}, {"AVTOR", "Автор", 40}});
    runReport();
    EXPECT_EQ(reportText(), crlfText({blanks(80), "", "   Дата    *  Год  * Автор * ", Rule,
                                      "07.03.2024 * 1842  *       * "}));
}

TEST_F(TextReportTest, ReadersGivePeoplRepAndEachRunReplacesIt) {
    addReaders({reader(7, "Петров Петр", "Т-7")});
    // The reader is listed twice but must give one line.
    addListRows({{2, 7, "Т-7", "Петров Петр"}, {2, 7, "Т-7", "Петров Петр"}});
    loadList(2);
    setLayout({{"NAMEP", "ФИО", 120}, {"TABNUMBER", "Таб", 60}});
    runReport();
    EXPECT_EQ(reportText("peopl.rep"), crlfText({blanks(80), "", "      ФИО       *    Таб   * ",
                                                 Rule, "Петров Петр     * Т-7      * "}));
    // The second report is shorter than the first, so any remainder of the old file would show in
    // the comparison.
    setLayout({{"NUMBERP", "Н", 8}});
    runReport();
    EXPECT_EQ(reportText("peopl.rep"), crlfText({blanks(80), "", "Н * ", Rule, "7 * "}));
    EXPECT_FALSE(QFileInfo::exists(path("book.rep")));
    EXPECT_EQ(shown.viewed, QStringList({path("peopl.rep"), path("peopl.rep")}));
}

// The report goes to the current folder of the moment: that of the last file chosen.
TEST_F(TextReportTest, ReportLiesInTheFolderOfTheLastFileChosen) {
    QDir(library.folder()).mkdir("rep");
    // The answer has to wait in the queue before the click, which opens the file dialog that takes
    // it.
    shown.fileAnswers.push_back(path("rep/a.rpt"));
    window->BitBtn6->click();
    loadList(1);
    runReport();
    EXPECT_TRUE(QFileInfo::exists(path("rep/book.rep")));
    EXPECT_EQ(shown.viewed, QStringList{path("rep/book.rep")});
}

TEST_F(TextReportTest, ListIsLeftAtItsEnd) {
    listBooks({book(1, "А"), book(2, "Б")});
    setLayout({{"NAMEB", "Название", 120}});
    runReport();
    EXPECT_TRUE(shown.errors.isEmpty());
    // The run walks the list itself and does not go back to the first row, so code that reads
    // QLIST afterwards has to reposition it.
    EXPECT_TRUE(DataM->QLIST->eof());
}

// The error comes while the first data line is built: the lines before stay,
// and the viewer does not show the half-written report.
TEST_F(TextReportTest, FieldNotInTheListStopsAtTheFirstDataLine) {
    listBooks({book(1, "А")});
    for (const QString& field : {QString("NAMEP"), QString()}) {
        shown.clearRecords();
        // The good column comes first, yet its value is not in the file either: a data line is
        // written only once all its cells are built.
        setLayout({{"NUMBERB", "Н", 8}, {field, "Ф", 8}});
        runReport();
        EXPECT_EQ(shown.errors, QStringList{"Field '" + field + "' not found"});
        EXPECT_EQ(reportText(), crlfText({blanks(80), "", "Н * Ф * ", Rule}));
        EXPECT_TRUE(shown.viewed.isEmpty());
    }
}

TEST_F(TextReportTest, FailedWriteIsShownAndTheViewerNotStarted) {
    // The device exists on Linux and refuses every write with error 28, no space left; where it is
    // absent there is nothing to test with.
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(QFile::link("/dev/full", path("book.rep")));
    listBooks({book(1, "А")});
    setLayout({{"NAMEB", "Название", 120}});
    runReport();
    EXPECT_EQ(shown.errors, QStringList{"I/O error 28"});
    EXPECT_TRUE(shown.viewed.isEmpty());
}

TEST_F(TextReportTest, FileThatCannotBeCreatedIsShownAndNothingElseHappens) {
    // Opening a folder for writing fails with error 21, so the report stops before its first line.
    ASSERT_TRUE(QDir(library.folder()).mkdir("book.rep"));
    loadList(1);
    runReport();
    EXPECT_EQ(shown.errors, QStringList{"I/O error 21"});
    EXPECT_TRUE(shown.viewed.isEmpty());
}

// Dialogs whose viewer cannot be started.
class NoViewer : public ScriptedDialogs {
public:
    void startViewer(const QString&) override { throw FileError("No such file or directory (2)"); }
};

TEST_F(TextReportTest, ViewerThatCannotStartLeavesTheReport) {
    auto failing = std::make_unique<NoViewer>();
    NoViewer& noViewer = *failing;
    setDialogs(std::move(failing));
    loadList(1);
    runReport();
    EXPECT_EQ(noViewer.errors, QStringList{"No such file or directory (2)"});
    // The viewer is started after the report is finished, so its failure costs nothing of the
    // file.
    EXPECT_EQ(reportText(), crlfText({blanks(80), "", blanks(15) + " * ", Rule}));
}

} // namespace
