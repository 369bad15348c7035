/*
 * Checks the clearance slip of the reader window: a reader with no open loan gets a one-page PDF,
 * while one holding books gets a message listing them and no file. Each test shows the window,
 * narrows the list to one reader by number, asks for the slip by button or pop-up item, and then
 * reads the scripted dialogs' records and the file on disk. Some tests write loans straight into
 * the tables to show that the answer comes from stored data.
 */
#include "CatalogueFixture.h"
#include "catalogue/fpeopl.h"
#include "support/PdfText.h"
#include "toolkit/UserSettings.h"
#include <QAction>
#include <QFile>
#include <QMenu>

namespace {

using ClearanceSlip = CatalogueTest<Tpeopl>;

// The personnel number is derived from the record number, so leaving(1, ...) yields "Т-1", which
// the slip must show.
ReaderRow leaving(int number, const QString& name) {
    ReaderRow row;
    row.number = number;
    row.name = name;
    row.tabNumber = "Т-" + QString::number(number);
    row.job = "Цех 5";
    row.post = "Слесарь";
    row.entered = QDate(2024, 1, 10);
    return row;
}

// The loan is the number of the book's open loan, or 0 when the book is in.
BookRow lent(int number, const QString& title, const QString& code, int loan) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.code = code;
    row.loan = loan;
    return row;
}

// Reader 2 holds book 10 through open loan 1. Reader 1 has only loan 2, already returned, so the
// slip must tell closed loans from open ones.
class ClearanceSlipTest : public ClearanceSlip {
protected:
    void SetUp() override {
        ClearanceSlip::SetUp();
        UserSettings::setLibraryName("Техническая библиотека завода");
        addReaders({leaving(1, "Кузнецов Андрей Петрович"), leaving(2, "Смирнова Вера")});
        addBooks(
            {lent(10, "Сопротивление материалов", "Т-10", 1), lent(11, "Теплотехника", "Т-11", 0)});
        LoanRow back = loan(2, 11, 1, QDate(2024, 5, 2), QDate(2024, 6, 1));
        // Marks the loan as closed, in step with book 11, whose own loan number is 0.
        back.open = false;
        addLoans({loan(1, 10, 2, QDate(2024, 5, 6)), back});
    }
    QString slipFile() const { return library.folder() + "/clearance.pdf"; }
};

TEST_F(ClearanceSlipTest, ButtonAndPopUpItemInBothModes) {
    for (int mode : {1, 0}) {
        show(mode);
        auto* button = find<QPushButton>("ClearanceSlipButton");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "Обходной лист");
        EXPECT_TRUE(button->isVisibleTo(window.get()));
        EXPECT_TRUE(button->isEnabled());
        auto* item = find<QAction>("ClearanceSlipItem");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), "Обходной лист");
        EXPECT_TRUE(window->popupMenu()->actions().contains(item));
        window->close();
    }
}

TEST_F(ClearanceSlipTest, ReaderHoldingNoBookGetsAOnePageSlip) {
    for (int mode : {1, 0}) {
        // The file and the records of the first pass must go, or the second pass could succeed on
        // what the first one left.
        QFile::remove(slipFile());
        script->clearRecords();
        show(mode);
        // Equal bounds leave reader 1 alone in the list, and so make that reader the one the slip
        // is for.
        searchNumbers(0, "1", "1");
        // Each mode takes a different route, so both the button and the pop-up item are exercised.
        if (mode == 1)
            window->ClearanceSlipButton->click();
        else
            find<QAction>("ClearanceSlipItem")->trigger();
        ASSERT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
        EXPECT_TRUE(script->messages.isEmpty());
        EXPECT_EQ(script->viewed, QStringList{"clearance.pdf"});
        const QStringList pages = pdfPages(slipFile());
        ASSERT_EQ(pages.size(), 1) << mode;
        for (const QString& text :
             {QString("Техническая библиотека завода"), QString("Справка"),
              QString("Кузнецов Андрей Петрович"), QString("Т-1"), QString("Цех 5"),
              QString("Слесарь"), QString("Задолженности перед библиотекой не имеет."),
              shortDate(today()), QString("Библиотекарь")})
            EXPECT_TRUE(pages[0].contains(text)) << text.toStdString();
        EXPECT_TRUE(pdfFontsEmbedded(slipFile()));
        window->close();
    }
}

TEST_F(ClearanceSlipTest, ReaderHoldingBooksGetsTheListAndNoSlip) {
    show(1);
    searchNumbers(0, "2", "2");
    window->ClearanceSlipButton->click();
    ASSERT_EQ(script->messages.size(), 1);
    const QString message = script->messages[0];
    EXPECT_TRUE(message.startsWith("Обходной лист не выдан: у читателя на руках книги:"));
    EXPECT_TRUE(message.contains("№ 10, код Т-10, «Сопротивление материалов», выдана " +
                                 shortDate(QDate(2024, 5, 6))));
    // Book 11 belongs to a returned loan of another reader and must not slip into this list.
    EXPECT_FALSE(message.contains("Теплотехника"));
    EXPECT_TRUE(script->viewed.isEmpty());
    EXPECT_FALSE(QFile::exists(slipFile()));
}

// The reader's list was read before the book went out at a desk: the slip
// looks at what is stored when it is asked for.
TEST_F(ClearanceSlipTest, BookIssuedAMomentAgoElsewhereIsSeen) {
    show(0);
    searchNumbers(0, "1", "1");
    // An issue touches two tables: the book row gets the loan number and dgive gets an open loan.
    // Both writes come after the search, so the window's list is already out of date.
    execute("update dbook set numberg=3 where numberb=11");
    execute("insert into dgive(NUMBERG,NUMBERB,NUMBERP,DATAG,STATUS) values(3,11,1,'" +
            today().toString(Qt::ISODate) + "',TRUE)");
    find<QAction>("ClearanceSlipItem")->trigger();
    ASSERT_EQ(script->messages.size(), 1);
    EXPECT_TRUE(script->messages[0].contains("«Теплотехника»"));
    EXPECT_FALSE(QFile::exists(slipFile()));
}

// A loan whose book row is gone still keeps the slip back.
TEST_F(ClearanceSlipTest, LoanOfAMissingBookRowStillCounts) {
    // The fixture has no book 99, so the message can take the number only from the loan itself.
    execute("insert into dgive(NUMBERG,NUMBERB,NUMBERP,DATAG,STATUS) values(4,99,1,'2024-07-01',"
            "TRUE)");
    show(1);
    searchNumbers(0, "1", "1");
    window->ClearanceSlipButton->click();
    ASSERT_EQ(script->messages.size(), 1);
    EXPECT_TRUE(script->messages[0].contains("№ 99"));
    EXPECT_FALSE(QFile::exists(slipFile()));
}

TEST_F(ClearanceSlipTest, EmptyListDoesNothing) {
    show(1);
    // The fixture's readers are 1 and 2, so this range matches nobody and the click finds no
    // current reader.
    searchNumbers(0, "50", "60");
    window->ClearanceSlipButton->click();
    EXPECT_TRUE(script->messages.isEmpty());
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_FALSE(QFile::exists(slipFile()));
}

} // namespace
