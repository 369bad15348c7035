/*
 * Exercises the right-click menu of the book and reader windows and the labels item in it. A test
 * shows a window, opens the menu over an input or triggers the item found by its object name, then
 * reads the labels window through the global LabelsForm. The book case has a current record after
 * a search; the reader case has none.
 */
#include "CatalogueFixture.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"
#include "output/Labels.h"
#include "tests/support/ContextMenu.h"
#include "toolkit/Controls.h"
#include <QMenu>

namespace {

using BookMenu = CatalogueTest<TBOOK>;

TEST_F(BookMenu, ARightClickOverAnyInputOpensTheWindowsMenu) {
    show(1);
    auto* menu = find<QMenu>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    // The memo and the spin edit are represented by their inner widgets, the viewport and the
    // editor, because those lie under the mouse on a right click.
    const QList<QWidget*> inputs = {window->DBEdit2, window->DBMemo1->viewport(),
                                    window->BSpinEdit3->editor(), window->PB1};
    for (QWidget* input : inputs)
        EXPECT_EQ(menuOpenedOver(input), menu) << input->objectName().toStdString();
    chooseTab(2);
    EXPECT_EQ(menuOpenedOver(window->BEdit5), menu);
    chooseTab(5);
    EXPECT_EQ(menuOpenedOver(window->BDateTimePicker3->findChild<QLineEdit*>()), menu);
}

// "Этикетки списка" opens the labels window for the window's kind, offering
// the record the list stands on.
TEST_F(BookMenu, TheLabelsItemOpensTheLabelsOfBooksAtTheCurrentBook) {
    QList<BookRow> books;
    for (int number : {1, 2, 3}) {
        BookRow book;
        book.number = number;
        books << book;
    }
    addBooks(books);
    show(1);
    searchNumbers(0, "1", "3");
    window->list()->setRecNo(1);
    // The number is read from the list, so the test does not depend on how the search orders its
    // rows.
    const int current = window->list()->fieldByName("NUMBERB").asInteger();
    auto* item = find<QAction>("LabelsPopupItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Этикетки списка");
    item->trigger();
    EXPECT_EQ(script->modals.last(), "Labels");
    ASSERT_NE(LabelsForm, nullptr);
    EXPECT_EQ(LabelsForm->KindChoice->itemIndex(), 0);
    EXPECT_EQ(LabelsForm->CurrentRecord->text(), QString::number(current));
    // Entry 2 takes the current record alone, so one label is expected, with that book's number on
    // its first line.
    LabelsForm->SourceChoice->clickItem(2);
    EXPECT_EQ(LabelsForm->chosenLabels().size(), 1);
    EXPECT_EQ(LabelsForm->chosenLabels().first().lines.first(), QString::number(current));
}

using ReaderMenu = CatalogueTest<Tpeopl>;

TEST_F(ReaderMenu, TheLabelsItemOpensTheCardsOfReadersWithoutARecordBeforeASearch) {
    show(1);
    find<QAction>("LabelsPopupItem")->trigger();
    EXPECT_EQ(script->modals.last(), "Labels");
    ASSERT_NE(LabelsForm, nullptr);
    EXPECT_EQ(LabelsForm->KindChoice->itemIndex(), 1);
    EXPECT_EQ(LabelsForm->CurrentRecord->text(), "нет");
    EXPECT_NE(LabelsForm->SourceChoice->itemIndex(), 2);
}

} // namespace
