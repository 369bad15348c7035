/*
 * Tests the book window from its layout to its effect on the tables, using a fresh library for
 * each test. The fixture's show(1) opens it as the storage menu does, with editing on offer, and
 * show(0) as the search menu does. A criteria search opens the list BQ, the record fields and the
 * grid follow its current row, and F4 and F7 switch edit mode and table view independently.
 * Closing only hides the window, so its view and inputs survive while the list is closed. Expected
 * values are read both from the controls and straight from the database.
 */
#include "CatalogueFixture.h"
#include "catalogue/FBOOK.h"
#include <QHeaderView>

namespace {

using BookWindow = CatalogueTest<TBOOK>;

// A loan of 0 means that the book is on the shelf. The remainder keeps the day between 1 and 28:
// number 41 gives 41 % 28 + 1 = 14, so 14 March.
BookRow book(int number, const QString& title, int loan = 0) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.author = "Автор " + QString::number(number);
    row.code = "К" + QString::number(number);
    row.entered = QDate(2024, 3, number % 28 + 1);
    row.loan = loan;
    return row;
}

void addShelf(int count) {
    QList<BookRow> rows;
    for (int number = 1; number <= count; ++number)
        rows << book(number, "Книга " + QString::number(number));
    addBooks(rows);
}

int bookCount() {
    return scalar("select count(*) from dbook").toInt();
}

// The twelve single-line record fields. DBMemo1 is not a QLineEdit and has to be checked
// separately.
QList<QLineEdit*> editFields(TBOOK& window) {
    return {window.DBEdit2,  window.DBEdit3,  window.DBEdit4,  window.DBEdit5,
            window.DBEdit6,  window.DBEdit7,  window.DBEdit8,  window.DBEdit9,
            window.DBEdit10, window.DBEdit14, window.DBEdit12, window.DBEdit11};
}

// Every record field is read-only, or every one is editable.
void expectFieldsReadOnly(TBOOK& window, bool readOnly) {
    for (QLineEdit* field : editFields(window))
        EXPECT_EQ(field->isReadOnly(), readOnly) << field->objectName().toStdString();
    EXPECT_EQ(window.DBMemo1->isReadOnly(), readOnly);
}

TEST_F(BookWindow, RecordFieldsStandAtTheirPlacesBoundToTheirColumns) {
    struct Place {
        const char* name;
        const char* column;
        QRect geometry;
    };
    const Place places[] = {
        {"DBEdit2", "Nameb", {320, 20, 340, 24}},    {"DBEdit3", "Codd", {224, 58, 80, 24}},
        {"DBEdit4", "Avtor", {320, 58, 340, 24}},    {"DBEdit5", "Yearb", {224, 101, 80, 24}},
        {"DBEdit6", "Pablicy", {320, 101, 192, 24}}, {"DBEdit7", "Volume", {516, 101, 70, 24}},
        {"DBEdit8", "Lang", {590, 101, 70, 24}},     {"DBEdit9", "Dataw", {224, 147, 80, 24}},
        {"DBEdit10", "Kod2", {320, 147, 80, 24}},    {"DBEdit14", "Kodm", {430, 147, 80, 24}},
        {"DBEdit12", "Perepl", {545, 147, 80, 24}},  {"DBEdit11", "PRIMAB1", {361, 181, 296, 24}},
    };
    // Showing the window comes first because the fixture creates it here; find and the window
    // pointer have nothing to work on before.
    show(1);
    for (const Place& place : places) {
        auto* field = find<DBEdit>(place.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->geometry(), place.geometry) << place.name;
        EXPECT_EQ(field->dataField(), place.column) << place.name;
        // A widget's geometry is relative to its parent, so the places above hold only while the
        // field sits directly on PB1.
        EXPECT_EQ(field->parentWidget(), window->PB1) << place.name;
    }
    EXPECT_EQ(window->DBMemo1->geometry(), QRect(224, 209, 433, 49));
    EXPECT_EQ(window->DBMemo1->dataField(), "Annot");
    EXPECT_EQ(window->DBText1->geometry(), QRect(224, 22, 80, 18));
    EXPECT_EQ(window->DBText1->dataField(), "Numberb");
    EXPECT_EQ(captionOf(window->DBEdit2), "Название");
    EXPECT_EQ(captionOf(window->DBMemo1), "Аннотация ");
    EXPECT_EQ(captionOf(window->DBText1), "Номер");
    // The note's caption stands to the left of its field.
    EXPECT_EQ(captionOf(window->DBEdit11), "Примечание");
    const QRect note = captionLabel(window->DBEdit11)->geometry();
    EXPECT_LT(note.right(), window->DBEdit11->x());
    // Together with the check before, this places the caption beside the field: it ends left of
    // it, yet reaches below its upper edge.
    EXPECT_GT(note.bottom(), window->DBEdit11->y());
    // The others stand above.
    EXPECT_LT(captionLabel(window->DBEdit2)->geometry().bottom(), window->DBEdit2->y());
    EXPECT_EQ(window->GroupBox2->geometry(), QRect(467, 275, 303, 96));
    EXPECT_EQ(window->GroupBox2->title(), "Кому выдана книга");
    EXPECT_EQ(window->SpeedButton4->pos(), QPoint(675, 224));
    EXPECT_EQ(window->SpeedButton3->pos(), QPoint(675, 200));
    EXPECT_EQ(window->GroupBox1->pos(), QPoint(467, 257));
    EXPECT_EQ(window->GB2->pos(), QPoint(291, 264));
    EXPECT_EQ(window->SpeedButton2->pos(), QPoint(221, 269));
    EXPECT_EQ(window->DBGrid1->pos(), QPoint(220, 307));
}

TEST_F(BookWindow, ToolBarAndTableViewCarryTheirCaptions) {
    show(1);
    EXPECT_EQ(window->SpeedButton1->text(), "Редакция");
    EXPECT_EQ(window->SpeedButton1->toolTip(), "Режим редактирования");
    EXPECT_EQ(window->BitBtn3->text(), " Форма/Таблица_F7 ");
    EXPECT_EQ(window->BitBtn3->toolTip(), "Табличный вид");
    EXPECT_EQ(window->BitBtn12->text(), "Печать списка");
    EXPECT_EQ(window->BitBtn1->text(), "Закрыть");
    EXPECT_EQ(window->BitBtn1->toolTip(), "Закрыть форму");
    EXPECT_EQ(window->Panel1->height(), 32);
    EXPECT_EQ(window->StatusBar1->height(), 18);
    EXPECT_EQ(window->Panel2->width(), 213);

    const QStringList titles = {"№",     "Название", "Автора", "Год",       "Издательство",
                                "Объем", "Код",      "Дата",   "Примечание"};
    const QStringList fields = {"Numberb", "Nameb", "Avtor", "Yearb",  "Pablicy",
                                "Volume",  "Codd",  "Dataw", "PRIMAB1"};
    const QList<int> widths = {35, 204, 187, 35, 87, 45, 45, 60, 214};
    DBGrid* grid = find<DBGrid>("BDBGrid1");
    // Asserted before the loop, which indexes the grid's columns by the length of the title list.
    ASSERT_EQ(grid->columnCountDefined(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(grid->column(i).title, titles[i]);
        EXPECT_EQ(grid->column(i).field, fields[i]);
        EXPECT_EQ(grid->column(i).width, widths[i]);
    }

    // The three lists are matched by position: N2 is "Редакция" on F4, N1 the view switch on F7,
    // N4 printing on F6 and N3 closing on F9.
    const QStringList items = {"N2", "N1", "N4", "N3"};
    const QStringList captions = {"Редакция", "Форма/Таблица", "Печать", "Закрыть"};
    const QList<QKeySequence> keys = {Qt::Key_F4, Qt::Key_F7, Qt::Key_F6, Qt::Key_F9};
    for (int i = 0; i < items.size(); ++i) {
        auto* item = find<QAction>(items[i].toUtf8());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), captions[i]);
        EXPECT_EQ(item->shortcut(), keys[i]);
    }
    const QStringList hints = {
        "Первая запись",           "Предыдущая запись", "Следующая запись",     "Последняя запись",
        "Вставить запись",         "Удалить запись",    "Редактировать запись", "Сохранить запись",
        "Отменить редактирование", "Освежить состояние"};
    // Has to stay in the same order as the hints, since both are read with one index.
    const NavButton buttons[] = {NavButton::First,  NavButton::Prior,  NavButton::Next,
                                 NavButton::Last,   NavButton::Insert, NavButton::Delete,
                                 NavButton::Edit,   NavButton::Post,   NavButton::Cancel,
                                 NavButton::Refresh};
    for (int i = 0; i < hints.size(); ++i) {
        EXPECT_EQ(window->DBN->button(buttons[i])->toolTip(), hints[i]);
        EXPECT_TRUE(window->DBN->buttonVisible(buttons[i]));
    }
}

TEST_F(BookWindow, ActivationPlacesTheWindowAndOpensTheBookAttributes) {
    show(1);
    EXPECT_EQ(script->modals, QStringList{"BOOK"});
    // The fixture's work area {10, 20, 560, 1000} gives left, top, height and width, hence the
    // corner (10, 20) and a size of 1000 by 560.
    EXPECT_EQ(window->geometry().topLeft(), QPoint(10, 20));
    EXPECT_EQ(window->size(), QSize(1000, 560));
    EXPECT_TRUE(DataM->TSPR->active());
    EXPECT_TRUE(DataM->TSPR->filtered());
    EXPECT_EQ(DataM->TSPR->filter(), "TYP=1");
    EXPECT_EQ(window->BDateTimePicker3->date(), today());
    EXPECT_EQ(window->BDateTimePicker4->date(), today());
    // Showing the window opens no list; that is left to the first search.
    EXPECT_FALSE(window->BQ->active());
    EXPECT_TRUE(window->DBN->isHidden());
    // Form view is expressed by a grid of zero width; in table view the grid is wider than zero.
    EXPECT_EQ(window->grid->width(), 0);
}

TEST_F(BookWindow, FromTheSearchMenuThereIsNoEditSwitchAndF4DoesNothing) {
    addShelf(3);
    show(0);
    EXPECT_TRUE(window->SpeedButton1->isHidden());
    EXPECT_FALSE(window->SpeedButton1->isEnabled());
    EXPECT_TRUE(window->GB2->isHidden());

    // The key is tried as well as the button, because a menu shortcut could still work while the
    // button is hidden.
    press(Qt::Key_F4);
    EXPECT_FALSE(window->editMode());
    EXPECT_TRUE(window->DBN->isHidden());
    expectFieldsReadOnly(*window, true);

    // Searching, the view switch and printing still work.
    searchNumbers(0, "1", "3");
    EXPECT_EQ(found("NUMBERB"), (QList<int>{1, 2, 3}));
    press(Qt::Key_F7);
    EXPECT_GT(window->grid->width(), 0);
    press(Qt::Key_F6);
    EXPECT_EQ(PrintKind, 1);
    EXPECT_EQ(script->modals.last(), "FPRN");
}

TEST_F(BookWindow, F4TwiceLeavesBrowseMode) {
    show(1);
    EXPECT_FALSE(window->SpeedButton1->isHidden());
    EXPECT_FALSE(window->GB2->isHidden());
    // From the storage menu the box is visible at once, but it stays disabled until edit mode is
    // on.
    EXPECT_FALSE(window->GB2->isEnabled());

    press(Qt::Key_F4);
    EXPECT_TRUE(window->SpeedButton1->isChecked());
    expectFieldsReadOnly(*window, false);
    EXPECT_FALSE(window->DBN->isHidden());
    // Being writable and being in editing state are separate properties of the grid, and the
    // switch has to change both.
    EXPECT_FALSE(window->grid->isReadOnly());
    EXPECT_TRUE(window->grid->editing());
    EXPECT_TRUE(window->GB2->isEnabled());
    EXPECT_TRUE(window->DBText1->isEnabled());

    press(Qt::Key_F4);
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    expectFieldsReadOnly(*window, true);
    EXPECT_TRUE(window->DBN->isHidden());
    EXPECT_TRUE(window->grid->isReadOnly());
    EXPECT_FALSE(window->grid->editing());
    EXPECT_FALSE(window->GB2->isEnabled());
}

TEST_F(BookWindow, EditSwitchClickedLikeF4) {
    show(1);
    window->SpeedButton1->click();
    EXPECT_TRUE(window->editMode());
    EXPECT_FALSE(window->DBN->isHidden());
    window->SpeedButton1->click();
    EXPECT_FALSE(window->editMode());
    EXPECT_TRUE(window->DBN->isHidden());
}

TEST_F(BookWindow, F7TwiceReturnsToFormView) {
    show(1);
    press(Qt::Key_F7);
    EXPECT_EQ(window->BitBtn3->text(), " Таблица/Форма_F7 ");
    // The grid fills the work area right of the search panel.
    EXPECT_EQ(window->grid->geometry().left(), window->Panel2->geometry().right() + 1);
    // contentsRect leaves out the frame of PB1, so the grid must end at its inner edge.
    EXPECT_EQ(window->grid->geometry().right(), window->PB1->contentsRect().right());
    press(Qt::Key_F7);
    EXPECT_EQ(window->BitBtn3->text(), " Форма/Таблица_F7 ");
    EXPECT_EQ(window->grid->width(), 0);
    window->BitBtn3->click();
    EXPECT_EQ(window->BitBtn3->text(), " Таблица/Форма_F7 ");
}

TEST_F(BookWindow, TableViewStopsAboveTheNavigatorInEditMode) {
    show(1);
    press(Qt::Key_F7);
    // Measured while the navigator is still hidden, as the height to compare with.
    const int fullHeight = window->grid->height();
    press(Qt::Key_F4);
    EXPECT_EQ(window->grid->height(), fullHeight - window->DBN->height());
    // QRect::bottom() is top + height - 1, so adding 1 gives the first row below the grid: the two
    // touch without gap or overlap.
    EXPECT_EQ(window->grid->geometry().bottom() + 1, window->DBN->geometry().top());
}

TEST_F(BookWindow, ArrowKeysMoveTheListInFormViewAndStillReachTheControl) {
    addShelf(3);
    show(1);
    // With the list closed the keys do nothing.
    pressIn(window->BSpinEdit3->editor(), Qt::Key_Down);
    EXPECT_FALSE(window->BQ->active());

    searchNumbers(0, "1", "3");
    window->BSpinEdit3->setText("5");
    // One key press has two effects: the list moves from its first row to the second, and the spin
    // edit counts down from 5 to 4.
    pressIn(window->BSpinEdit3->editor(), Qt::Key_Down);
    // recNo counts from 0, so 1 is the second row, book 2.
    EXPECT_EQ(window->BQ->recNo(), 1);
    EXPECT_EQ(window->BSpinEdit3->value(), 4); // the spin edit got the key as well
    EXPECT_EQ(window->DBText1->text(), "2");
    // Down and Up cancel out for both receivers: the row goes 1, 2, 1 and the value 4, 3, 4.
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_EQ(window->BQ->recNo(), 1);
    EXPECT_EQ(window->BSpinEdit3->value(), 4);
}

TEST_F(BookWindow, ArrowKeysAreLeftToTheGridInTableView) {
    addShelf(3);
    show(1);
    searchNumbers(0, "1", "3");
    press(Qt::Key_F7);
    window->BSpinEdit3->setText("5");
    pressIn(window->BSpinEdit3->editor(), Qt::Key_Down);
    // In table view the window no longer moves the list, although the focus is in the spin edit
    // and not in the grid.
    EXPECT_EQ(window->BQ->recNo(), 0);
    EXPECT_EQ(window->BSpinEdit3->value(), 4);
}

TEST_F(BookWindow, ListFoundInBrowseModeStaysReadOnlyUntilTheNextSearch) {
    addShelf(2);
    show(1);
    // Before the switch was ever used the list is live.
    searchNumbers(0, "1", "2");
    EXPECT_TRUE(window->BQ->canModify());

    // On and off again: from now on the window is in browse mode by the user's choice, and the
    // next search opens a read-only list.
    press(Qt::Key_F4);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    press(Qt::Key_F4);
    // Whether a list can be changed is settled when the search opens it; switching edit mode on
    // later does not alter a list already open.
    EXPECT_FALSE(window->BQ->canModify());
    window->DBEdit2->setFocus();
    QTest::keyClicks(window->DBEdit2, "X");
    // The typed key neither started an edit nor changed the value.
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
    EXPECT_EQ(window->BQ->fieldByName("NAMEB").asString(), "Книга 1");

    // The same search again, now in edit mode, gives a list that accepts changes.
    searchNumbers(0, "1", "2");
    EXPECT_TRUE(window->BQ->canModify());
    window->DBEdit2->setFocus();
    QTest::keyClicks(window->DBEdit2, "X");
    window->BQ->post();
    EXPECT_EQ(scalar("select nameb from dbook where numberb=1").toString(), "Книга 1X");
}

TEST_F(BookWindow, InsertNumbersTheNewBookAndCancelLeavesTheTable) {
    QList<BookRow> rows;
    for (int number : {41, 7, 30})
        rows << book(number, "Книга");
    addBooks(rows);
    show(1);
    press(Qt::Key_F4);
    // The list shows only book 7, so a number taken from the list would be 8 instead of 42.
    searchNumbers(0, "7", "7"); // the maximum is read over the whole table
    window->DBN->clickButton(NavButton::Insert);
    EXPECT_EQ(window->DBText1->text(), "42");
    EXPECT_EQ(window->DBEdit9->text(), shortDate(today()));
    // 0 marks the new book as not on loan, even though the user never enters this field.
    EXPECT_EQ(window->BQ->fieldByName("NUMBERG").asInteger(), 0);
    EXPECT_EQ(QApplication::focusWidget(), window->DBEdit2);
    window->DBN->clickButton(NavButton::Cancel);
    // Cancelling stores nothing, so the highest number in the table is still 41.
    EXPECT_EQ(bookCount(), 3);

    // The number is read anew at each insert: the cancelled one is given again.
    window->DBN->clickButton(NavButton::Insert);
    EXPECT_EQ(window->DBText1->text(), "42");
    QTest::keyClicks(window->DBEdit2, "New");
    window->DBN->clickButton(NavButton::Post);
    EXPECT_EQ(bookCount(), 4);
    EXPECT_EQ(scalar("select nameb from dbook where numberb=42").toString(), "New");
    EXPECT_EQ(scalar("select numberg from dbook where numberb=42").toInt(), 0);
    EXPECT_EQ(scalar("select dataw from dbook where numberb=42").toDate(), today());
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

// Another program stored a book under the number the new one was given
// when it was started: the new book takes the next free number when stored.
TEST_F(BookWindow, ANumberTakenMeanwhileByAnotherProgramIsNotGivenTwice) {
    addBooks({book(41, "Книга")});
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "41", "41");
    window->DBN->clickButton(NavButton::Insert);
    EXPECT_EQ(window->DBText1->text(), "42");
    // Stored after 42 was offered to the new book but before that book is posted.
    addBooks({book(42, "Чужая")});
    QTest::keyClicks(window->DBEdit2, "Own");
    window->DBN->clickButton(NavButton::Post);
    EXPECT_EQ(scalar("select count(*) from dbook where numberb=42").toInt(), 1);
    EXPECT_EQ(scalar("select nameb from dbook where numberb=43").toString(), "Own");
    // The window must show the number actually stored, not the one first offered.
    EXPECT_EQ(window->DBText1->text(), "43");
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_F(BookWindow, FirstBookOfAnEmptyTableGetsNumberOne) {
    show(1);
    press(Qt::Key_F4);
    // Finds nothing, but opens the list that the insert needs.
    searchNumbers(0, "1", "1");
    window->DBN->clickButton(NavButton::Insert);
    // An empty table has no highest number to add one to, and numbering then begins at 1.
    EXPECT_EQ(window->DBText1->text(), "1");
}

TEST_F(BookWindow, TypingIntoARecordFieldInEditModeKeepsTheFocusThere) {
    addShelf(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    EXPECT_FALSE(window->grid->isAncestorOf(QApplication::focusWidget()));
    window->DBEdit2->setFocus();
    // Puts the cursor at the end without selecting anything, so the typed letters are appended and
    // replace nothing.
    window->DBEdit2->end(false);
    press(Qt::Key_X);
    // If the first letter moved the focus, for example to the grid, this second one would not
    // reach the field. Sent without Shift, the keys arrive as small letters.
    press(Qt::Key_Y);
    EXPECT_EQ(QApplication::focusWidget(), window->DBEdit2);
    EXPECT_EQ(window->DBEdit2->text(), "Книга 1xy");
}

TEST_F(BookWindow, NavigatorCannotDeleteOrChangeABookOnLoan) {
    addBooks({book(1, "На руках", 5), book(2, "На полке")});
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    // Book 1 carries loan 5 and is locked, book 2 carries 0 and is free. Insert stays visible
    // either way, because it does not touch the current book.
    const auto expectLocked = [this](bool locked) {
        for (NavButton button : {NavButton::Delete, NavButton::Edit, NavButton::Post})
            EXPECT_EQ(window->DBN->buttonVisible(button), !locked);
        EXPECT_TRUE(window->DBN->buttonVisible(NavButton::Insert));
        EXPECT_EQ(window->grid->isReadOnly(), locked);
        EXPECT_EQ(window->grid->editing(), !locked);
    };
    expectLocked(true);
    window->DBN->clickButton(NavButton::Next);
    expectLocked(false);
    // Going back shows that the lock is worked out anew at each move and not just lifted once.
    window->DBN->clickButton(NavButton::Prior);
    expectLocked(true);
    // The record fields stay editable for a book on loan.
    EXPECT_FALSE(window->DBEdit2->isReadOnly());
}

TEST_F(BookWindow, LoanRuleHoldsFromTheMomentEditModeIsSwitchedOn) {
    addBooks({book(1, "На руках", 5), book(2, "На полке")});
    show(1);
    // The search comes before F4 here, so no move through the list follows the switch. The rule
    // has to be applied by the switch itself.
    searchNumbers(0, "1", "2");
    press(Qt::Key_F4);
    EXPECT_FALSE(window->DBN->buttonVisible(NavButton::Delete));
    EXPECT_TRUE(window->grid->isReadOnly());
}

TEST_F(BookWindow, InBrowseModeMovingOnlyChangesIssuedButton) {
    addBooks({book(1, "На руках", 5), book(2, "На полке")});
    show(1);
    searchNumbers(0, "1", "2");
    EXPECT_TRUE(window->SpeedButton4->isEnabled());
    window->BQ->next();
    // Book 2 has no loan, so there is no holder to show. The navigator and grid are left as browse
    // mode set them.
    EXPECT_FALSE(window->SpeedButton4->isEnabled());
    EXPECT_TRUE(window->DBN->isHidden());
    EXPECT_TRUE(window->grid->isReadOnly());
}

TEST_F(BookWindow, IssuedButtonTogglesTheHolderBox) {
    // Book 3 carries the mark 9, for which no loan is added below.
    addBooks({book(1, "На руках", 5), book(2, "На полке"), book(3, "Без выдачи", 9)});
    ReaderRow reader;
    reader.number = 17;
    reader.tabNumber = "Т-100";
    reader.name = "Иванов Иван Иванович";
    addReaders({reader});
    // Loan 5 matches the mark on book 1. Loan 4 is for the same book and reader but carries a
    // second date, and its own first date must not be the one shown.
    addLoans(
        {loan(5, 1, 17, QDate(2024, 5, 6)), loan(4, 1, 17, QDate(2024, 1, 2), QDate(2024, 2, 3))});
    show(1);
    searchNumbers(0, "1", "3");
    // GroupBox1 and GroupBox2 stand at nearly the same place. It is shown first so that its hiding
    // by the button can be seen.
    window->GroupBox1->show();

    window->SpeedButton4->click();
    EXPECT_TRUE(window->GroupBox1->isHidden());
    EXPECT_FALSE(window->GroupBox2->isHidden());
    EXPECT_EQ(window->StaticText5->text(), "Т-100");
    EXPECT_EQ(window->StaticText4->text(), "17");
    EXPECT_EQ(window->StaticText3->text(), "Иванов Иван Иванович");
    EXPECT_EQ(window->StaticText6->text(), shortDate(QDate(2024, 5, 6)));
    // The query that looked up the holder is closed once the texts have been filled in.
    EXPECT_FALSE(DataM->Qd->active());

    window->SpeedButton4->click();
    EXPECT_TRUE(window->GroupBox2->isHidden());

    // Moving to another book closes the box.
    window->SpeedButton4->click();
    window->BQ->next();
    EXPECT_TRUE(window->GroupBox2->isHidden());
    EXPECT_FALSE(window->SpeedButton4->isEnabled());

    // A loan mark without an open loan: the box shows nothing.
    window->BQ->next();
    // The texts still hold the holder of book 1 from before, so they have to be cleared when no
    // loan is found.
    window->SpeedButton4->click();
    EXPECT_FALSE(window->GroupBox2->isHidden());
    for (StaticText* text :
         {window->StaticText5, window->StaticText4, window->StaticText3, window->StaticText6})
        EXPECT_EQ(text->text(), "");
    EXPECT_TRUE(script->errors.isEmpty());
}

TEST_F(BookWindow, ReopeningKeepsViewAndPanelsWithAClosedList) {
    addShelf(3);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "3");
    chooseTab(2);
    window->BEdit5->setText("Книга");
    window->CheckBox1->setChecked(true);
    press(Qt::Key_F7);
    // Kept for the comparison after reopening, where the grid must come back equally wide.
    const int tableWidth = window->grid->width();

    window->BitBtn1->click();
    EXPECT_TRUE(window->isHidden());
    // Closing must close all three datasets, the window's own list as well as the two in DataM.
    EXPECT_FALSE(window->BQ->active());
    EXPECT_FALSE(DataM->BQ->active());
    EXPECT_FALSE(DataM->TSPR->active());

    show(1);
    EXPECT_FALSE(window->BQ->active());
    // With the list closed the count of the former search no longer holds, so the status line is
    // empty.
    EXPECT_EQ(status(), "");
    EXPECT_EQ(window->grid->width(), tableWidth);
    EXPECT_EQ(window->BitBtn3->text(), " Таблица/Форма_F7 ");
    EXPECT_EQ(window->BTabControl1->tabIndex(), 2);
    EXPECT_FALSE(window->BEdit5->isHidden());
    EXPECT_EQ(window->BEdit5->text(), "Книга");
    EXPECT_TRUE(window->CheckBox1->isChecked());
    // Edit mode survives as well, because the window is again opened from the storage menu.
    EXPECT_TRUE(window->editMode());
    EXPECT_FALSE(window->DBN->isHidden());
}

TEST_F(BookWindow, ClosedInEditModeAndReopenedFromSearchOpensInBrowseMode) {
    show(1);
    press(Qt::Key_F4);
    press(Qt::Key_F9);
    EXPECT_TRUE(window->isHidden());
    // The hidden window still has edit mode on. Opening it without permission to edit must switch
    // that off, or the search menu would offer editing.
    show(0);
    EXPECT_FALSE(window->editMode());
    EXPECT_TRUE(window->SpeedButton1->isHidden());
    EXPECT_TRUE(window->DBN->isHidden());
    expectFieldsReadOnly(*window, true);
    EXPECT_FALSE(window->GB2->isEnabled());
}

TEST_F(BookWindow, PrintButtonShowsThePrintDialogForBooks) {
    show(1);
    window->BitBtn12->click();
    EXPECT_EQ(PrintKind, 1);
    // The window records itself first, then the print dialog that its button shows.
    EXPECT_EQ(script->modals, (QStringList{"BOOK", "FPRN"}));
}

TEST_F(BookWindow, DestroyingTheWindowForgetsIt) {
    // The fixture makes the window itself, so the global pointer has to be set by hand before its
    // clearing can be tested.
    BOOK = &show(1);
    window.reset();
    EXPECT_EQ(BOOK, nullptr);
    // The data module outlives the window, so its link to the window's data source must be removed
    // along with it.
    EXPECT_EQ(DataM->BQ->dataSource(), nullptr);
}

TEST_F(BookWindow, AttributesOfTheCurrentBookFollowTheList) {
    show(1);
    // This link makes the data module's query follow the current row of the window's list.
    EXPECT_EQ(DataM->BQ->dataSource(), window->DBQ);
}

} // namespace
