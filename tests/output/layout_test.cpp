/*
 * Drives the report window through its own buttons and checks the column layout twice over: in the
 * grid, and in the bytes of the layout files that are saved and opened. A test queues a file name
 * as the answer to the next dialog and clicks the save or open button, then compares the grid, the
 * options, the title box, the recorded errors or the file. Such a file holds three option lines,
 * the title, and then three lines for each column: field, title and width. The grid shows the same
 * column from top to bottom as field, title and sample, and the sample is not part of the file.
 */
#include "ReportFixture.h"
#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

namespace {

// The ten lines of the layout with only the serial-number option, the title
// "Список книг" and the columns NUMBERB "Номер" 60 and NAMEB "Название" 240.
const QByteArray TwoColumnLayout = "n\r\nx\r\nn\r\n"
                                   "\xD1\xEF\xE8\xF1\xEE\xEA\x20\xEA\xED\xE8\xE3\r\n"
                                   "NUMBERB\r\n"
                                   "\xCD\xEE\xEC\xE5\xF0\r\n"
                                   "60\r\n"
                                   "NAMEB\r\n"
                                   "\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5\r\n"
                                   "240\r\n";

// The columns that TwoColumnLayout describes, in the form layout() returns them. The two constants
// are compared with each other through save and open, so a change to one needs the same change in
// the other.
const QList<LayoutColumn> TwoColumns{{"NUMBERB", "Номер", 60}, {"NAMEB", "Название", 240}};

// Adds the steps the layout tests share on top of the report fixture. The answer has to be queued
// before the click, because the dialog is asked during the click, and a dialog that finds no
// answer counts as cancelled.
class LayoutTest : public ReportTest {
protected:
    void save(const QString& name) {
        shown.fileAnswers.push_back(path(name));
        window->BitBtn6->click();
    }
    void open(const QString& name) {
        shown.fileAnswers.push_back(path(name));
        window->BitBtn5->click();
    }
    // Writes the bytes under one fixed name and opens that file, so a test may call this several
    // times with different content.
    void openBytes(const QByteArray& bytes) {
        putBytes(path("in.rpt"), bytes);
        open("in.rpt");
    }
    // Fills the grid with five columns, each with a sample in row 2. Files with fewer columns are
    // then opened over it, and a column or sample that outlives the opening shows up in the
    // comparison.
    void setFiveColumns() {
        setLayout({{"A", "a", 10}, {"B", "b", 20}, {"C", "c", 30}, {"D", "d", 40}, {"E", "e", 50}});
        for (int column = 0; column < 5; ++column)
            grid()->setCell(column, 2, "sample");
    }
};

TEST_F(LayoutTest, StartsWithOneEmptyColumnAndEveryOptionUnticked) {
    // The parentheses around the braced list keep its commas from being taken as separators of the
    // macro's arguments.
    EXPECT_EQ(layout(), (QList<LayoutColumn>{{"", "", 120}}));
    EXPECT_EQ(grid()->rowCount(), 3);
    EXPECT_EQ(grid()->fixedRows(), 1);
    EXPECT_EQ(optionStates(), (QList<bool>{false, false, false}));
    EXPECT_EQ(options()->item(0)->text(), "Дата");
    EXPECT_EQ(options()->item(1)->text(), "Порядковый №");
    EXPECT_EQ(options()->item(2)->text(), "Итоговая строка");
    EXPECT_FALSE(options()->isVisible());
    EXPECT_EQ(window->Edit1->text(), "");
    EXPECT_EQ(window->size(), QSize(800, 581));
}

TEST_F(LayoutTest, DialogsFilterRptFilesFromTheLayoutFolder) {
    save("a.rpt");
    open("a.rpt");
    // Stops the test here if a dialog was not recorded, since the loop below would pass on an
    // empty list without checking anything.
    ASSERT_EQ(shown.fileDialogs.size(), 2);
    for (const FileDialogOptions& dialog : shown.fileDialogs) {
        EXPECT_EQ(dialog.filter, "Отчет|*.rpt");
        EXPECT_EQ(dialog.defaultExt, "rpt");
        EXPECT_EQ(dialog.initialDir, library.folder() + "/rep");
    }
}

TEST_F(LayoutTest, EmptyLayoutSavesSevenLines) {
    save("empty.rpt");
    // Three unticked options, an empty title, and the one empty column as empty field, empty title
    // and 120: 3 + 1 + 3 = 7 lines.
    EXPECT_EQ(fileBytes(path("empty.rpt")), QByteArray("n\r\nn\r\nn\r\n\r\n\r\n\r\n120\r\n"));
    EXPECT_TRUE(shown.errors.isEmpty());
}

TEST_F(LayoutTest, TwoColumnLayoutSavesTenLines) {
    setOptions(false, true, false);
    window->Edit1->setText("Список книг");
    setLayout(TwoColumns);
    grid()->setCell(0, 2, "17"); // the sample row is not saved
    save("books.rpt");
    EXPECT_EQ(fileBytes(path("books.rpt")), TwoColumnLayout);
}

TEST_F(LayoutTest, SavingReplacesAnExistingFileWhole) {
    // The old content is 500 bytes and the new one 20, so an overwrite that did not shorten the
    // file would leave a tail of z.
    putBytes(path("old.rpt"), QByteArray(500, 'z'));
    save("old.rpt");
    EXPECT_EQ(fileBytes(path("old.rpt")), QByteArray("n\r\nn\r\nn\r\n\r\n\r\n\r\n120\r\n"));
    // The pattern also matches longer names that begin with old.rpt, so a temporary or backup file
    // left beside the layout would fail this.
    EXPECT_EQ(QDir(library.folder()).entryList({"old.rpt*"}, QDir::Files), QStringList{"old.rpt"});
}

TEST_F(LayoutTest, CancelledDialogsDoNothing) {
    setLayout(TwoColumns);
    // No answer is queued for either click, which the dialogs take as a cancel.
    window->BitBtn6->click();
    window->BitBtn5->click();
    EXPECT_EQ(layout(), TwoColumns);
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(QDir(library.folder()).entryList({"*.rpt"}, QDir::Files), QStringList());
}

TEST_F(LayoutTest, OpeningTwoColumnsIntoFiveLeavesTwoWithoutSamples) {
    setFiveColumns();
    openBytes(TwoColumnLayout);
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(optionStates(), (QList<bool>{false, true, false}));
    EXPECT_EQ(window->Edit1->text(), "Список книг");
    EXPECT_EQ(layout(), TwoColumns);
    EXPECT_EQ(grid()->cell(0, 2), "");
    EXPECT_EQ(grid()->cell(1, 2), "");
    // The third column held C, c and a sample before the opening. Adding a column in that place
    // has to give a fresh one, not bring the old cells back.
    window->BitBtn3->click();
    EXPECT_EQ(layout().value(2), (LayoutColumn{"", "", 120}));
    EXPECT_EQ(grid()->cell(2, 2), "");
}

TEST_F(LayoutTest, OnlyASingleLowerCaseXTicksAnOption) {
    // Upper-case X and x followed by a blank do not count as ticks, so just the third line sets
    // its option. The fourth line is the title.
    openBytes("X\r\nx \r\nx\r\nT\r\n");
    EXPECT_EQ(optionStates(), (QList<bool>{false, false, true}));
    // The second file also has to untick the third option, which the first file left ticked.
    openBytes("x\r\n\r\nxx\r\n\r\n");
    EXPECT_EQ(optionStates(), (QList<bool>{true, false, false}));
}

TEST_F(LayoutTest, FileWithoutColumnsLeavesOneEmptyColumn) {
    setFiveColumns();
    // The file ends after its first option. The lines it lacks read as unticked options and an
    // empty title, and no width is asked for, so there is no error.
    openBytes("x\r\n");
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(optionStates(), (QList<bool>{true, false, false}));
    EXPECT_EQ(window->Edit1->text(), "");
    EXPECT_EQ(layout(), (QList<LayoutColumn>{{"", "", 120}}));
    EXPECT_EQ(grid()->cell(0, 2), "");
}

// A width that is no number stops the reading; what was read stays.
TEST_F(LayoutTest, FileCutInsideAColumnGroupKeepsWhatWasRead) {
    // Each tail follows one complete column. The first ends before the width, which then reads as
    // an empty string. The third has a valid width of 240, but its last empty line starts another
    // column whose width is absent. The fourth shows that a trailing blank is not trimmed from a
    // number.
    const struct {
        QByteArray tail;
        QString error;
    } cases[] = {
        {"NAMEB\r\n\xCD\xE0\xE7\xE2\r\n", "'' is not a valid integer value"},
        {"NAMEB\r\n\xCD\xE0\xE7\xE2\r\n12a\r\nAVTOR\r\n", "'12a' is not a valid integer value"},
        {"NAMEB\r\n\xCD\xE0\xE7\xE2\r\n240\r\n\r\n", "'' is not a valid integer value"},
        {"NAMEB\r\n\xCD\xE0\xE7\xE2\r\n240 \r\n", "'240 ' is not a valid integer value"},
    };
    for (const auto& test : cases) {
        // Errors pile up across the cases in one window, so the records are emptied before each
        // opening.
        shown.clearRecords();
        openBytes("n\r\nx\r\nn\r\nT\r\nNUMBERB\r\nN\r\n60\r\n" + test.tail);
        EXPECT_EQ(shown.errors, QStringList{test.error});
        EXPECT_EQ(optionStates(), (QList<bool>{false, true, false}));
        EXPECT_EQ(window->Edit1->text(), "T");
        const QList<LayoutColumn> read = layout();
        // The size is checked from below because the third tail gets as far as beginning another
        // column. It must be an assertion, as the lines after it index the list.
        ASSERT_GE(read.size(), 2);
        EXPECT_EQ(read[0], (LayoutColumn{"NUMBERB", "N", 60}));
        EXPECT_EQ(read[1].field, "NAMEB");
        EXPECT_EQ(read[1].title, "Назв");
    }
}

// The grid's widest column is 1,048,575 pixels: a wider width is refused
// as a width that is no number is, and the reading stops there.
TEST_F(LayoutTest, AWidthBeyondTheWidestColumnIsRefused) {
    // The values stand on both sides of two limits. 1048575 is accepted and 1048576 is refused by
    // the column limit. 2147483647 still fits a signed 32-bit integer and is refused by the same
    // limit, while 2147483648 does not fit and is reported as no integer.
    const struct {
        QByteArray width;
        QString error; // empty: read as it stands
    } cases[] = {
        {"1048575", ""},
        {"1048576", "Ширина столбца '1048576' больше наибольшей возможной (1048575)"},
        {"2147483647", "Ширина столбца '2147483647' больше наибольшей возможной (1048575)"},
        {"2147483648", "'2147483648' is not a valid integer value"},
    };
    for (const auto& test : cases) {
        shown.clearRecords();
        // Starting from five columns makes the size of 2 in the refused cases meaningful: neither
        // the old columns to the right nor the AVTOR group after the bad width may be there.
        setFiveColumns();
        openBytes("n\r\nx\r\nn\r\nT\r\nNUMBERB\r\nN\r\n60\r\nNAMEB\r\nName\r\n" + test.width +
                  "\r\nAVTOR\r\nA\r\n80\r\n");
        const QList<LayoutColumn> read = layout();
        ASSERT_GE(read.size(), 2) << test.width.constData();
        EXPECT_EQ(read[0], (LayoutColumn{"NUMBERB", "N", 60}));
        if (test.error.isEmpty()) {
            EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
            EXPECT_EQ(read, (QList<LayoutColumn>{{"NUMBERB", "N", 60},
                                                 {"NAMEB", "Name", test.width.toInt()},
                                                 {"AVTOR", "A", 80}}));
        } else {
            EXPECT_EQ(shown.errors, QStringList{test.error});
            EXPECT_EQ(read.size(), 2);
            EXPECT_EQ(read[1].field, "NAMEB");
        }
    }
}

// A failed opening must leave the current columns alone, so they may be given up only once the
// file is known to open.
TEST_F(LayoutTest, MissingFileShowsFileNotFoundAndChangesNothing) {
    setLayout(TwoColumns);
    open("none.rpt");
    EXPECT_EQ(shown.errors, QStringList{"File not found"});
    EXPECT_EQ(layout(), TwoColumns);
}

TEST_F(LayoutTest, UnreadableOrUnwritableFileShowsTheIoError) {
    // A folder that bears the file's name can be neither read nor written as a file, which gives
    // error 21 both ways. The third path lies in a folder that does not exist, and saving there
    // reports the file as not found.
    QDir(library.folder()).mkdir("folder.rpt");
    open("folder.rpt");
    save("folder.rpt");
    save("no/such/folder.rpt");
    EXPECT_EQ(shown.errors, QStringList({"I/O error 21", "I/O error 21", "File not found"}));
    EXPECT_EQ(layout(), (QList<LayoutColumn>{{"", "", 120}}));
}

TEST_F(LayoutTest, SavedLayoutOpensAgainAsItWas) {
    setOptions(true, false, true);
    window->Edit1->setText("Читатели цеха");
    // An empty title and a width of 0 are kept as they are, not replaced by the 120 of a new
    // column.
    setLayout({{"NAMEP", "ФИО", 200}, {"JOB", "", 0}, {"TABNUMBER", "Таб. №", 77}});
    grid()->setCell(0, 2, "Иванов");
    save("round.rpt");
    // Options, title and columns are all changed after the save, so what is compared below can
    // come only from the file.
    setOptions(false, false, false);
    window->Edit1->clear();
    setFiveColumns();
    open("round.rpt");
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(optionStates(), (QList<bool>{true, false, true}));
    EXPECT_EQ(window->Edit1->text(), "Читатели цеха");
    EXPECT_EQ(layout(), (QList<LayoutColumn>{
                            {"NAMEP", "ФИО", 200}, {"JOB", "", 0}, {"TABNUMBER", "Таб. №", 77}}));
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(grid()->cell(column, 2), "");
}

// A layout made for the books opens over the readers' list without complaint.
TEST_F(LayoutTest, BookLayoutOpensOverTheReadersList) {
    putBytes(path("books.rpt"), TwoColumnLayout);
    addReaders({reader(1, "Иванов")});
    addListRows({{2, 1, "", "Иванов"}});
    loadList(2);
    open("books.rpt");
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(layout(), TwoColumns);
}

TEST_F(LayoutTest, AddFieldAppendsAnEmptyColumnOf120) {
    setLayout({{"NUMBERB", "Номер", 60}});
    window->BitBtn3->click();
    window->BitBtn3->click();
    EXPECT_EQ(layout(),
              (QList<LayoutColumn>{{"NUMBERB", "Номер", 60}, {"", "", 120}, {"", "", 120}}));
}

// With one column left the button does nothing at all: the title typed into that column survives
// too.
TEST_F(LayoutTest, RemoveFieldKeepsTheLastColumn) {
    grid()->setCell(0, 1, "Номер");
    window->BitBtn4->click();
    EXPECT_EQ(layout(), (QList<LayoutColumn>{{"", "Номер", 120}}));
}

TEST_F(LayoutTest, RemoveFieldTakesTheRightmostColumnWhicheverIsCurrent) {
    setLayout({{"A", "a", 10}, {"B", "b", 20}, {"C", "c", 30}});
    grid()->setCurrentCell(1, 0);
    window->BitBtn4->click();
    EXPECT_EQ(layout(), (QList<LayoutColumn>{{"A", "a", 10}, {"B", "b", 20}}));
    // A column added again in its place starts empty.
    window->BitBtn3->click();
    EXPECT_EQ(layout().value(2), (LayoutColumn{"", "", 120}));
}

// A click on a list heading writes the field name into row 0 and the value of the list's current
// row into row 2 of the current grid column. The title in row 1 and the other column stay
// untouched.
TEST_F(LayoutTest, TitleClickFillsTheCurrentColumnsFieldAndSample) {
    listBooks({book(17, "Война и мир")});
    setLayout({{"NUMBERB", "Номер", 60}, {"", "Название книги", 120}});
    grid()->setCurrentCell(1, 1);
    QHeaderView* titles = window->DBGrid1->horizontalHeader();
    const int section = DataM->QLIST->fieldIndex("NAMEB");
    ASSERT_GE(section, 0);
    // The list is wider than its view may be, so the column is scrolled into sight first;
    // otherwise the click position could fall outside the viewport.
    window->DBGrid1->scrollTo(window->DBGrid1->model()->index(0, section));
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(section) + 5, titles->height() / 2));
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_EQ(layout(),
              (QList<LayoutColumn>{{"NUMBERB", "Номер", 60}, {"NAMEB", "Название книги", 120}}));
    EXPECT_EQ(grid()->cell(1, 2), "Война и мир");
    EXPECT_EQ(grid()->cell(0, 2), "");
}

// Without a book row there is no value to show. The field name is still set, and the old sample
// has to be cleared, not kept beside a field it does not belong to.
TEST_F(LayoutTest, TitleClickOverAnEmptyListGivesAnEmptySample) {
    loadList(1);
    grid()->setCell(0, 2, "old");
    window->DBGrid1TitleClick("AVTOR");
    EXPECT_EQ(grid()->cell(0, 0), "AVTOR");
    EXPECT_EQ(grid()->cell(0, 2), "");
}

TEST_F(LayoutTest, ListShowsEveryColumnOfTheList) {
    listBooks({book(1, "А"), book(2, "Б")});
    EXPECT_EQ(window->DBGrid1->model()->columnCount(), 15);
    EXPECT_EQ(window->DBGrid1->model()->rowCount(), 2);
    EXPECT_TRUE(window->DBGrid1->isReadOnly());
    EXPECT_TRUE(window->DBGrid1->horizontalHeader()->font().bold());
    EXPECT_TRUE(window->DBGrid1->horizontalHeader()->font().underline());
}

// The button keeps its state when the window is closed and shown again, and the options must agree
// with it after the reopening.
TEST_F(LayoutTest, ServiceButtonShowsTheOptionsWhileDown) {
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    window->SpeedButton1->click();
    EXPECT_TRUE(options()->isVisible());
    window->close();
    dialogs().showModal(*window);
    EXPECT_TRUE(window->SpeedButton1->isChecked());
    EXPECT_TRUE(options()->isVisible());
    window->SpeedButton1->click();
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_FALSE(options()->isVisible());
}

// The same window object is shown twice, so showing it must not reset the layout or the title.
TEST_F(LayoutTest, F9ClosesAndTheLayoutStaysForTheNextOpening) {
    setLayout(TwoColumns);
    window->Edit1->setText("Список");
    window->findChild<QAction*>("N1")->trigger();
    EXPECT_FALSE(window->isVisible());
    dialogs().showModal(*window);
    EXPECT_EQ(layout(), TwoColumns);
    EXPECT_EQ(window->Edit1->text(), "Список");
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LayoutTest, ColumnBordersCanBeDraggedInTheFieldRow) {
    // The first column begins at the left edge of the viewport, so its width of 120 is also the
    // position of its right border. Dragging that by 40 gives 160.
    const int border = grid()->columnWidth(0);
    const int y = grid()->rowViewportPosition(0) + 10;
    QWidget* cells = grid()->viewport();
    QTest::mousePress(cells, Qt::LeftButton, {}, QPoint(border, y));
    // The move is built by hand so that it carries the left button as held down, which is what
    // makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 40, y),
                     cells->mapToGlobal(QPointF(border + 40, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(cells, &move);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, QPoint(border + 40, y));
    EXPECT_EQ(grid()->columnWidth(0), 160);
}

TEST_F(LayoutTest, OnlyTitleAndSampleRowsAreEditable) {
    EXPECT_FALSE(grid()->item(0, 0)->flags() & Qt::ItemIsEditable);
    // setCell takes the column first and item takes the row first, so setCell(0, 1) and item(1, 0)
    // mean the same cell.
    grid()->setCell(0, 1, "x");
    grid()->setCell(0, 2, "y");
    EXPECT_TRUE(grid()->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid()->item(2, 0)->flags() & Qt::ItemIsEditable);
}

} // namespace

// Columns added one by one while a layout opens are each marked in the fixed row.
TEST_F(LayoutTest, EveryColumnOfAWideLayoutKeepsItsFixedRow) {
    QByteArray bytes = "n\r\nn\r\nn\r\nT\r\n";
    for (int c = 0; c < 300; ++c)
        bytes += "F" + QByteArray::number(c) + "\r\nt\r\n10\r\n";
    openBytes(bytes);
    ASSERT_EQ(grid()->columnCount(), 300);
    for (int c = 0; c < 300; ++c) {
        QTableWidgetItem* fixed = grid()->item(0, c);
        // A QTableWidget treats a cell without an item as editable, so the item has to exist as
        // well as have the editable flag cleared.
        ASSERT_NE(fixed, nullptr) << c;
        EXPECT_FALSE(fixed->flags() & Qt::ItemIsEditable) << c;
        EXPECT_EQ(grid()->cell(c, 0), "F" + QString::number(c));
    }
}
