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
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), key, modifiers);
    }
    // What a scanner sends into the focused box, after the librarian selected its text.
    void scan(int number) {
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused(), QString::number(number));
        press(Qt::Key_Return);
    }
    // What a scanner types into the focused box as it stands: the characters
    // (Cyrillic too) and then its line end.
    void scanCode(const QString& code, const QString& end = "\r") {
        for (QChar c : code)
            QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        for (QChar c : end) {
            if (c == '\r')
                press(Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    QStringList shownBoxes() const {
        QStringList texts;
        for (StaticText* box :
             {desk->StaticText5, desk->StaticText6, desk->StaticText7, desk->StaticText8,
              desk->StaticText9, desk->StaticText10, desk->StaticText11})
            texts << box->text();
        return texts;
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

// A card and a label read straight into boxes that still hold the last
// numbers: the scan counts, not what it was appended to.
TEST_F(DeskScanner, ACardInTheReaderBoxAndALabelInTheBookBoxLendTheBook) {
    for (const char* card : {"R2", "r2", "К2", "к2", "2000000000022"}) {
        desk->SpinEdit1->setText("1");
        desk->SpinEdit1->editor()->setFocus();
        desk->SpinEdit1->editor()->end(false);
        scanCode(QString(card));
        EXPECT_EQ(desk->SpinEdit1->text(), "2") << card;
        EXPECT_EQ(desk->StaticText6->text(), "Петрова Анна Сергеевна") << card;
        EXPECT_EQ(focused(), desk->SpinEdit3->editor()) << card;
    }
    desk->SpinEdit3->setText("1");
    desk->SpinEdit3->editor()->end(false);
    scanCode("0000000000116"); // EAN-13 of book 11
    EXPECT_EQ(desk->SpinEdit3->text(), "11");
    EXPECT_EQ(desk->StaticText10->text(), "Идиот");
    ASSERT_EQ(focused(), desk->BitBtn2);
    press(Qt::Key_Return);
    EXPECT_EQ(count("select count(*) from DGIVE where NUMBERP=2 and NUMBERB=11 and STATUS"), 1);
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(DeskScanner, ALabelWithALeadingBlankOrATrailingLineFeedReadsAsItsNumber) {
    scanCode("R2");
    ASSERT_EQ(focused(), desk->SpinEdit3->editor());
    desk->SpinEdit3->editor()->end(false);
    scanCode(" 11", "\r\n"); // the line feed of CR LF is not a second Enter
    EXPECT_EQ(desk->StaticText10->text(), "Идиот");
    EXPECT_EQ(focused(), desk->BitBtn2);
    EXPECT_EQ(count("select count(*) from DGIVE"), 0);

    desk->SpinEdit3->editor()->setFocus();
    scanCode("11\n", ""); // a scanner ending with a line feed alone
    EXPECT_EQ(desk->SpinEdit3->text(), "11");
    EXPECT_EQ(focused(), desk->BitBtn2);
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(DeskScanner, ACardInTheBookBoxIsRefusedAndChangesNothing) {
    scanCode("R2");
    scanCode("11");
    ASSERT_EQ(desk->StaticText10->text(), "Идиот");
    const QStringList before = shownBoxes();
    for (const char* card : {"R2", "К2", "2000000000022"}) {
        shown.clearRecords();
        desk->SpinEdit3->editor()->setFocus();
        desk->SpinEdit3->editor()->end(false);
        scanCode(QString(card));
        EXPECT_EQ(shown.messages, QStringList{"Это карточка читателя, а не книга"}) << card;
        EXPECT_EQ(desk->SpinEdit3->text(), "11") << card;
        EXPECT_EQ(shownBoxes(), before) << card;
    }
    EXPECT_EQ(count("select count(*) from DGIVE"), 0);
    // The book is still there to lend.
    desk->BitBtn2->click();
    EXPECT_EQ(count("select count(*) from DGIVE where NUMBERP=2 and NUMBERB=11"), 1);
}

TEST_F(DeskScanner, AScanThatIsNoNumberCardOrEan13IsRefused) {
    scanCode("R2");
    const QStringList before = shownBoxes();
    for (const char* code : {"X2", "R2x", "0000000001237", "9780201379624", "2147483648"}) {
        shown.clearRecords();
        desk->SpinEdit1->editor()->setFocus();
        scanCode(QString(code));
        ASSERT_EQ(shown.messages.size(), 1) << code;
        EXPECT_EQ(desk->SpinEdit1->text(), "2") << code;
        EXPECT_EQ(shownBoxes(), before) << code;
    }
    EXPECT_EQ(shown.messages[0], "Номер 2147483648 слишком длинный");
    // A book's EAN-13 label is no card.
    shown.clearRecords();
    scanCode("0000000000116");
    EXPECT_EQ(shown.messages, QStringList{"Это этикетка книги, а не карточка читателя"});
    EXPECT_EQ(desk->SpinEdit1->text(), "2");
}

// A number typed by hand into what the box holds is read as the box shows it.
TEST_F(DeskScanner, ANumberEditedByHandCountsAsTheBoxShowsIt) {
    desk->SpinEdit1->setText("1");
    desk->SpinEdit1->editor()->setFocus();
    desk->SpinEdit1->editor()->end(false);
    press(Qt::Key_Backspace);
    scanCode("2");
    EXPECT_EQ(desk->StaticText6->text(), "Петрова Анна Сергеевна");
    EXPECT_TRUE(shown.messages.isEmpty());
}

} // namespace
