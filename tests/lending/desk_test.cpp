/*
 * Drives the lending desk through its own widgets and checks the outcome both on the form and in
 * the library's tables. Each test starts with a small library and an opened desk, types numbers,
 * presses buttons, menu items or keys, then reads the boxes, the loan list, the status text and
 * the rows stored. A loan lives in two places, an open row in DGIVE and the loan's number as the
 * mark in the book's DBOOK row, so the tests check that the two change together or not at all.
 * Refusals are provoked by changing the tables between the look-up and the click.
 */
#include "LendingRows.h"
#include "data/DAT.h"
#include "data/Server.h"
#include "lending/FGIVE.h"
#include "support/Fixture.h"
#include "support/TestBackend.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace {

// The leading spaces belong to the text. expectStatus cuts off exactly this many characters plus
// the loan number and three spaces, and what is left has to be the time alone.
const QString IssuedPrefix = "   Выдача состоялась под номером: ";
const QString ReturnedPrefix = "       Книга принята!   ";
// Loan numbers of four digits: a number shown with a group separator would
// not read back as the loan's number.
const int OpenLoan = 1205;
// The returned loan has the higher number on purpose: the next loan must become 1208, which shows
// that closed loans count too when a new number is chosen.
const int ReturnedLoan = 1207;

// The desk over a small library: readers 1 and 2, books 10 and 11 on the shelf.
class DeskTest : public ::testing::Test {
protected:
    // Members are built in this order, so the library exists before the dialogs are installed and
    // before SetUp makes the desk that reads from it.
    TestLibrary library;
    // Message and error boxes are recorded here instead of waiting for a person. The records pile
    // up within a test, so a loop that compares the whole list calls clearRecords first.
    ScriptedDialogs& shown = installScriptedDialogs();
    std::unique_ptr<TGIVE> desk;

    // The rows go in before the desk is made and opened. DGIVE stays empty here, so the first loan
    // a test issues is number 1 unless it adds loans itself.
    void SetUp() override {
        addReaders({reader(1, "Иванов Иван Иванович", "Т-101", "Цех 3", "Токарь"),
                    reader(2, "Петрова Анна Сергеевна", "Т-202", "Бухгалтерия", "Экономист")});
        addBooks({book(10, "Война и мир", "Толстой Л.Н.", "К-10"),
                  book(11, "Идиот", "Достоевский Ф.М.", "К-11")});
        desk = std::make_unique<TGIVE>();
        open();
    }

    // The desk goes first, while the library it works on still exists.
    void TearDown() override { desk.reset(); }

    // Book 12 out on loan OpenLoan to reader 2, and loan ReturnedLoan of book 11 already back.
    void addLoansOnRecord() {
        // The mark has to agree with the loan added below: book 12 carries 1205, and loan 1205 is
        // open and names book 12. Book 11 keeps the mark 0 because its loan is closed.
        addBooks({book(12, "Мать", "Горький М.", "К-12", OpenLoan)});
        LoanRow returned = loan(ReturnedLoan, 11, 1, QDate(2024, 2, 1));
        returned.returned = QDate(2024, 2, 10);
        returned.open = false;
        addLoans({loan(OpenLoan, 12, 2, QDate(2024, 3, 1), {}, "срочно"), returned});
    }

    void open() { dialogs().showModal(*desk); }
    // The same desk object is closed and shown again, so the mode, the note and the typed numbers
    // stay, while activation empties the name boxes and closes the loan list.
    void reopen() {
        desk->close();
        open();
    }

    // The search goes by object name and type together, so a control that was renamed or has
    // become another class gives null and a recorded failure with the name.
    template <typename W> W* control(const char* name) {
        W* widget = desk->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString text(const char* staticText) { return control<StaticText>(staticText)->text(); }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }
    SpeedButton* mode(const char* name) { return control<SpeedButton>(name); }
    SpinEdit* number(const char* name) { return control<SpinEdit>(name); }
    QString status() { return desk->StatusBar1->panelText(0); }
    void trigger(const char* item) { control<QAction>(item)->trigger(); }

    // Setting the text alone looks nothing up; the click does. For a known reader it fills the
    // four reader boxes and reads the list of open loans again.
    void findReader(int reader) {
        number("SpinEdit1")->setText(QString::number(reader));
        button("BitBtn4")->click();
    }
    // In return mode this can also change the reader: a book out on loan brings up its borrower,
    // as ReturnModeFindsTheBorrowerByBookNumber shows.
    void findBook(int book) {
        number("SpinEdit3")->setText(QString::number(book));
        button("BitBtn5")->click();
    }
    // Needs the desk in issue mode. Elsewhere "Выдать" is disabled, and a click on a disabled
    // button does nothing, so no loan would be made and no error raised here.
    void issue(int reader, int book) {
        findReader(reader);
        findBook(book);
        button("BitBtn2")->click();
    }
    // Call it once from issue mode. The button is a toggle, so a second press releases it and
    // leaves the desk in neither mode.
    void enterReturnMode() { mode("SpeedButton2")->click(); }

    // The order is code, name, department, post; tests that look at the name alone take index 1.
    QStringList readerBoxes() {
        return {text("StaticText5"), text("StaticText6"), text("StaticText7"), text("StaticText8")};
    }
    // The order is code, title, author, so index 1 is the title.
    QStringList bookBoxes() {
        return {text("StaticText9"), text("StaticText10"), text("StaticText11")};
    }
    // Reads the query's rows, not the grid's cells. An empty result means either a closed list or
    // an open one without rows; a test that must tell them apart asks active() as well.
    QList<int> listedBooks() {
        QList<int> books;
        Query* loans = DataM->QB;
        if (!loans->active())
            return books;
        for (int row = 0; row < loans->recordCount(); ++row)
            books << loans->valueAt(row, loans->fieldIndex("NUMBERB")).toInt();
        return books;
    }
    int loanCount() { return count("select count(*) from DGIVE"); }
    // The mark is 0 for a book on the shelf and otherwise the number of the loan it is out on.
    int mark(int book) {
        return count(QString("select NUMBERG from DBOOK where NUMBERB=%1").arg(book));
    }

    // Everything a person sees at the desk, to show that a refused action changed nothing.
    QStringList snapshot() {
        // The seven name boxes come first, then the listed books, the status and the two number
        // boxes; with one book listed that makes 11 entries. Stored rows are not part of it, so
        // tests of a refusal count those separately.
        QStringList all = readerBoxes() + bookBoxes();
        for (int book : listedBooks())
            all << QString::number(book);
        return all << status() << number("SpinEdit1")->text() << number("SpinEdit3")->text();
    }
};

// The status text ends in the time the action took place.
void expectStatus(const QString& status, const QString& head, const QTime& before) {
    // A wrong head ends this helper but not the calling test, which goes on with its remaining
    // checks.
    ASSERT_TRUE(status.startsWith(head)) << status.toStdString();
    const QString time = status.mid(head.size());
    // The clock may tick between the action and this line, so the time read before the click and
    // the time now both count as right. Callers therefore take the first one directly before the
    // click.
    EXPECT_TRUE(time == longTime(before) || time == longTime(timeNow())) << time.toStdString();
}

// The desk opens in issue mode, which is why "Принять" is the one push button expected to be
// disabled.
TEST_F(DeskTest, BuildsItsControlsWithCaptionsHintsAndInitialState) {
    struct Expected {
        const char* name;
        QString caption;
        QString hint;
        bool enabled;
    };
    const QList<Expected> buttons = {
        {"BitBtn1", "Закрыть", "Закрыть форму", true},
        {"BitBtn4", "Поиск", "Выполнить поиск читателя", true},
        {"BitBtn5", "Поиск", "Выполнить поиск книги", true},
        {"BitBtn2", "Выдать", "Выполнить выдачу", true},
        {"BitBtn3", "Принять", "Выполнить приемку", false},
    };
    for (const Expected& e : buttons) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(button(e.name)->text(), e.caption);
        EXPECT_EQ(button(e.name)->toolTip(), e.hint);
        EXPECT_EQ(button(e.name)->isEnabled(), e.enabled);
    }
    // For these two the last column means pressed, not enabled: the loop compares it with
    // isChecked.
    const QList<Expected> modes = {{"SpeedButton1", "Выдача", "Режим выдачи книг", true},
                                   {"SpeedButton2", "Прием", "Режим приема книг", false}};
    for (const Expected& e : modes) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(mode(e.name)->text(), e.caption);
        EXPECT_EQ(mode(e.name)->toolTip(), e.hint);
        EXPECT_EQ(mode(e.name)->isChecked(), e.enabled);
        // A shared group index makes the two buttons release each other, and allowAllUp lets the
        // pressed one be released by itself. The mode cases further down depend on both.
        EXPECT_EQ(mode(e.name)->groupIndex(), 2);
        EXPECT_TRUE(mode(e.name)->allowAllUp());
    }
    // Seven characters allow at most 9999999, which fits an int with room to spare.
    for (const char* name : {"SpinEdit1", "SpinEdit3"}) {
        EXPECT_EQ(number(name)->text(), "1") << name;
        EXPECT_EQ(number(name)->editor()->maxLength(), 7) << name;
    }
    auto* note = control<QLineEdit>("Edit6");
    EXPECT_TRUE(note->isEnabled());
    EXPECT_TRUE(note->text().isEmpty());
    for (const char* name : {"DBEdit1", "DBEdit2", "DBEdit3"})
        EXPECT_TRUE(control<DBEdit>(name)->isReadOnly()) << name;
    for (const char* name : {"Panel1", "Panel2", "Panel3"})
        EXPECT_NE(desk->findChild<Panel*>(name), nullptr) << name;
    EXPECT_EQ(desk->size(), QSize(776, 519));
    EXPECT_TRUE(desk->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(desk->Panel2->width(), 279);
    EXPECT_EQ(desk->StatusBar1->panelCount(), 1);
}

TEST_F(DeskTest, LoanGridShowsItsFourColumnsReadOnly) {
    struct Column {
        QString field, title;
        int width;
    };
    const QList<Column> expected = {{"NUMBERB", "Номер", 45},
                                    {"CODD", "Код", 50},
                                    {"NAMEB", "Название", 195},
                                    {"AVTOR", "Автор", 180}};
    DBGrid* grid = control<DBGrid>("DBGrid1");
    // The count must stop the test when it is wrong, because the loop below asks the grid for each
    // expected column by index.
    ASSERT_EQ(grid->columnCountDefined(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(grid->column(i).field, expected[i].field);
        EXPECT_EQ(grid->column(i).title, expected[i].title);
        EXPECT_EQ(grid->column(i).width, expected[i].width);
    }
    EXPECT_TRUE(grid->isReadOnly());
    EXPECT_EQ(grid->dataSource(), DataM->DQB);
    // The boxes share the grid's data source, so they show the loan on the selected row. That is
    // why other tests read DBEdit1 to learn which loan a return will close.
    const QList<std::pair<const char*, QString>> boxes = {
        {"DBEdit1", "NUMBERG"}, {"DBEdit2", "DATAG"}, {"DBEdit3", "PRIMAG"}};
    for (const auto& [name, field] : boxes) {
        EXPECT_EQ(control<DBEdit>(name)->dataSource(), DataM->DQB) << name;
        EXPECT_EQ(control<DBEdit>(name)->dataField(), field) << name;
    }
}

// Qt's focus chain is a ring, so the walk starts at the reader number and ends when it comes round
// to it. Widgets outside the list are skipped, so panels or inner parts between two controls do
// not disturb the order.
TEST_F(DeskTest, TabOrderOfTheLeftPanel) {
    const QList<QWidget*> order = {desk->SpinEdit1->editor(),
                                   desk->BitBtn4,
                                   desk->SpinEdit3->editor(),
                                   desk->BitBtn5,
                                   desk->BitBtn2,
                                   desk->BitBtn3,
                                   desk->Edit6};
    QList<QWidget*> chain;
    QWidget* widget = order.first();
    do {
        if (order.contains(widget))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != order.first());
    EXPECT_EQ(chain, order);
}

TEST_F(DeskTest, PopupMenuItemsCarryTheirKeys) {
    // The list runs by key, F5 to F9. This test checks only that each key is assigned and the item
    // is in the menu; FunctionKeysActAnywhereInTheDesk presses some of them for real.
    const QList<std::tuple<const char*, QString, Qt::Key>> items = {{"N2", "Выдача", Qt::Key_F5},
                                                                    {"N1", "Прием", Qt::Key_F6},
                                                                    {"N8", "Выдать", Qt::Key_F7},
                                                                    {"N9", "Принять", Qt::Key_F8},
                                                                    {"N3", "Закрыть", Qt::Key_F9}};
    for (const auto& [name, caption, key] : items) {
        auto* item = control<QAction>(name);
        EXPECT_EQ(item->text(), caption) << name;
        EXPECT_EQ(item->shortcut(), QKeySequence(key)) << name;
        EXPECT_TRUE(desk->popupMenu()->actions().contains(item)) << name;
    }
    EXPECT_EQ(desk->popupMenu()->objectName(), "PopupMenu1");
}

// Follows one loan from the look-ups to the stored rows, then a second one to show what the desk
// keeps for the next book.
TEST_F(DeskTest, IssuesABookEndToEnd) {
    desk->Edit6->setText("до пятницы");
    findReader(1);
    EXPECT_EQ(readerBoxes(), QStringList({"Т-101", "Иванов Иван Иванович", "Цех 3", "Токарь"}));
    findBook(10);
    EXPECT_EQ(bookBoxes(), QStringList({"К-10", "Война и мир", "Толстой Л.Н."}));

    // Taken after the look-ups and right before the click, so that expectStatus compares against
    // the moment of the issue.
    const QTime before = timeNow();
    button("BitBtn2")->click();

    // The first loan ever is number 1.
    EXPECT_EQ(count("select count(*) from DGIVE where NUMBERG=1 and NUMBERB=10 and NUMBERP=1 "
                    "and STATUS=TRUE and DATAT is null"),
              1);
    EXPECT_EQ(scalar("select DATAG from DGIVE where NUMBERG=1").toString(),
              today().toString(Qt::ISODate));
    EXPECT_EQ(scalar("select PRIMAG from DGIVE where NUMBERG=1").toString(), "до пятницы");
    EXPECT_EQ(mark(10), 1);
    expectStatus(status(), IssuedPrefix + "1   ", before);
    // An issue empties the book but leaves the reader, so a second click cannot lend the same book
    // again, and the next book for this reader needs no new reader look-up.
    EXPECT_EQ(bookBoxes(), QStringList({"", "", ""}));
    EXPECT_EQ(readerBoxes()[1], "Иванов Иван Иванович");
    EXPECT_EQ(listedBooks(), QList<int>({10}));
    EXPECT_EQ(desk->DBEdit1->text(), "1");
    EXPECT_EQ(desk->DBEdit3->text(), "до пятницы");
    EXPECT_EQ(number("SpinEdit1")->text(), "1");
    EXPECT_EQ(number("SpinEdit3")->text(), "10");
    EXPECT_TRUE(shown.messages.isEmpty());
    EXPECT_TRUE(shown.errors.isEmpty());

    // The note stays and goes with the next loan.
    EXPECT_EQ(desk->Edit6->text(), "до пятницы");
    // Only the book is looked up again. The loan becomes number 2, one above the loan just made.
    findBook(11);
    button("BitBtn2")->click();
    EXPECT_EQ(scalar("select PRIMAG from DGIVE where NUMBERG=2").toString(), "до пятницы");
    EXPECT_EQ(listedBooks().size(), 2);
}

TEST_F(DeskTest, IssuedBookIsSeenAsOnLoanByTheCatalogue) {
    // Both queries below ask for STATUS=TRUE, so they would miss the borrower if the desk set the
    // mark without leaving an open loan row.
    issue(2, 11);
    // The book window enables "Выдана" for a mark other than 0 and finds the holder.
    EXPECT_NE(mark(11), 0);
    EXPECT_EQ(scalar("SELECT P.NUMBERP FROM DPEOPL P, DGIVE G WHERE G.NUMBERB=11 AND "
                     "G.STATUS=TRUE AND G.NUMBERP=P.NUMBERP")
                  .toInt(),
              2);
    // The reader window's delete guard counts the open loan.
    EXPECT_EQ(count("SELECT count(NUMBERG) ff FROM DGIVE WHERE NUMBERP=2 AND STATUS=TRUE"), 1);
}

TEST_F(DeskTest, NewLoanTakesTheLargestNumberPlusOne) {
    addLoansOnRecord();
    issue(1, 10);
    // The largest open loan is 1205, but the largest of all is the returned 1207, so the new one
    // is 1208. Counting from open loans would give 1206 and could in time repeat the number of a
    // closed loan.
    EXPECT_EQ(mark(10), ReturnedLoan + 1);
    EXPECT_TRUE(status().startsWith(IssuedPrefix + "1208   "));
}

// A loan is written only for the reader and the book whose names the desk
// shows: a changed number box empties them, and "Выдать" then does nothing.
TEST_F(DeskTest, ChangingANumberBoxEmptiesWhatWasShownForIt) {
    // Two cases type another number that exists, two empty the box. Reader 2 and book 11 are real,
    // so lending by the typed number alone would succeed and show up as a loan.
    const QList<std::pair<const char*, QString>> cases = {
        {"SpinEdit1", "2"}, {"SpinEdit3", "11"}, {"SpinEdit1", ""}, {"SpinEdit3", ""}};
    for (const auto& [box, typed] : cases) {
        SCOPED_TRACE(std::string(box) + " " + typed.toStdString());
        findReader(1);
        findBook(10);
        // There is no search after this for a typed number: the change of text by itself has to
        // empty the boxes.
        number(box)->setText(typed);
        if (typed.isEmpty()) // "Поиск" on the empty box writes "0" and looks nothing up
            button(box == QString("SpinEdit1") ? "BitBtn4" : "BitBtn5")->click();
        const bool reader = box == QString("SpinEdit1");
        EXPECT_EQ(reader ? readerBoxes() : bookBoxes(),
                  reader ? QStringList(4, QString()) : QStringList(3, QString()));
        // The other half is still shown from its look-up, so this also checks that one half is not
        // enough to lend.
        button("BitBtn2")->click();
        EXPECT_EQ(loanCount(), 0);
        EXPECT_TRUE(status().isEmpty());
    }
}

// Numbers out of the box's bounds are looked up as typed: they find nobody.
TEST_F(DeskTest, ZeroAndNegativeNumbersFindNobody) {
    for (const char* typed : {"0", "-5", "-1"}) {
        SCOPED_TRACE(typed);
        number("SpinEdit1")->setText(typed);
        button("BitBtn4")->click();
        EXPECT_EQ(readerBoxes(), QStringList(4, QString()));
        number("SpinEdit3")->setText(typed);
        button("BitBtn5")->click();
        EXPECT_EQ(bookBoxes(), QStringList(3, QString()));
    }
    // The last pass left -1 in both number boxes and nothing in the name boxes, so there is nobody
    // to lend to and nothing to lend.
    button("BitBtn2")->click();
    EXPECT_EQ(loanCount(), 0);
}

// The book shown was lent meanwhile by another desk, deleted, or given a
// second row: the check in the issue's own transaction refuses it.
TEST_F(DeskTest, RefusesABookThatIsNotOnTheShelf) {
    addLoansOnRecord();
    // The issue needs exactly one row for the book, with the mark 0. The first case gives one row
    // marked 77, the second no row, the third two rows, and the desk answers each with the same
    // message.
    const QList<std::pair<QString, const char*>> cases = {
        {"UPDATE DBOOK SET NUMBERG=77 WHERE NUMBERB=10", "book on loan"},
        {"DELETE FROM DBOOK WHERE NUMBERB=10", "no such book"},
        {"INSERT INTO DBOOK (NUMBERB, NAMEB, NUMBERG) VALUES (10, 'Копия', 0)",
         "number of two books"}};
    for (const auto& [change, why] : cases) {
        SCOPED_TRACE(why);
        shown.clearRecords();
        // Brings book 10 back to a single row with no mark, whatever the case before did to it. It
        // has to come before the look-up, or the desk would have no valid book to show.
        execute("DELETE FROM DBOOK WHERE NUMBERB=10");
        addBooks({book(10, "Война и мир", "Толстой Л.Н.", "К-10")});
        findReader(2);
        findBook(10);
        execute(change);
        // Counted after the change, as the change may add a mark itself: two marked books in the
        // first case (10 and 12), one in the others. The refused issue must leave that number
        // alone.
        const int marked = count("select count(*) from DBOOK where NUMBERG<>0");
        const QStringList before = snapshot();
        button("BitBtn2")->click();
        EXPECT_EQ(shown.messages, QStringList({"Книга уже выдана"}));
        EXPECT_EQ(loanCount(), 2);
        EXPECT_EQ(count("select count(*) from DBOOK where NUMBERG<>0"), marked);
        EXPECT_EQ(snapshot(), before);
    }
}

// The list was read before another desk took the book back and lent it
// again: "Принять" writes nothing and says the loan is closed already.
TEST_F(DeskTest, ReturnOfALoanClosedMeanwhileWritesNothing) {
    // The desk still lists loan 1205 for reader 2 while the tables below move on to loan 1300 for
    // reader 1. A return that trusted the list would clear the mark of the new loan and put the
    // book on the shelf while reader 1 has it.
    addLoansOnRecord();
    enterReturnMode();
    findReader(2);
    ASSERT_EQ(desk->DBEdit1->text(), "1205");
    execute("UPDATE DGIVE SET STATUS=FALSE, DATAT='2024-03-05' WHERE NUMBERG=1205");
    addLoans({loan(1300, 12, 1, QDate(2024, 3, 6))});
    execute("UPDATE DBOOK SET NUMBERG=1300 WHERE NUMBERB=12");
    button("BitBtn3")->click();
    ASSERT_EQ(shown.messages.size(), 1);
    EXPECT_TRUE(shown.messages[0].contains("уже закрыта")) << shown.messages[0].toStdString();
    EXPECT_EQ(mark(12), 1300);
    EXPECT_EQ(count("select STATUS from DGIVE where NUMBERG=1300"), 1);
    // The date written by the other desk must stay; a second closing would replace it with
    // today's.
    EXPECT_EQ(scalar("select DATAT from DGIVE where NUMBERG=1205").toString(), "2024-03-05");
    EXPECT_TRUE(listedBooks().isEmpty()); // the list is read again
    EXPECT_TRUE(status().isEmpty());
}

// A loan still open whose book carries another loan's mark is closed; the
// other loan's mark stays.
TEST_F(DeskTest, ReturnLeavesAMarkThatNamesAnotherLoan) {
    addLoansOnRecord();
    // The return clears the mark only where it equals the loan being closed. Here 1300 differs
    // from 1205, so the loan row is closed and the book row keeps its mark.
    execute("UPDATE DBOOK SET NUMBERG=1300 WHERE NUMBERB=12");
    enterReturnMode();
    findReader(2);
    button("BitBtn3")->click();
    EXPECT_EQ(count("select STATUS from DGIVE where NUMBERG=1205"), 0);
    EXPECT_EQ(mark(12), 1300);
    EXPECT_TRUE(shown.messages.isEmpty());
}

// Another program holds the files (on the server: another workstation holds
// the library's write lock) past the busy timeout: the standard error box says
// so in Russian and nothing is written.
TEST_F(DeskTest, ABusyFolderIsReportedAndNothingIsWritten) {
    // A short timeout keeps the test from waiting long for a lock that is not released until after
    // the click.
    DataM->Database1->setBusyTimeout(50);
    findReader(1);
    findBook(10);
    if (testingOnServer()) {
        Server::Connection other(DataM->Database1->server());
        // Declared after the connection and so destroyed before it: the lock is given up at the
        // end of this block, while its connection is still open.
        Server::WriteScope held(other);
        button("BitBtn2")->click();
    } else {
        sqlite3* other = nullptr;
        ASSERT_EQ(
            sqlite3_open((DataM->Database1->dataDirectory() + "/DGIVE.db").toUtf8().constData(),
                         &other),
            SQLITE_OK);
        // BEGIN IMMEDIATE takes SQLite's write lock at once without changing a row. A plain BEGIN
        // would hold no lock yet, and the desk's issue would go through.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        button("BitBtn2")->click();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    ASSERT_EQ(shown.errors.size(), 1);
    EXPECT_TRUE(shown.errors[0].startsWith(testingOnServer() ? "Данные заняты другим рабочим местом"
                                                             : "Данные заняты другой программой"))
        << shown.errors[0].toStdString();
    EXPECT_EQ(loanCount(), 0);
    EXPECT_EQ(mark(10), 0);
    EXPECT_TRUE(status().isEmpty());
    button("BitBtn2")->click(); // free again: the same click goes through
    EXPECT_EQ(loanCount(), 1);
}

TEST_F(DeskTest, RefusesTheLoanAfterTheLargestLoanNumber) {
    // This is the largest 32-bit signed integer, so adding one has no valid result. The desk has
    // to refuse with a message and leave the added loan as the only one.
    addLoans({loan(2147483647, 11, 1, QDate(2024, 3, 1))});
    findReader(1);
    findBook(10);
    button("BitBtn2")->click();
    ASSERT_EQ(shown.messages.size(), 1);
    EXPECT_TRUE(shown.messages[0].contains("2147483647")) << shown.messages[0].toStdString();
    EXPECT_EQ(loanCount(), 1);
    EXPECT_EQ(mark(10), 0);
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(DeskTest, IssueBeforeBothLookUpsDoesNothing) {
    // The number boxes are never blank here: they start at 1, which is a real reader. The desk
    // must therefore go by what was looked up, not by the numbers standing in the boxes.
    const QList<std::pair<int, int>> cases = {{0, 0}, {1, 0}, {0, 10}}; // 0: not looked up
    for (const auto& [reader, book] : cases) {
        SCOPED_TRACE(QString("reader %1 book %2").arg(reader).arg(book).toStdString());
        // Empties the names left by the case before; otherwise reader 1 from the second case and
        // book 10 from the third would together make a valid loan.
        reopen();
        if (reader)
            findReader(reader);
        if (book)
            findBook(book);
        button("BitBtn2")->click();
        trigger("N8");
        EXPECT_EQ(loanCount(), 0);
        EXPECT_TRUE(status().isEmpty());
        EXPECT_TRUE(shown.messages.isEmpty());
    }
}

TEST_F(DeskTest, RefusesALoanForANumberOfNoSingleReader) {
    addReaders({reader(3, "Сидоров")});
    // No row and two rows are refused alike, since a loan must belong to one certain reader.
    const QList<std::pair<QString, const char*>> cases = {
        {"DELETE FROM DPEOPL WHERE NUMBERP=3", "reader deleted"},
        {"INSERT INTO DPEOPL (NUMBERP, NAMEP) VALUES (3, 'Сидорова')", "number of two readers"}};
    for (const auto& [change, why] : cases) {
        SCOPED_TRACE(why);
        shown.clearRecords();
        // Removes both readers the previous case may have left under number 3, so that the look-up
        // starts from a single one.
        execute("DELETE FROM DPEOPL WHERE NUMBERP=3");
        addReaders({reader(3, "Сидоров")});
        findReader(3);
        findBook(10);
        execute(change);
        const QStringList before = snapshot();
        button("BitBtn2")->click();
        EXPECT_EQ(shown.messages, QStringList({"Читатель с таким номером не найден"}));
        EXPECT_EQ(loanCount(), 0);
        EXPECT_EQ(mark(10), 0);
        EXPECT_EQ(snapshot(), before);
    }
}

// The plain return: the loan row is closed with today's date, the mark goes back to 0 and the list
// is read again without the book.
TEST_F(DeskTest, ReturnsTheSelectedLoan) {
    addLoansOnRecord();
    enterReturnMode();
    findReader(2);
    EXPECT_EQ(listedBooks(), QList<int>({12}));
    EXPECT_EQ(desk->DBEdit1->text(), "1205");
    const QTime before = timeNow();
    button("BitBtn3")->click();

    EXPECT_EQ(count("select STATUS from DGIVE where NUMBERG=1205"), 0);
    EXPECT_EQ(scalar("select DATAT from DGIVE where NUMBERG=1205").toString(),
              today().toString(Qt::ISODate));
    EXPECT_EQ(mark(12), 0);
    EXPECT_TRUE(listedBooks().isEmpty());
    expectStatus(status(), ReturnedPrefix, before);
    // A return updates the loan row and does not delete it, so the history still holds both loans.
    EXPECT_EQ(loanCount(), 2);
}

TEST_F(DeskTest, ReturnsABookJustIssuedAndItCanGoOutAgain) {
    issue(1, 10);
    enterReturnMode();
    // No look-up is needed in between: the issue has already listed the reader's loans, and the
    // new one is the selected row.
    trigger("N9");
    EXPECT_EQ(mark(10), 0);
    EXPECT_EQ(count("select count(*) from DGIVE where STATUS=TRUE"), 0);
    mode("SpeedButton1")->click();
    issue(2, 10);
    // The closed loan 1 is still in the table, so the second loan of the same book gets number 2.
    EXPECT_EQ(mark(10), 2);
}

TEST_F(DeskTest, ReturnWithoutALoanListDoesNothing) {
    addLoansOnRecord();
    enterReturnMode();
    findReader(2);
    reopen(); // the list of reader 2 is closed again
    // The first click meets a closed list, the second an open list without rows, because reader
    // 1's only loan is already back. Neither may touch loan 1205.
    button("BitBtn3")->click();
    findReader(1); // open list, no open loans
    EXPECT_TRUE(DataM->QB->active());
    button("BitBtn3")->click();
    EXPECT_EQ(count("select count(*) from DGIVE where STATUS=TRUE"), 1);
    EXPECT_EQ(mark(12), OpenLoan);
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(DeskTest, UnknownReaderKeepsThePreviousLoanList) {
    addLoansOnRecord();
    enterReturnMode();
    findReader(2);
    // The unknown number empties the reader boxes but does not run the loan query again. The
    // return goes by the selected row of the list, so it still closes the loan of book 12.
    findReader(99);
    EXPECT_EQ(readerBoxes(), QStringList({"", "", "", ""}));
    EXPECT_EQ(listedBooks(), QList<int>({12}));
    button("BitBtn3")->click();
    EXPECT_EQ(mark(12), 0);
}

TEST_F(DeskTest, TypedLoanNumberCannotReturnAnotherLoan) {
    addLoansOnRecord();
    issue(2, 10); // loan 1208: reader 2 now holds books 12 and 10
    enterReturnMode();
    findReader(2);
    const QString selected = desk->DBEdit1->text();
    // Which of the two loans is selected depends on the order of the list, so the test reads it
    // and takes the remaining one as the other.
    const int other = selected == "1205" ? 1208 : 1205;
    // The box feeds the return, so a number typed into it could close the wrong loan. Being
    // read-only, it must keep the selected one.
    QTest::keyClicks(desk->DBEdit1, QString::number(other));
    EXPECT_EQ(desk->DBEdit1->text(), selected);
    button("BitBtn3")->click();
    EXPECT_EQ(count("select STATUS from DGIVE where NUMBERG=" + selected), 0);
    EXPECT_EQ(count("select STATUS from DGIVE where NUMBERG=" + QString::number(other)), 1);
}

TEST_F(DeskTest, ReturnModeFindsTheBorrowerByBookNumber) {
    addLoansOnRecord();
    enterReturnMode();
    // Reader 1 is shown first, so that the 2 found below can only come from the loan of book 12.
    findReader(1);
    findBook(12);
    EXPECT_EQ(number("SpinEdit1")->text(), "2");
    EXPECT_EQ(readerBoxes()[1], "Петрова Анна Сергеевна");
    EXPECT_EQ(listedBooks(), QList<int>({12}));
    EXPECT_EQ(bookBoxes(), QStringList({"", "", ""}));

    // A book on the shelf leaves the reader shown and shows the book.
    findBook(10);
    EXPECT_EQ(number("SpinEdit1")->text(), "2");
    EXPECT_EQ(readerBoxes()[1], "Петрова Анна Сергеевна");
    EXPECT_EQ(bookBoxes(), QStringList({"К-10", "Война и мир", "Толстой Л.Н."}));
}

TEST_F(DeskTest, EmptyNumberBoxBecomesZeroWithoutLookUp) {
    // Both names are on show before the boxes are emptied, so the empty boxes at the end are a
    // result of the steps below.
    findReader(1);
    findBook(10);
    const QList<std::pair<const char*, const char*>> boxes = {{"SpinEdit1", "BitBtn4"},
                                                              {"SpinEdit3", "BitBtn5"}};
    for (const auto& [box, search] : boxes) {
        number(box)->setText("");
        button(search)->click();
        EXPECT_EQ(number(box)->text(), "0") << box;
    }
    // The names belonged to the numbers the boxes no longer hold.
    EXPECT_EQ(readerBoxes(), QStringList(4, QString()));
    EXPECT_EQ(bookBoxes(), QStringList(3, QString()));
}

// One sequence of presses from a freshly opened desk, which is in issue mode, and the state
// expected after it.
struct ModeCase {
    const char* name;
    QList<int> presses; // 1: "Выдача", 2: "Прием"
    // In each case "Выдать" and the note follow the issue button and "Принять" follows the return
    // button. The book box depends on the way taken: releasing the issue button disables it, and
    // going on to return mode does not enable it again.
    bool issueDown, returnDown, issueEnabled, returnEnabled, noteEnabled, bookBoxEnabled;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// the bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

// DeskTest is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base. The bool chooses between menu items and buttons.
class DeskModes : public DeskTest,
                  public ::testing::WithParamInterface<std::tuple<ModeCase, bool>> {};

TEST_P(DeskModes, ButtonsAndKeysSwitchTheMode) {
    const auto& [c, byMenu] = GetParam();
    for (int press : c.presses) {
        if (byMenu)
            trigger(press == 1 ? "N2" : "N1");
        else
            mode(press == 1 ? "SpeedButton1" : "SpeedButton2")->click();
    }
    EXPECT_EQ(mode("SpeedButton1")->isChecked(), c.issueDown);
    EXPECT_EQ(mode("SpeedButton2")->isChecked(), c.returnDown);
    EXPECT_EQ(button("BitBtn2")->isEnabled(), c.issueEnabled);
    EXPECT_EQ(button("BitBtn3")->isEnabled(), c.returnEnabled);
    EXPECT_EQ(desk->Edit6->isEnabled(), c.noteEnabled);
    EXPECT_EQ(desk->SpinEdit3->isEnabled(), c.bookBoxEnabled);

    // Modes survive closing and reopening the desk.
    reopen();
    EXPECT_EQ(mode("SpeedButton1")->isChecked(), c.issueDown);
    EXPECT_EQ(button("BitBtn3")->isEnabled(), c.returnEnabled);
}

// Pressing the button that is down releases it: {1} leaves neither mode, {1, 1} returns to issue
// mode, and {2, 2} leaves neither mode but keeps the book box enabled, since the issue button was
// released by the other button and not by its own press.
const ModeCase modeCases[] = {
    {"start", {}, true, false, true, false, true, true},
    {"returnFromIssue", {2}, false, true, false, true, false, true},
    {"issueReleased", {1}, false, false, false, false, false, false},
    {"returnAfterIssueReleased", {1, 2}, false, true, false, true, false, false},
    {"returnReleased", {2, 2}, false, false, false, false, false, true},
    {"issueAgain", {2, 1}, true, false, true, false, true, true},
    {"issueFromNone", {1, 1}, true, false, true, false, true, true},
};

// Seven cases, each by button and by menu, give 14 tests.
INSTANTIATE_TEST_SUITE_P(All, DeskModes,
                         ::testing::Combine(::testing::ValuesIn(modeCases), ::testing::Bool()),
                         [](const auto& test) {
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // and the suffix keeps the two runs of a case apart, as in
                             // issueAgainByMenu and issueAgainByButton.
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) ? "ByMenu" : "ByButton");
                         });

TEST_F(DeskTest, FunctionKeysActAnywhereInTheDesk) {
    // Shortcuts act only in the active window, so the test waits for that and stops if it does not
    // happen.
    desk->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(desk.get()));
    QTest::keyClick(desk->Edit6, Qt::Key_F6);
    EXPECT_TRUE(mode("SpeedButton2")->isChecked());
    QTest::keyClick(desk->SpinEdit1->editor(), Qt::Key_F5);
    EXPECT_TRUE(mode("SpeedButton1")->isChecked());
    findReader(1);
    findBook(10);
    // The keys go to different controls in turn, the note, the number boxes and the grid, to show
    // that whichever has the focus does not swallow them.
    QTest::keyClick(desk->SpinEdit3->editor(), Qt::Key_F7);
    EXPECT_EQ(loanCount(), 1);
    QTest::keyClick(desk->DBGrid1, Qt::Key_F9);
    EXPECT_FALSE(desk->isVisible());
}

TEST_F(DeskTest, ActivationClearsTheBoxesAndTheLoanList) {
    addLoansOnRecord();
    desk->Edit6->setText("заметка");
    findReader(2);
    findBook(10);
    button("BitBtn2")->click();
    // The issue has just emptied the book boxes. Another book is looked up so that there is
    // something for the activation to clear.
    findBook(11);
    enterReturnMode();
    // Kept for comparison: activation clears names and loans but must leave the last status, the
    // note, the numbers and the mode.
    const QString statusText = status();

    button("BitBtn1")->click();
    EXPECT_FALSE(desk->isVisible());
    EXPECT_TRUE(DataM->QB->active()); // closing leaves the list as it is
    open();
    EXPECT_FALSE(DataM->QB->active());
    EXPECT_EQ(readerBoxes() + bookBoxes(), QStringList({"", "", "", "", "", "", ""}));
    EXPECT_TRUE(desk->DBEdit1->text().isEmpty());
    EXPECT_EQ(status(), statusText);
    EXPECT_EQ(desk->Edit6->text(), "заметка");
    EXPECT_EQ(number("SpinEdit1")->text(), "2");
    EXPECT_EQ(number("SpinEdit3")->text(), "11");
    EXPECT_TRUE(mode("SpeedButton2")->isChecked());
}

TEST_F(DeskTest, ActivationPutsTheFocusIntoTheReaderNumber) {
    // The focus is moved away first, so that only the activation can bring it back. focusWidget is
    // asked of the desk itself and gives its focus child even when the window is not active.
    desk->Edit6->setFocus();
    reopen();
    EXPECT_EQ(desk->focusWidget(), desk->SpinEdit1->editor());
}

// A test-only trigger makes the book update fail after the loan row was
// written (issue) or closed (return).
// Every update of a book fails, as a broken disk or a refusing server would
// make it fail, until allowBookUpdates. On the server a trigger on the
// library's own table, made over the program's connection (its role owns the
// tables).
void failBookUpdates() {
    if (testingOnServer()) {
        Server::Connection& server = DataM->Database1->serverConnection();
        // The exception makes the server fail the whole transaction. The trigger and its function
        // stay in the library until allowBookUpdates drops them.
        server.run("CREATE FUNCTION orna.fail_book_update() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$BEGIN RAISE EXCEPTION 'book update refused'; END$$");
        server.run("CREATE TRIGGER fail_book_update BEFORE UPDATE ON orna.dbook FOR EACH ROW "
                   "EXECUTE FUNCTION orna.fail_book_update()");
        return;
    }
    Query q;
    // A TEMP trigger belongs to the connection that made it and is not written to the library's
    // files. RAISE(ABORT) undoes the failing update alone and leaves the transaction open, so a
    // loan row written before it disappears only if the desk rolls back.
    q.setSql("CREATE TEMP TRIGGER fail_book_update BEFORE UPDATE ON DBOOK "
             "BEGIN SELECT RAISE(ABORT, 'book update refused'); END");
    q.execSQL();
}

void allowBookUpdates() {
    if (testingOnServer()) {
        // The trigger goes first, because PostgreSQL refuses to drop a function that a trigger
        // still uses.
        DataM->Database1->serverConnection().run(
            "DROP TRIGGER fail_book_update ON orna.dbook; DROP FUNCTION orna.fail_book_update()");
        return;
    }
    Query q;
    q.setSql("DROP TRIGGER fail_book_update");
    q.execSQL();
}

TEST_F(DeskTest, FailedIssueStoresNeitherTheLoanNorTheMark) {
    failBookUpdates();
    issue(1, 10);
    ASSERT_EQ(shown.errors.size(), 1);
    EXPECT_TRUE(shown.errors[0].contains("book update refused"));
    EXPECT_EQ(loanCount(), 0);
    EXPECT_EQ(mark(10), 0);
    EXPECT_TRUE(status().isEmpty());
    // The failed issue leaves the book on show, so the retry below needs no new look-up.
    EXPECT_EQ(bookBoxes()[1], "Война и мир");

    allowBookUpdates();
    button("BitBtn2")->click();
    // The rolled back loan has not used up its number: the table is empty again, so the retry is
    // loan 1.
    EXPECT_EQ(mark(10), 1);
    EXPECT_EQ(loanCount(), 1);
}

TEST_F(DeskTest, FailedReturnLeavesTheLoanOpenAndTheMarkSet) {
    addLoansOnRecord();
    enterReturnMode();
    findReader(2);
    // Set after the look-up, so the failure strikes in the return itself, when the loan row has
    // been closed and the book's mark is due to be cleared.
    failBookUpdates();
    button("BitBtn3")->click();
    ASSERT_EQ(shown.errors.size(), 1);
    EXPECT_EQ(count("select STATUS from DGIVE where NUMBERG=1205"), 1);
    EXPECT_TRUE(scalar("select DATAT from DGIVE where NUMBERG=1205").isNull());
    EXPECT_EQ(mark(12), OpenLoan);
    EXPECT_TRUE(status().isEmpty());

    allowBookUpdates();
    // The loan is still open and still selected in the list, so the same click now closes it and
    // clears the mark.
    button("BitBtn3")->click();
    EXPECT_EQ(mark(12), 0);
    EXPECT_EQ(count("select STATUS from DGIVE where NUMBERG=1205"), 0);
}

} // namespace
