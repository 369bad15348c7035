#pragma once
#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QWidget>

// The menu a right click over the widget opens, closed again at once: a menu
// that waits for the user is closed from inside its loop, one that only pops
// up is closed afterwards. nullptr when no menu opened.
inline QWidget* menuOpenedOver(QWidget* widget) {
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
