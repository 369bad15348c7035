#include "CatalogueFixture.h"
#include "catalogue/FBOOK.h"
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

namespace {

using BookMenu = CatalogueTest<TBOOK>;

// The menu a right click over the widget opens, closed again at once.
QWidget* menuOpenedOver(QWidget* widget) {
    QWidget* opened = nullptr;
    QTimer closer; // goes with this call when the menu does not wait
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        opened = QApplication::activePopupWidget();
        if (opened)
            opened->close();
    });
    closer.start(0);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2),
                            widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &click);
    if (!opened && (opened = QApplication::activePopupWidget()))
        opened->close();
    return opened;
}

TEST_F(BookMenu, ARightClickOverAnyInputOpensTheWindowsMenu) {
    show(1);
    auto* menu = find<QMenu>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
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
