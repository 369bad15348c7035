/*
 * Sends keys, input-method text and focus changes to the reader and book windows, then checks the
 * dataset state, the record position and the stored rows. F4 switches edit mode and F7 switches
 * between form and table view. Edit mode is switched on before the search, so a key that leaked
 * into a cell could really change something. cellEditorOpen() and focusInside() look at the grid
 * from outside, and expectNothingChanged() compares the readers with the values they were created
 * with.
 */
#include "CatalogueFixture.h"
#include "NumberedRows.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"
#include <QInputMethodEvent>
#include <QSet>

// In form view the table grid has no width: it may hold the focus and move
// through the list by the arrow keys, but it takes nothing the user types.

namespace {

using ReaderGrid = CatalogueTest<Tpeopl>;
using BookGrid = CatalogueTest<TBOOK>;

bool cellEditorOpen(const DBGrid& grid) {
    // indexWidget() also returns an open editor, but just for the index asked about, so an editor
    // in another cell would go unnoticed.
    return grid.indexWidget(grid.currentIndex()) != nullptr;
}

bool focusInside(QWidget* widget) {
    // An open cell editor is a descendant of the grid and counts as inside it; with no focus
    // widget at all the answer is false.
    QWidget* focus = QApplication::focusWidget();
    return focus == widget || widget->isAncestorOf(focus);
}

// The reader window in edit mode after a search, the focus in the hidden grid.
class ReaderGridAfterSearch : public ReaderGrid {
protected:
    void SetUp() override {
        ReaderGrid::SetUp();
        addNumberedReaders(3);
        show(1);
        press(Qt::Key_F4);
        searchNumbers(0, "1", "3");
        // Both are premises of the tests below: a grid with a width, or a focus elsewhere, would
        // let them pass without touching the hidden grid.
        ASSERT_EQ(window->grid->width(), 0);
        ASSERT_EQ(QApplication::focusWidget(), window->grid);
    }
    // Checks the pending state, the list and the table, since a change could sit in any of them.
    // The position is left to the caller, as the arrow keys may move it.
    void expectNothingChanged() {
        EXPECT_EQ(window->PQ->state(), DatasetState::Browse);
        EXPECT_EQ(window->PQ->recordCount(), 3);
        EXPECT_EQ(scalar("select count(*) from dpeopl").toInt(), 3);
        for (int number = 1; number <= 3; ++number) {
            const QString where = " from dpeopl where numberp=" + QString::number(number);
            EXPECT_EQ(scalar("select tabnumber" + where).toString(),
                      "Т-" + QString::number(number));
            EXPECT_EQ(scalar("select namep" + where).toString(),
                      "Читатель " + QString::number(number));
        }
        EXPECT_FALSE(cellEditorOpen(*window->grid));
    }
};

TEST_F(ReaderGridAfterSearch, OpensNoCellEditor) {
    EXPECT_FALSE(cellEditorOpen(*window->grid));
    EXPECT_EQ(window->grid->indexWidget(window->grid->currentIndex()), nullptr);
}

TEST_F(ReaderGridAfterSearch, TypedKeysChangeNothing) {
    press(Qt::Key_Right);
    press(Qt::Key_Z);
    press(Qt::Key_2); // would jump to the reader whose first column starts with it
    press(Qt::Key_Return);
    press(Qt::Key_F2);
    press(Qt::Key_Insert);
    EXPECT_EQ(window->PQ->recNo(), 0);
    expectNothingChanged();
    EXPECT_TRUE(script->confirmations.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(script->confirmations.isEmpty());
    expectNothingChanged();
}

TEST_F(ReaderGridAfterSearch, TextFromAnInputMethodChangesNothing) {
    QInputMethodEvent typed;
    // Committed text arrives as an event of its own and not as key presses, so refusing keys would
    // not stop it. A 2 that got through could jump to reader 2.
    typed.setCommitString("2");
    QApplication::sendEvent(window->grid, &typed);
    EXPECT_EQ(window->PQ->recNo(), 0);
    expectNothingChanged();
}

TEST_F(ReaderGridAfterSearch, ArrowKeysMoveThroughTheListAndAppendNothing) {
    press(Qt::Key_Down);
    EXPECT_EQ(window->PQ->recNo(), 1);
    // The first of these reaches position 2, the last row; the other three press on past the end,
    // where a row could be appended.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(window->PQ->recNo(), 2);
    expectNothingChanged();
    press(Qt::Key_Up);
    EXPECT_EQ(window->PQ->recNo(), 1);
    EXPECT_TRUE(focusInside(window->grid));
}

TEST_F(ReaderGridAfterSearch, TabAndShiftTabLeaveIt) {
    press(Qt::Key_Tab);
    EXPECT_FALSE(focusInside(window->grid));
    window->grid->setFocus();
    QTest::keyClick(window->grid, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_FALSE(focusInside(window->grid));
    window->grid->setFocus();
    // Shift+Tab can arrive as Key_Tab with the Shift modifier or as Key_Backtab, so both are
    // tried.
    press(Qt::Key_Backtab);
    EXPECT_FALSE(focusInside(window->grid));
    expectNothingChanged();
}

TEST_F(BookGrid, TabThroughTheWindowPassesTheHiddenGridBy) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    window->DBEdit2->setFocus();
    QSet<QWidget*> visited;
    for (int i = 0; i < 60; ++i) {
        press(Qt::Key_Tab);
        ASSERT_FALSE(focusInside(window->grid)) << "Tab " << i;
        visited << QApplication::focusWidget();
    }
    EXPECT_GT(visited.size(), 10); // the Tabs went round the window
    // The starting field is not recorded before the first Tab, so finding it here means the focus
    // came back round to it.
    EXPECT_TRUE(visited.contains(window->DBEdit2));
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_FALSE(focusInside(window->grid)) << "Shift+Tab " << i;
    }
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
}

// Back to form view, the focus is out of the cell editor, and keys typed
// then reach no cell.
TEST_F(BookGrid, BackToFormViewClosesTheCellEditor) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "2", "2");
    press(Qt::Key_F7);
    window->grid->setFocus();
    // Column 1 takes edits, so making it current opens the editor and moves the focus from the
    // grid into it.
    window->grid->setCurrentIndex(window->grid->model()->index(0, 1));
    ASSERT_TRUE(cellEditorOpen(*window->grid));
    ASSERT_NE(QApplication::focusWidget(), window->grid);
    press(Qt::Key_F7);
    EXPECT_EQ(window->grid->width(), 0);
    EXPECT_FALSE(cellEditorOpen(*window->grid));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(focus && focus != window->grid && window->grid->isAncestorOf(focus));
    press(Qt::Key_Z);
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
    EXPECT_EQ(scalar("select nameb from dbook where numberb=2").toString(), "Книга 2");
}

TEST_F(BookGrid, DownPastTheLastBookInFormViewAppendsNothing) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    window->grid->setFocus();
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    window->DBEdit3->setFocus();
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(window->BQ->recNo(), 1);
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
    EXPECT_EQ(window->BQ->recordCount(), 2);
    EXPECT_EQ(scalar("select count(*) from dbook").toInt(), 2);
}

TEST_F(BookGrid, TheNumberColumnNeverTakesAnEdit) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    press(Qt::Key_F7);
    QAbstractItemModel* model = window->grid->model();
    // The editable column shows that edit mode is on, so the refusal in column 0 belongs to that
    // column.
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(model->index(0, 0), "2"));
    window->grid->setFocus();
    window->grid->setCurrentIndex(model->index(0, 0));
    EXPECT_FALSE(cellEditorOpen(*window->grid));
    press(Qt::Key_2);
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
    // Had the 2 been taken, book 1 would be numbered 2, giving counts of 2 and 0 instead of 1 and
    // 1.
    EXPECT_EQ(scalar("select count(*) from dbook where numberb=2").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from dbook where numberb=1").toInt(), 1);
}

TEST_F(BookGrid, TabInTheAnnotationMovesOnWithoutEditing) {
    addNumberedBooks(1);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "1");
    window->DBMemo1->setFocus();
    // A Qt text editor inserts a tab character on Tab unless told to change the focus, which would
    // alter the text and start an edit.
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), window->DBMemo1);
    EXPECT_EQ(window->DBMemo1->toPlainText(), "Аннотация 1");
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
    window->DBMemo1->setFocus();
    QTest::keyClick(window->DBMemo1, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), window->DBMemo1);
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
}

} // namespace
