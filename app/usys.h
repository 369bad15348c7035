#pragma once
#include "toolkit/Dialogs.h"
#include <QApplication>

// Shows a window that is created on first use: creates it application-owned
// (it lives until the program ends) and stores it in reference; restores its
// state unless it is maximised; shows it modelessly for mode 1, otherwise
// modally, returning when it is closed.
template <typename Window> void ShowChildForm(Window*& reference, int mode) {
    if (!reference)
        reference = new Window(nullptr);
    if (!(reference->windowState() & Qt::WindowMaximized))
        reference->setWindowState(Qt::WindowNoState);
    if (mode == 1)
        reference->show();
    else
        dialogs().showModal(*reference);
}
