/*
 * Checks that a right click over the window's inputs opens its own PopupMenu1, whichever widget
 * lies under the mouse.
 */
#include "CatalogueFixture.h"
#include "catalogue/FBOOK.h"
#include "tests/support/ContextMenu.h"
#include <QMenu>

namespace {

using BookMenu = CatalogueTest<TBOOK>;

TEST_F(BookMenu, ARightClickOverAnyInputOpensTheWindowsMenu) {
    show(1);
    auto* menu = find<QMenu>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    // The viewport and the inner editors are named, since they and not the outer controls receive
    // the click.
    const QList<QWidget*> inputs = {window->DBEdit2, window->DBMemo1->viewport(),
                                    window->BSpinEdit3->editor(), window->PB1};
    for (QWidget* input : inputs)
        EXPECT_EQ(menuOpenedOver(input), menu) << input->objectName().toStdString();
    chooseTab(2);
    EXPECT_EQ(menuOpenedOver(window->BEdit5), menu);
    chooseTab(5);
    EXPECT_EQ(menuOpenedOver(window->BDateTimePicker3->findChild<QLineEdit*>()), menu);
}

} // namespace
