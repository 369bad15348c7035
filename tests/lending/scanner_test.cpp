/*
 * Runs the lending desk by keyboard alone, for an issue, for a return and for numbers that lead
 * nowhere. Key presses go to whichever widget has the focus, so each test follows the focus as it
 * moves from the reader's box to the book's box to the button, and then checks the result in the
 * tables DGIVE and DBOOK. A step that left the focus in the wrong place would send the next number
 * there.
 */
#include "data/DAT.h"
#include "data/Query.h"
#include "lending/FGIVE.h"
#include "support/Fixture.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// The desk driven as a card or book scanner drives it: the number typed into
// the focused box, then Enter; nothing but key events.

namespace {

class DeskScanner : public ::testing::Test {
protected:
    TestLibrary library;
    ScriptedDialogs& shown = installScriptedDialogs();
    std::unique_ptr<TGIVE> desk;

    void SetUp() override {
        ReaderRow reader;
        reader.number = 2;
        reader.name = "Петрова Анна Сергеевна";
        addReaders({reader});
        BookRow book;
        book.number = 11;
        book.title = "Идиот";
        addBooks({book});
        desk = std::make_unique<TGIVE>();
        dialogs().showModal(*desk);
        // Without an active window focusWidget() gives null, and there would be nothing to send
        // the keys to.
        desk->activateWindow();
        QApplication::setActiveWindow(desk.get());
    }
    void TearDown() override { desk.reset(); }

    QWidget* focused() const { return QApplication::focusWidget(); }
    // Asks for the focus anew at each press, because the Enter before may have moved it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), key, modifiers);
    }
    // What a scanner sends into the focused box, after the librarian selected its text.
    void scan(int number) {
        // Selecting the old text makes the digits replace it: 11 typed behind a 1 could otherwise
        // read 111.
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused(), QString::number(number));
        press(Qt::Key_Return);
    }
};

TEST_F(DeskScanner, AnIssueIsCardBookEnter) {
    ASSERT_EQ(focused(), desk->SpinEdit1->editor());
    scan(2);
    EXPECT_EQ(desk->StaticText6->text(), "Петрова Анна Сергеевна");
    ASSERT_EQ(focused(), desk->SpinEdit3->editor());
    scan(11);
    EXPECT_EQ(desk->StaticText10->text(), "Идиот");
    ASSERT_EQ(focused(), desk->BitBtn2);
    EXPECT_EQ(count("select count(*) from DGIVE"), 0); // the book's Enter lends nothing yet
    press(Qt::Key_Return);
    EXPECT_EQ(count("select count(*) from DGIVE where NUMBERP=2 and NUMBERB=11 and STATUS"), 1);
    // Here count returns the column's value: the book now carries loan number 1, the first in an
    // empty table.
    EXPECT_EQ(count("select NUMBERG from DBOOK where NUMBERB=11"), 1);
}

TEST_F(DeskScanner, AReturnIsBookEnter) {
    addLoans({[] {
        LoanRow loan;
        loan.number = 7;
        loan.book = 11;
        loan.reader = 2;
        loan.issued = QDate(2024, 3, 1);
        return loan;
    }()});
    // An open loan is recorded in two places, so the book row must name loan 7 as well.
    execute("update DBOOK set NUMBERG=7 where NUMBERB=11");
    press(Qt::Key_F6); // return mode
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), desk->SpinEdit3->editor());
    scan(11);
    EXPECT_EQ(desk->StaticText6->text(), "Петрова Анна Сергеевна");
    EXPECT_EQ(desk->DBEdit1->text(), "7");
    ASSERT_EQ(focused(), desk->BitBtn3);
    press(Qt::Key_Return);
    EXPECT_EQ(count("select count(*) from DGIVE where STATUS"), 0);
    // Zero marks the book as not lent.
    EXPECT_EQ(count("select NUMBERG from DBOOK where NUMBERB=11"), 0);
}

TEST_F(DeskScanner, TheFocusGoesOnlyWhereSomethingWasFoundAndToNoDisabledControl) {
    scan(5); // nobody
    EXPECT_EQ(focused(), desk->SpinEdit1->editor());
    press(Qt::Key_F5); // neither mode: the book box and "Выдать" are disabled
    ASSERT_FALSE(desk->SpinEdit3->isEnabled());
    // Number 5 left the focus in the reader's box. With the book box disabled, finding reader 2
    // moves it to the grid.
    scan(2);
    EXPECT_EQ(focused(), desk->DBGrid1);
    EXPECT_TRUE(shown.errors.isEmpty());
}

} // namespace
