/*
 * Checks how books are filed under the headings of a classification and taken off again. Each test
 * starts with four books and a four-node tree in edit mode, selects a node by its position,
 * presses a button, and compares the stored rows with the list on screen. A row holds the file
 * name, the book number and the pre-order position of the node, so the position expected is the
 * one selected. Other tests cover the search box and the fields that show either the book found or
 * the listed one.
 */
#include "KlasFixture.h"
#include "toolkit/DataControls.h"
#include <QPushButton>

namespace {

// tech.lbr (A with B and C, then D) loaded in edit mode over four books.
class KlasBooksTest : public KlasTest {
protected:
    // The tree is loaded before edit mode is entered, because the edit button does nothing without
    // a classification.
    void SetUp() override {
        KlasTest::SetUp();
        addBooks({book(1, "Старая", QDate(2020, 1, 5)), book(2, "Новая", QDate(2024, 3, 1)),
                  book(3, "Средняя", QDate(2022, 7, 9)), book(4, "Без даты")});
        loadNew("tech.lbr", abcd);
        enterEditMode();
    }
    // Goes through the number box and the button as a user would; the row lands on the node
    // selected at that moment, so select must come first.
    void fileBook(int number) {
        window->SpinEdit3->setText(QString::number(number));
        window->BitBtn2->click();
    }
    void addToServiceList(int kind, int number) {
        execute(QString("insert into DLIST values(%1, %2, 'k', 'n')").arg(kind).arg(number));
    }
    // The pairs are given by position and then by book, whatever the order of filing, since the
    // lists are compared element by element.
    QList<Assignment> techRows(const QList<QPair<int, int>>& rows) {
        QList<Assignment> all;
        for (const auto& [book, position] : rows)
            all.append({"tech.lbr", book, position});
        return all;
    }
};

TEST_F(KlasBooksTest, ABookFiledTwiceIsListedOnceAndUnfiledAtOnce) {
    select(1);
    fileBook(2);
    fileBook(2);
    // Two rows are stored for one book, yet the list shows it once and a single press of BitBtn10
    // must remove both.
    EXPECT_EQ(assignments(), techRows({{2, 1}, {2, 1}}));
    EXPECT_EQ(listedBooks(), QList<int>{2});
    window->BitBtn10->click();
    EXPECT_TRUE(assignments().isEmpty());
    EXPECT_TRUE(listedBooks().isEmpty());
    EXPECT_TRUE(shown.confirmations.isEmpty());
}

TEST_F(KlasBooksTest, TheListShowsTheLatestEntryDateFirst) {
    // Filed as 1, 2, 3 with dates in 2020, 2024 and 2022, so neither filing order nor number order
    // could give 2, 3, 1.
    select(3);
    for (int number : {1, 2, 3})
        fileBook(number);
    EXPECT_EQ(listedBooks(), (QList<int>{2, 3, 1}));
}

TEST_F(KlasBooksTest, FilingTheServiceListAddsItsBookEntriesRepeatedOnesTwice) {
    addToServiceList(1, 3);
    addToServiceList(2, 4); // a reader: not read
    addToServiceList(1, 1);
    addToServiceList(1, 3);
    select(2);
    window->BitBtn11->click();
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
    // Book 3 stands in the service list twice and gets two rows; the list still shows it once,
    // before book 1, as its date is later.
    EXPECT_EQ(assignments(), techRows({{1, 2}, {3, 2}, {3, 2}}));
    EXPECT_EQ(listedBooks(), (QList<int>{3, 1}));
    EXPECT_FALSE(DataM->Qd->active());
}

TEST_F(KlasBooksTest, AnEmptyServiceListFilesNothing) {
    select(0);
    window->BitBtn11->click();
    EXPECT_TRUE(shown.errors.isEmpty());
    EXPECT_TRUE(assignments().isEmpty());
}

TEST_F(KlasBooksTest, AMissingBookIsFiledButNoListShowsIt) {
    select(0);
    fileBook(999);
    EXPECT_EQ(assignments(), techRows({{999, 0}}));
    EXPECT_TRUE(listedBooks().isEmpty());
}

TEST_F(KlasBooksTest, UnfilingFromAnEmptyListRemovesNothing) {
    // Book 0 at another node is the trap: a removal that took "no book" as number 0 and ignored
    // the position would delete it.
    addAssignments({{"tech.lbr", 0, 3}, {"tech.lbr", 1, 0}});
    select(1);
    window->BitBtn10->click();
    EXPECT_EQ(assignments(), techRows({{1, 0}, {0, 3}}));
}

TEST_F(KlasBooksTest, EachNodeListsOnlyItsOwnBooksAndUnfilingAllLeavesSubNodes) {
    addAssignments(
        {{"tech.lbr", 1, 0}, {"tech.lbr", 2, 0}, {"tech.lbr", 3, 1}, {"other.lbr", 4, 0}});
    select(1);
    EXPECT_EQ(listedBooks(), QList<int>{3});
    select(0);
    EXPECT_EQ(listedBooks(), (QList<int>{2, 1}));
    window->BitBtn12->click();
    EXPECT_TRUE(listedBooks().isEmpty());
    // The row of other.lbr has the same position 0 and must stay: rows are matched by file name as
    // well as position.
    EXPECT_EQ(assignments(), (QList<Assignment>{{"other.lbr", 4, 0}, {"tech.lbr", 3, 1}}));
}

TEST_F(KlasBooksTest, SearchShowsTheBookAndFilingEmptiesThePanelButKeepsTheNumber) {
    select(0);
    window->SpinEdit3->setText("3");
    window->BitBtn13->click();
    EXPECT_EQ(window->DBEdit1->text(), "Средняя");
    window->BitBtn2->click();
    EXPECT_EQ(window->DBEdit1->text(), "");
    EXPECT_EQ(window->SpinEdit3->text(), "3");
    select(3);
    // The number was kept after the first filing, so the same book goes under D without being
    // typed again.
    window->BitBtn2->click();
    EXPECT_EQ(assignments(), techRows({{3, 0}, {3, 3}}));
}

TEST_F(KlasBooksTest, SearchOfANumberNoBookHasEmptiesTheFields) {
    window->SpinEdit3->setText("2");
    window->BitBtn13->click();
    EXPECT_EQ(window->DBEdit1->text(), "Новая");
    window->SpinEdit3->setText("77");
    window->BitBtn13->click();
    EXPECT_EQ(window->DBEdit1->text(), "");
}

TEST_F(KlasBooksTest, SearchWithAnEmptyBoxPutsZeroAndLooksNothingUp) {
    window->SpinEdit3->setText("2");
    window->BitBtn13->click();
    // The first search left this query open; closing it lets the last check prove that no second
    // lookup ran.
    DataM->QLB->close();
    window->SpinEdit3->setText("");
    window->BitBtn13->click();
    EXPECT_EQ(window->SpinEdit3->text(), "0");
    EXPECT_FALSE(DataM->QLB->active());
}

TEST_F(KlasBooksTest, ViewModeFieldsShowTheListedBook) {
    addAssignments({{"tech.lbr", 2, 0}});
    window->SpinEdit3->setText("3");
    window->BitBtn13->click();
    // The row was added behind the window's back, so leaving node 0 and coming back makes its list
    // read again.
    select(1);
    select(0);
    EXPECT_EQ(window->DBEdit1->text(), "Средняя"); // edit mode: the book found
    window->SpeedButton1->click();
    EXPECT_EQ(window->DBEdit1->text(), "Новая"); // view mode: the node's book
    window->SpinEdit3->setText("3");
    // Called directly, because the button is disabled in view mode and click() would do nothing.
    window->BitBtn13Click(); // the search belongs to edit mode
    EXPECT_EQ(window->DBEdit1->text(), "Новая");
}

TEST_F(KlasBooksTest, AssignmentsNeedASelectedNode) {
    // Gives BitBtn11 something to file, so that only the lack of a selected node can stop it.
    addToServiceList(1, 1);
    loadNew("empty.lbr", "");
    for (QPushButton* b : {window->BitBtn2, window->BitBtn11, window->BitBtn10, window->BitBtn12})
        b->click();
    EXPECT_TRUE(assignments().isEmpty());
    EXPECT_TRUE(shown.errors.isEmpty());
}

} // namespace
