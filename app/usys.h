#pragma once
#include "toolkit/Dialogs.h"
#include <QDialog>
#include <QObject>

// Windows and the data module are owned by the application: they live from
// their creation to the end of the program, when they are destroyed in the
// reverse order of their creation.
void ownByApplication(QObject* object);
void destroyApplicationObjects();

// Creates an application-owned instance of the class and stores it in reference.
template <typename Class> void CreateForm(Class*& reference) {
    reference = new Class(nullptr);
    ownByApplication(reference);
}

// Shows a window that is created on first use. Restores the window's state
// unless it is maximised; mode 1 shows it modelessly, any other mode modally,
// returning when the window is closed.
template <typename Window> void ShowChildForm(Window*& reference, int mode) {
    if (!reference)
        CreateForm(reference);
    if (!(reference->windowState() & Qt::WindowMaximized))
        reference->setWindowState(Qt::WindowNoState);
    if (mode == 1)
        reference->show();
    else
        dialogs().showModal(*reference);
}
