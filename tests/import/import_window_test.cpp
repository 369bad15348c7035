// The import window over a fresh library, with scripted dialogs and foreign
// tables written by the tests (and the shared real files where they are).
#include "data/DAT.h"
#include "data/Transaction.h"
#include "import/inputf.h"
#include "support/DbfWriter.h"
#include "support/Fixture.h"
#include "support/TestData.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStringEncoder>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A row of dbook as books() reads it. The members stand in the order of the columns selected
// there, since books() fills the struct by position: a member moved here without its column lands
// in the wrong place.
struct Book {
    int number;
    QString title;
    QString author;
    QString code;
    int year;
    QString publisher;
    int volume;
    QString lang;
    QString specialCode;
    QString placeCode;
    QString binding;
    QString note;
    QString annotation;
    QDate entered;
    int loan;
};

// Every test gets a library, scripted dialogs and a window of its own. The helpers work the window
// as a user would, by clicks on its buttons, grid and titles, and books() then reads the result
// back from the database, not from the window.
class ImportWindowTest : public testing::Test {
protected:
    // The dialogs are installed before the window is built, and the library, being a member,
    // exists before both.
    void SetUp() override {
        script = &installScriptedDialogs();
        window = std::make_unique<Tfinp>();
    }
    // Undone in the reverse order, so the window goes while its dialogs are still installed. This
    // also runs after a skipped SetUp, where window is null and reset() does nothing.
    void TearDown() override {
        window.reset();
        setDialogs(nullptr);
    }

    // Under the scripted dialogs showModal returns with the window still open, so a test can go on
    // to click in it.
    void show() {
        dialogs().showModal(*window);
        QApplication::setActiveWindow(window.get());
    }

    // Foreign files are written to the library's own folder.
    QString path(const QString& name) const { return library.folder() + '/' + name; }

    // A dBase table of books: title, author, year as text, pages, memo.
    QString writeBooks(const QString& name, const QList<QList<QByteArray>>& rows) {
        // The last argument is the language driver mark of the file. The texts are encoded in
        // windows-1251 to agree with it, and the opening test expects cp1251 in the box.
        DbfWriter writer({{"TITLE", 'C', 40},
                          {"AUTHOR", 'C', 30},
                          {"YEAR", 'C', 6},
                          {"PAGES", 'N', 5},
                          {"ABOUT", 'M'}},
                         0xC9);
        QStringEncoder cp1251("windows-1251");
        for (const QList<QByteArray>& row : rows) {
            QList<QByteArray> encoded;
            // The literals are UTF-8 and the field widths count bytes, so each value is recoded
            // first: "Война и мир" takes 20 bytes in UTF-8 but 11 in windows-1251, one for each
            // character.
            for (const QByteArray& value : row)
                encoded << QByteArray(cp1251(QString::fromUtf8(value)));
            writer.addRecord(encoded);
        }
        const QString file = path(name);
        writer.write(file);
        return file;
    }

    // The second book has an empty memo, and the first and third share their year and memo, so
    // tests that tell the rows apart go by title or author.
    QString threeBooks() {
        return writeBooks("books.dbf", {{"Война и мир", "Толстой Л.Н.", "1869", "1225", "Роман"},
                                        {"Тихий Дон", "Шолохов М.А.", "1940", "1500", ""},
                                        {"Идиот", "Достоевский Ф.М.", "1869", "640", "Роман"}});
    }

    // The answer is queued before the click, because the file dialog is asked for inside it. A
    // click with no answer left in the queue counts as a cancelled dialog.
    void openTable(const QString& file) {
        script->fileAnswers.push_back(file);
        window->BitBtn2->click();
    }

    // Rows count from the heading row 0, so row 1 is the title and row 12 the annotation. The
    // model index takes the row first, while cell() takes the column first.
    void selectRow(int row) {
        StringGrid* grid = window->StringGrid1;
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The field names in the order the preview shows them, read from the header of its model.
    QStringList titles() const {
        QStringList list;
        const QAbstractItemModel* model = window->DBGrid1->model();
        for (int c = 0; c < model->columnCount(); ++c)
            list << model->headerData(c, Qt::Horizontal).toString();
        return list;
    }

    // Clicks the middle of a column title. The assertion leaves only this helper when the title is
    // missing: the test is marked as failed but runs on.
    void clickTitle(const QString& title) {
        const int column = titles().indexOf(title);
        ASSERT_GE(column, 0) << title.toStdString();
        QHeaderView* header = window->DBGrid1->horizontalHeader();
        // A title scrolled out of sight can't be clicked, so its column is brought into view
        // first. The position for the click is computed after that, as it depends on the
        // scrolling.
        window->DBGrid1->horizontalScrollBar()->setValue(header->sectionPosition(column));
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                   header->height() / 2));
    }

    // The row must be selected before the title is clicked, since the click writes the field name
    // into whichever row is selected at that moment.
    void map(int row, const QString& field) {
        selectRow(row);
        clickTitle(field);
    }

    QString mapping(int row) const { return window->StringGrid1->cell(2, row); }

    // Reads the whole of dbook afresh at each call. The order by number makes the list index
    // predictable: in a library that was empty, books()[0] is the first record imported.
    static QList<Book> books() {
        Query query;
        query.setSql("select NUMBERB, NAMEB, AVTOR, CODD, YEARB, PABLICY, VOLUME, LANG, KOD2, "
                     "KODM, PEREPL, PRIMAB1, ANNOT, DATAW, NUMBERG from dbook order by numberb");
        query.open();
        QList<Book> list;
        // Fields are taken by their position in the select above, so a column added in the middle
        // shifts all the indexes after it.
        for (; !query.eof(); query.next())
            list << Book{query.field(0).asInteger(), query.field(1).asString(),
                         query.field(2).asString(),  query.field(3).asString(),
                         query.field(4).asInteger(), query.field(5).asString(),
                         query.field(6).asInteger(), query.field(7).asString(),
                         query.field(8).asString(),  query.field(9).asString(),
                         query.field(10).asString(), query.field(11).asString(),
                         query.field(12).asString(), query.field(13).asDate(),
                         query.field(14).asInteger()};
        return list;
    }

    // Just the book numbers in ascending order, for checks of the numbering.
    static QList<int> numbers() {
        QList<int> list;
        for (const Book& book : books())
            list << book.number;
        return list;
    }

    TestLibrary library;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<Tfinp> window;
};

TEST_F(ImportWindowTest, MappingTableAndControlsAtCreation) {
    show();
    for (const char* name : {"Panel1", "BitBtn1", "BitBtn2", "BitBtn3", "DBGrid1", "Panel2",
                             "Label1", "StringGrid1", "StatusBar1", "CodePageBox"})
        EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(window->BitBtn2->text(), "Открыть");
    EXPECT_EQ(window->BitBtn3->text(), "Импортировать данные");
    EXPECT_EQ(window->BitBtn1->text(), "Закрыть");
    EXPECT_EQ(window->Label1->text(), "Структура базы данных книг:");
    // The open button takes no focus from the Tab key.
    EXPECT_FALSE(window->BitBtn2->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(window->DBGrid1->height(), 140);

    StringGrid* grid = window->StringGrid1;
    EXPECT_EQ(grid->columnCount(), 3);
    // One heading row and twelve book fields.
    EXPECT_EQ(grid->rowCount(), 13);
    // The number column may widen for its font, taking from the field column.
    EXPECT_GE(grid->columnWidth(0), 22);
    EXPECT_EQ(grid->columnWidth(1), 154);
    // The two widths are checked by their sum, 186: if the number column grows from 22 to 26, the
    // field column has to shrink from 164 to 160.
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(2), 22 + 164);
    EXPECT_EQ(grid->rowHeight(5), 20);
    EXPECT_EQ(grid->cell(0, 0), "№");
    EXPECT_EQ(grid->cell(1, 0), "Поле базы данных");
    EXPECT_EQ(grid->cell(2, 0), "Поле импорта");
    const QStringList captions{"Название",     "Автора",      "Код",          "Год издания",
                               "Издательство", "Кол-во стр.", "Язык издания", "Шифр",
                               "Код места",    "Переплет",    "Примечание",   "Аннотация"};
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(grid->cell(0, row), QString::number(row));
        EXPECT_EQ(grid->cell(1, row), captions[row - 1]);
        EXPECT_EQ(grid->cell(2, row), "");
    }
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(window->StatusBar1->panelCount(), 1);

    // The popup menu holds the close command alone, and triggering it must hide the window just as
    // the close button does.
    QList<QAction*> items = window->popupMenu()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "Закрыть");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::Key_F9));
    items[0]->trigger();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ImportWindowTest, OpeningShowsTheForeignFieldsAsTitles) {
    show();
    const QString file = threeBooks();
    openTable(file);
    ASSERT_EQ(script->fileDialogs.size(), 1);
    // The filter is a flat list of name and pattern pairs, with several patterns of one entry
    // separated by spaces.
    EXPECT_EQ(script->fileDialogs[0].filter,
              "paradox|*.db|dbase|*.dbf|MARC|*.mrc *.iso *.marc *.xml|все файлы|*");
    ASSERT_TRUE(window->Table1->active());
    EXPECT_EQ(window->Table1->tableName(), file);
    EXPECT_EQ(window->Table1->databaseName(), "");
    EXPECT_EQ(titles(), QStringList({"TITLE", "AUTHOR", "YEAR", "PAGES", "ABOUT"}));
    EXPECT_EQ(window->Table1->recordCount(), 3);
    EXPECT_EQ(window->CodePageBox->currentText(), "cp1251");
    EXPECT_TRUE(window->CodePageBox->isEnabled());

    // Cancelling the dialog leaves the table as it was.
    window->BitBtn2->click();
    // The queue of answers was emptied by the first opening, so this second click got none.
    EXPECT_TRUE(window->Table1->active());
    EXPECT_TRUE(script->errors.isEmpty());
}

// With no row mapped, each foreign record still makes a book. Title, author and publisher get the
// word "пусто", the other texts stay empty and the numbers are 0.
TEST_F(ImportWindowTest, ImportWithoutMappingFillsDefaultsAndNumbersOnFromTheLargest) {
    BookRow old;
    old.number = 7;
    old.title = "Старая книга";
    addBooks({old});
    show();
    openTable(threeBooks());
    window->BitBtn3->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    const QList<Book> stored = books();
    ASSERT_EQ(stored.size(), 4);
    // stored[0] is the old book 7, so the imported ones are 1 to 3 in the list and bear the
    // numbers 8, 9 and 10.
    for (int i = 1; i <= 3; ++i) {
        const Book& book = stored[i];
        EXPECT_EQ(book.number, 7 + i);
        EXPECT_EQ(book.title, "пусто");
        EXPECT_EQ(book.author, "пусто");
        EXPECT_EQ(book.publisher, "пусто");
        EXPECT_EQ(book.year, 0);
        EXPECT_EQ(book.volume, 0);
        for (const QString& text : {book.code, book.lang, book.specialCode, book.placeCode,
                                    book.binding, book.note, book.annotation})
            EXPECT_EQ(text, "");
        EXPECT_EQ(book.entered, today());
        EXPECT_EQ(book.loan, 0);
    }
    EXPECT_EQ(window->StatusBar1->panelText(0), "");
    // The table stays open, Qd keeps the insert.
    EXPECT_TRUE(window->Table1->active());
    EXPECT_TRUE(DataM->Qd->sql().startsWith("insert into dbook(Numberb"));

    // The same table again adds every record again.
    window->BitBtn3->click();
    // The second run starts from the largest number again, now 10, and adds 11, 12 and 13. Nothing
    // checks for books already imported.
    EXPECT_EQ(numbers(), QList<int>({7, 8, 9, 10, 11, 12, 13}));
}

// YEAR is a text field and PAGES a numeric one, yet both end up in integer columns, while a title
// or a memo is stored as text.
TEST_F(ImportWindowTest, MappedFieldsAreReadAsTextOrAsIntegers) {
    show();
    openTable(threeBooks());
    map(1, "TITLE");
    map(2, "AUTHOR");
    map(4, "YEAR");
    map(6, "PAGES");
    map(12, "ABOUT");
    map(11, "TITLE"); // two rows, one field
    EXPECT_EQ(mapping(1), "TITLE");
    EXPECT_EQ(mapping(11), "TITLE");
    window->BitBtn3->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    const QList<Book> stored = books();
    ASSERT_EQ(stored.size(), 3);
    // The library was empty, so numbering starts at 1.
    EXPECT_EQ(stored[0].number, 1);
    EXPECT_EQ(stored[0].title, "Война и мир");
    EXPECT_EQ(stored[0].note, "Война и мир");
    EXPECT_EQ(stored[0].author, "Толстой Л.Н.");
    EXPECT_EQ(stored[0].year, 1869);
    EXPECT_EQ(stored[0].volume, 1225);
    EXPECT_EQ(stored[0].annotation, "Роман");
    // The publisher row was left unmapped and gets its default.
    EXPECT_EQ(stored[0].publisher, "пусто");
    EXPECT_EQ(stored[1].title, "Тихий Дон");
    // A mapped field that is empty gives an empty annotation.
    EXPECT_EQ(stored[1].annotation, "");
    EXPECT_EQ(stored[2].number, 3);
    EXPECT_EQ(stored[2].author, "Достоевский Ф.М.");
}

// A click on a title overwrites the selected row alone; the selection stays where it is, so a
// second click without a new selection changes the same row again.
TEST_F(ImportWindowTest, ATitleClickReplacesTheMappingOfTheSelectedRow) {
    show();
    openTable(threeBooks());
    clickTitle("AUTHOR"); // row 1 is selected at first
    EXPECT_EQ(mapping(1), "AUTHOR");
    selectRow(12);
    clickTitle("ABOUT");
    EXPECT_EQ(mapping(12), "ABOUT");
    clickTitle("TITLE");
    EXPECT_EQ(mapping(12), "TITLE");
    EXPECT_EQ(mapping(1), "AUTHOR");
    window->BitBtn3->click();
    ASSERT_EQ(books().size(), 3);
    // Row 12 ended on TITLE and row 1 on AUTHOR, so in the second book the annotation holds the
    // title and the title holds the author.
    EXPECT_EQ(books()[1].annotation, "Тихий Дон");
    EXPECT_EQ(books()[1].title, "Шолохов М.А.");
}

TEST_F(ImportWindowTest, ATableInOurOwnFormatIsImportedToo) {
    QTemporaryDir other;
    {
        // The block ends the writing connection before the window opens the same table. The query
        // is declared after the database and so is destroyed before it.
        Database own;
        // A name of its own keeps this database apart from the library that the import writes to.
        own.setDatabaseName("OWN");
        own.setStartFolder(other.path());
        own.setTables(
            {{"CATALOG", {{"NAME", FieldType::Text}, {"PAGES", FieldType::Integer}}, {}}});
        own.open();
        Query insert;
        insert.setDatabaseName("OWN");
        insert.setSql("insert into catalog values('Азбука', 48), ('Букварь', 96)");
        insert.execSQL();
    }
    show();
    // The table is opened by its file, which lies in the dat folder under the start folder.
    openTable(other.path() + "/dat/CATALOG.db");
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(titles(), QStringList({"NAME", "PAGES"}));
    EXPECT_FALSE(window->CodePageBox->isEnabled()); // its texts are Unicode already
    map(1, "NAME");
    map(6, "PAGES");
    window->BitBtn3->click();
    ASSERT_EQ(books().size(), 2);
    EXPECT_EQ(books()[1].title, "Букварь");
    EXPECT_EQ(books()[1].volume, 96);
}

TEST_F(ImportWindowTest, AnEmptyTableAddsNothing) {
    show();
    // The file has a field but no records. Its title still appears in the preview, so the row can
    // be mapped as usual.
    DbfWriter({{"TITLE", 'C', 20}}).write(path("empty.dbf"));
    openTable(path("empty.dbf"));
    map(1, "TITLE");
    window->BitBtn3->click();
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_TRUE(books().isEmpty());
}

// The import button works without an open table: the attempt ends in an error message and must
// leave neither a book nor an open transaction behind.
TEST_F(ImportWindowTest, WithoutATableNothingIsInserted) {
    show();
    window->BitBtn3->click();
    EXPECT_EQ(script->errors, QStringList{"Cannot perform this operation on a closed dataset"});
    EXPECT_TRUE(books().isEmpty());
    // The scope of the failed import is over: a later write stands alone.
    BookRow later;
    later.number = 1;
    later.title = "После ошибки";
    addBooks({later});
    EXPECT_EQ(numbers(), QList<int>{1});
}

// The mapping keeps field names, not links to the open table, so a name can outlive the table it
// was clicked in. It is looked up only when records are imported.
TEST_F(ImportWindowTest, AMappedNameThatIsNoFieldStopsAtTheFirstRecord) {
    show();
    openTable(threeBooks());
    map(2, "AUTHOR");
    DbfWriter other({{"NAME", 'C', 20}});
    other.addRecord({"Азбука"});
    other.write(path("other.dbf"));
    openTable(path("other.dbf"));
    EXPECT_EQ(mapping(2), "AUTHOR"); // another table keeps the mapping
    window->BitBtn3->click();
    EXPECT_EQ(script->errors, QStringList{"Field 'AUTHOR' not found"});
    EXPECT_TRUE(books().isEmpty());
}

// The second record fails on "19x9". The first stays stored, and the third, though valid, is never
// reached.
TEST_F(ImportWindowTest, LettersInTheYearStopTheImportAtThatRecordKeepingThoseBefore) {
    show();
    openTable(writeBooks("years.dbf", {{"Первая", "", "1999", "1", ""},
                                       {"Вторая", "", "19x9", "2", ""},
                                       {"Третья", "", "2001", "3", ""}}));
    map(1, "TITLE");
    map(4, "YEAR");
    window->BitBtn3->click();
    EXPECT_EQ(script->errors, QStringList{"'19x9' is not a valid integer value"});
    const QList<Book> stored = books();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].title, "Первая");
    EXPECT_EQ(stored[0].year, 1999);
    // Committed: another connection sees the book.
    EXPECT_EQ(scalar("select count(*) from dbook").toInt(), 1);
    // A transaction begun and committed here shows that the stopped import finished its own.
    Transaction probe(DataM->Database1); // no transaction is left open
    probe.commit();
}

// Closing hides the window without destroying it, so the mapping is still there when the same
// window is shown again, while the foreign table has been closed.
TEST_F(ImportWindowTest, ClosingKeepsTheMappingAndClosesTheTable) {
    show();
    openTable(threeBooks());
    map(3, "TITLE");
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Table1->active());
    show();
    EXPECT_EQ(mapping(3), "TITLE");
}

TEST_F(ImportWindowTest, TheCodePageCanBeChosenAndThePreviewIsReadAgain) {
    show();
    // cp866 texts under a language driver that names the Windows Western page.
    DbfWriter writer({{"TITLE", 'C', 30}}, 0x57);
    QStringEncoder cp866("cp866");
    writer.addRecord({cp866(QString("Война и мир"))});
    writer.addRecord({cp866(QString("Тихий Дон"))});
    writer.write(path("dos.dbf"));
    openTable(path("dos.dbf"));
    QComboBox* box = window->CodePageBox;
    // The mark names one page and the texts are in another: the box is expected to follow the
    // texts.
    EXPECT_EQ(box->currentText(), "cp866");
    for (const char* choice : {"cp866", "cp1251", "koi8-r", "utf-8", "cp1252"})
        EXPECT_GE(box->findText(choice), 0) << choice;
    EXPECT_EQ(window->Table1->fieldByName("TITLE").asString(), "Война и мир");

    box->setCurrentIndex(box->findText("cp1251"));
    // A QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is emitted by hand to make the window react.
    emit box->activated(box->currentIndex());
    EXPECT_EQ(window->Table1->codePage(), "cp1251");
    // The same bytes read in the wrong page give other letters. Only the reading changes, not the
    // file, which is why going back to cp866 below restores the title.
    EXPECT_NE(window->Table1->fieldByName("TITLE").asString(), "Война и мир");
    EXPECT_EQ(box->currentText(), "cp1251");

    box->setCurrentIndex(box->findText("cp866"));
    emit box->activated(box->currentIndex());
    map(1, "TITLE");
    // The import reads through the page chosen in the box, so the stored title is the one the
    // preview showed.
    window->BitBtn3->click();
    ASSERT_EQ(books().size(), 2);
    EXPECT_EQ(books()[0].title, "Война и мир");
}

TEST_F(ImportWindowTest, ADamagedFileIsAnErrorAndImportsNothing) {
    show();
    const QString file = threeBooks();
    // A plain dBase header for five fields takes 32 + 5 * 32 + 1 = 193 bytes, so a cut at 200
    // leaves the records all but gone.
    ASSERT_TRUE(QFile::resize(file, 200));
    openTable(file);
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("books.dbf")) << script->errors[0].toStdString();
    EXPECT_FALSE(window->Table1->active());
    // The errors are checked before this click, because an import without an open table reports
    // one of its own.
    window->BitBtn3->click();
    EXPECT_TRUE(books().isEmpty());
}

// A table of n books with one text field.
QString manyBooks(const QString& file, int count) {
    // The titles are plain ASCII and need no encoding. The width of 12 leaves seven digits after
    // "Book ".
    DbfWriter writer({{"TITLE", 'C', 12}});
    for (int i = 1; i <= count; ++i)
        writer.addRecord({"Book " + QByteArray::number(i)});
    writer.write(file);
    return file;
}

// Cancels the progress dialog once it shows `after` records done.
void cancelProgressAfter(QWidget* window, int after, std::function<void()> onCancel = {}) {
    // The import runs inside the button's click(), so the test can't act on it from outside. A
    // timer can: it fires whenever the import lets events be processed.
    auto* timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, window, [=] {
        auto* progress = window->findChild<QProgressDialog*>("ImportProgress");
        // The dialog doesn't exist until the import has created it, and the count has to be
        // reached first; until then each timeout does nothing.
        if (!progress || progress->value() < after)
            return;
        // Runs before the cancelling, so a caller can end the process while the import is still
        // under way.
        if (onCancel)
            onCancel();
        progress->cancel();
        // The timer is deleted later, since this code runs within its own signal.
        timer->deleteLater();
    });
    timer->start(0);
}

TEST_F(ImportWindowTest, CancelInTheProgressDialogKeepsTheRecordsImportedSoFar) {
    show();
    // 2000 records above the threshold, so that the dialog appears and plenty are left to import
    // when it is cancelled at 300.
    openTable(manyBooks(path("many.dbf"), Tfinp::ProgressThreshold + 2000));
    map(1, "TITLE");
    // Set before the click, which returns only when the import is over.
    window->progressInterval = 0;
    cancelProgressAfter(window.get(), 300);
    window->BitBtn3->click();
    EXPECT_TRUE(script->errors.isEmpty());
    const QList<int> stored = numbers();
    ASSERT_GE(stored.size(), 300);
    // Fewer books than records shows that the cancelling took effect and the import didn't simply
    // run to its end.
    EXPECT_LT(stored.size(), Tfinp::ProgressThreshold + 2000);
    for (int i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], i + 1);
    // Titles and numbers both count from 1, so the last book stored must carry its own number in
    // its title. A skipped or doubled record would break this.
    EXPECT_EQ(books().last().title, "Book " + QString::number(stored.size()));
    Transaction probe(DataM->Database1);
    probe.commit();
}

TEST_F(ImportWindowTest, SmallImportsShowNoProgressDialog) {
    show();
    // Exactly the threshold still counts as small; the dialog is for larger tables.
    openTable(manyBooks(path("few.dbf"), Tfinp::ProgressThreshold));
    window->progressInterval = 0;
    bool shown = false;
    auto* timer = new QTimer(window.get());
    QObject::connect(timer, &QTimer::timeout, [&] {
        // Once seen, the dialog stays noted, even if it is gone by the next timeout.
        shown = shown || window->findChild<QProgressDialog*>("ImportProgress");
    });
    timer->start(0);
    window->BitBtn3->click();
    // The slot holds a reference to the local variable shown, so the timer is removed before the
    // test ends.
    delete timer;
    EXPECT_FALSE(shown);
    EXPECT_EQ(books().size(), Tfinp::ProgressThreshold);
}

// Run on its own by the next test, in a child process, over the library of
// the folder it is given: stops dead in the middle of an import, as a
// program killed would.
TEST(ImportKilled, Child) {
    // In an ordinary run of all tests the variable is unset and the test skips itself. Only the
    // parent test sets it, for the child process.
    const QString folder = qEnvironmentVariable("ORNA_KILLED_IMPORT_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs as the child of ImportWindowTest.AKilledImportLeavesNothing";
    installScriptedDialogs();
    // The folder is changed before the data module is created, which is given no path and finds
    // its library from there.
    QDir::setCurrent(folder);
    DataM = new TDataM;
    Tfinp window;
    dialogs().showModal(window);
    static_cast<ScriptedDialogs&>(dialogs()).fileAnswers.push_back(folder + "/many.dbf");
    window.BitBtn2->click();
    window.progressInterval = 0;
    // _Exit ends the process at once, without destructors or cleanup, so the open transaction is
    // neither committed nor rolled back by the program. The code 3 tells the parent that the end
    // came in mid-import.
    cancelProgressAfter(&window, 500, [] { std::_Exit(3); });
    window.BitBtn3->click();
    // Reached if the click returns, that is, if no dialog showed 500 records; the code 4 then
    // fails the parent's check.
    std::_Exit(4); // not reached when the import runs
}

// Prepares a library with one book, number 5, lets a child process die while importing into it,
// then opens the library again and expects to find just that book.
TEST_F(ImportWindowTest, AKilledImportLeavesNothingAndTheNumberingIntact) {
    QTemporaryDir folder;
    {
        // A library of its own for the child: two books, then the child's import.
        Database database;
        database.setDatabaseName("KILLED");
        database.setStartFolder(folder.path());
        database.setTables(libraryTables());
        database.open();
        Query insert;
        insert.setDatabaseName("KILLED");
        insert.setSql("insert into dbook(numberb, nameb, numberg) values(5, 'Пятая', 0)");
        insert.execSQL();
    }
    manyBooks(folder.filePath("many.dbf"), Tfinp::ProgressThreshold + 2000);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORNA_KILLED_IMPORT_FOLDER", folder.path());
    child.setProcessEnvironment(environment);
    // The child is this same test program, limited by the filter to the one test that does the
    // import.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ImportKilled.Child"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // Only 3 proves that the child died during the import. A skipped test would end with 0 and an
    // import that ran through with 4, and the checks below would then mean nothing.
    ASSERT_EQ(child.exitCode(), 3) << child.readAllStandardOutput().toStdString();

    Database database;
    database.setDatabaseName("KILLED");
    database.setStartFolder(folder.path());
    database.setTables(libraryTables());
    Query count;
    count.setDatabaseName("KILLED");
    count.setSql("select count(*) n, max(numberb) ff from dbook");
    count.open();
    // At least 500 records had been shown as done when the child died, and none of them may
    // remain: one book, and 5 still the largest number, so the next import would go on from 6.
    EXPECT_EQ(count.fieldByName("n").asInteger(), 1);
    EXPECT_EQ(count.fieldByName("ff").asInteger(), 5);
}

// The bytes of a number as a binary field holds it, least significant first.
QByteArray littleEndian(qint64 value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian<qint64>(value, bytes.data());
    return bytes;
}

// Copies the bits of the double unchanged and lets the integer overload order the bytes. With both
// overloads present a plain int argument is ambiguous, hence the explicit qint64 in the calls.
QByteArray littleEndian(double value) {
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return littleEndian(qint64(bits));
}

// A fractional field beyond 32 bits mapped to the year is refused as an
// integer field is, at its record, the records before it imported.
TEST_F(ImportWindowTest, FractionalNumbersBeyondThirtyTwoBitsAreRefusedLikeIntegers) {
    show();
    // In each file the first record fits an integer in every field, while the second holds
    // 3000000000, above the limit of 2147483647, in all fields but YEAR.
    DbfWriter dbase(
        {{"YEAR", 'N', 4}, {"WHOLE", 'N', 11}, {"NUMERIC", 'N', 13, 2}, {"FLOATING", 'F', 14, 2}});
    dbase.addRecord({"1869", "1869", "1869.40", "1869.40"});
    dbase.addRecord({"1870", "3000000000", "3000000000.00", "3000000000.00"});
    dbase.write(path("dbase.dbf"));
    DbfWriter fox({{"TITLE", 'C', 10}, {"CURRENCY", 'Y', 8}, {"DOUBLE", 'B', 8}}, 0,
                  DbfFormat::VisualFoxPro);
    // A currency field holds the amount times 10000 as an integer: 18694000 stands for 1869.4, and
    // 30000000000000 in the next record for 3000000000.
    fox.addRecord({"first", littleEndian(qint64(18694000)), littleEndian(1869.4)});
    fox.addRecord({"second", littleEndian(qint64(30000000000000)), littleEndian(3e9)});
    fox.write(path("fox.dbf"));

    const QList<std::pair<QString, QString>> fields{{"dbase.dbf", "WHOLE"},
                                                    {"dbase.dbf", "NUMERIC"},
                                                    {"dbase.dbf", "FLOATING"},
                                                    {"fox.dbf", "CURRENCY"},
                                                    {"fox.dbf", "DOUBLE"}};
    // Each pass stores its first record and stops at the second, so the library grows by exactly
    // one book a pass and this count keeps pace.
    int imported = 0;
    for (const auto& [file, field] : fields) {
        openTable(path(file));
        map(4, field);
        // The script collects messages over the whole test, so the last pass's error is cleared
        // before the list is compared.
        script->errors.clear();
        window->BitBtn3->click();
        EXPECT_EQ(script->errors,
                  QStringList{"Value 3000000000 out of range for integer field '" + field + "'"})
            << field.toStdString();
        const QList<Book> stored = books();
        ASSERT_EQ(stored.size(), ++imported) << field.toStdString();
        // The fraction isn't kept: 1869.40 is stored as 1869.
        EXPECT_EQ(stored.last().year, 1869) << field.toStdString();
    }
    // The pages as well.
    openTable(path("dbase.dbf"));
    // Row 4 still holds DOUBLE from the last pass, which is no field of this table. YEAR fits in
    // both records, so the refusal can only come from the pages.
    map(4, "YEAR");
    map(6, "NUMERIC");
    script->errors.clear();
    window->BitBtn3->click();
    EXPECT_EQ(script->errors,
              QStringList{"Value 3000000000 out of range for integer field 'NUMERIC'"});
    ASSERT_EQ(books().size(), imported + 1);
    EXPECT_EQ(books().last().volume, 1869);
}

TEST_F(ImportWindowTest, TheCodePageBoxOffersEveryPageOfTheFilesMarks) {
    show();
    QStringEncoder cp1250("windows-1250");
    // No mark is given here, so nothing in the file names the page and the user has to choose it
    // in the box.
    DbfWriter unmarked({{"PLACE", 'C', 20}});
    unmarked.addRecord({cp1250(QString("Hněvošický"))});
    unmarked.write(path("unmarked.dbf"));
    openTable(path("unmarked.dbf"));
    QComboBox* box = window->CodePageBox;
    for (const char* choice :
         {"cp437", "cp850", "cp852", "cp866", "cp1250", "cp1251", "cp1252", "cp1253", "cp1254",
          "cp1255", "cp1256", "cp1257", "koi8-r", "koi8-u", "macintosh", "x-mac-cyrillic", "utf-8"})
        EXPECT_GE(box->findText(choice), 0) << choice;
    box->setCurrentIndex(box->findText("cp1250"));
    emit box->activated(box->currentIndex());
    EXPECT_EQ(box->currentText(), "cp1250");
    // The letters ě, š and ý come out right only when the bytes are read in the page they were
    // written in.
    EXPECT_EQ(window->Table1->fieldByName("PLACE").asString(), "Hněvošický");
    map(1, "PLACE");
    window->BitBtn3->click();
    ASSERT_EQ(books().size(), 1);
    EXPECT_EQ(books()[0].title, "Hněvošický");

    // A table marked with its page (the Baltic one) opens in it, chosen in the box.
    QStringEncoder cp1257("windows-1257");
    // The mark alone is enough here: the page is set on opening, without a choice in the box.
    DbfWriter marked({{"PLACE", 'C', 20}}, 0xCC);
    marked.addRecord({cp1257(QString("Šiaulių"))});
    marked.write(path("marked.dbf"));
    openTable(path("marked.dbf"));
    EXPECT_EQ(box->currentText(), "cp1257");
    EXPECT_EQ(window->Table1->fieldByName("PLACE").asString(), "Šiaulių");
}

// Logical fields read "Да" and "Нет", date-times the date and the time of
// day as the locale writes them, without a zone.
TEST_F(ImportWindowTest, ThePreviewShowsLogicalsInRussianAndTimesWithoutAZone) {
    show();
    DbfWriter writer({{"DONE", 'L'}, {"SEEN", 'T', 8}}, 0, DbfFormat::VisualFoxPro);
    QByteArray seen(8, '\0');
    // The field is eight bytes: the Julian day number in the first four and the milliseconds since
    // midnight in the last four, both least significant byte first. 10:30:15 is 37815 seconds, so
    // 37815000 is stored.
    qToLittleEndian<qint32>(qint32(QDate(2024, 2, 1).toJulianDay()), seen.data());
    qToLittleEndian<qint32>((10 * 3600 + 30 * 60 + 15) * 1000, seen.data() + 4);
    writer.addRecord({"T", seen});
    writer.addRecord({"F", QByteArray()});
    // A logical field that is neither true nor false, which the preview leaves blank.
    writer.addRecord({"?", QByteArray()});
    writer.write(path("flags.dbf"));
    openTable(path("flags.dbf"));
    const QAbstractItemModel* preview = window->DBGrid1->model();
    const int done = titles().indexOf("DONE");
    const int seenAt = titles().indexOf("SEEN");
    ASSERT_GE(done, 0);
    ASSERT_GE(seenAt, 0);
    EXPECT_EQ(preview->index(0, done).data().toString(), "Да");
    EXPECT_EQ(preview->index(1, done).data().toString(), "Нет");
    EXPECT_EQ(preview->index(2, done).data().toString(), "");
    EXPECT_EQ(preview->index(0, seenAt).data().toString(), "01.02.2024 10:30:15");
    EXPECT_EQ(window->Table1->fieldByName("DONE").asBoolean(), true);

    // One field is mapped to a text row and to a number row: a true value becomes "Да" as the
    // title and 1 as the year, a false one "Нет" and 0.
    map(1, "DONE");
    map(4, "DONE");
    map(2, "SEEN");
    window->BitBtn3->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    const QList<Book> stored = books();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].title, "Да");
    EXPECT_EQ(stored[0].year, 1);
    EXPECT_EQ(stored[0].author, "01.02.2024 10:30:15");
    EXPECT_EQ(stored[1].title, "Нет");
    EXPECT_EQ(stored[1].year, 0);
}

// Rows 10 to 12 show their numbers whole in the grid's font.
TEST_F(ImportWindowTest, TheNumberColumnHoldsTwoDigits) {
    show();
    StringGrid* grid = window->StringGrid1;
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.font = grid->font();
    for (int row = 10; row <= 12; ++row) {
        const QModelIndex index = grid->model()->index(row, 0);
        // The delegate's size hint is the width the text needs together with its margins, so the
        // check follows the font in use and needs no fixed number.
        const int needed = grid->itemDelegate()->sizeHint(option, index).width();
        // The cell's room is its column less the grid line.
        EXPECT_LE(needed, grid->columnWidth(0) - 1) << row;
    }
}

// The same fixture for tests that need the shared real files; without them these tests are
// skipped, not failed.
class RealFileImportTest : public ImportWindowTest {
protected:
    // The folder is looked for first, and the skip leaves SetUp at once, so no window is built in
    // vain. The test body doesn't run then.
    void SetUp() override {
        data = testDataFolder();
        if (data.isEmpty())
            GTEST_SKIP() << "shared test data not found";
        ImportWindowTest::SetUp();
    }
    QString data;
};

TEST_F(RealFileImportTest, ParadoxTableWithMemos) {
    show();
    openTable(data + "/foreign/paradox/CUSTOMER.DB");
    ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    map(1, "LastName");
    map(2, "FirstName");
    map(6, "CustNo");
    map(12, "Comments");
    // A date field mapped to the note is stored as text in the short date format.
    map(11, "DateEntered");
    window->BitBtn3->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    const QList<Book> stored = books();
    ASSERT_EQ(stored.size(), 20);
    EXPECT_EQ(stored[0].title, "Justice");
    EXPECT_EQ(stored[0].author, "Luke");
    EXPECT_EQ(stored[0].volume, 1);
    EXPECT_EQ(stored[0].annotation, "Small comment (less 100 symbols)");
    EXPECT_EQ(stored[0].note, shortDate(QDate(1996, 2, 2)));
    EXPECT_TRUE(stored[3].annotation.contains("The PARADOX File Structure"));
}

TEST_F(RealFileImportTest, RussianTablesInTheirCodePages) {
    show();
    openTable(data + "/foreign/paradox/of_cp866.db");
    EXPECT_EQ(window->CodePageBox->currentText(), "cp866");
    map(1, "Наименование");
    map(3, "Инвентарный номер");
    window->BitBtn3->click();
    ASSERT_EQ(books().size(), 2197);
    EXPECT_EQ(books()[0].title, "АП-Т УЗТ-ПЕРЕНОСНОЙ");
    // The inventory number is kept as text, with its leading zeros.
    EXPECT_EQ(books()[0].code, "001370009");

    openTable(data + "/foreign/paradox/NOTE1251.DB");
    EXPECT_EQ(window->CodePageBox->currentText(), "cp1251");
    // The mapping stays: both mapped rows get fields of this table.
    map(1, "Note");
    // Rows 1 and 3 still hold field names of the first table, so both are mapped anew; either old
    // name would stop the import at the first record.
    map(3, "Id");
    window->BitBtn3->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    // The second import numbers on after the 2197 books of the first, so its last record is the
    // last book in the list.
    EXPECT_EQ(books().last().code, "2");
    EXPECT_TRUE(books().last().title.startsWith("Удивительное устройство"));
}

} // namespace
