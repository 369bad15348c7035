#include "app/QtTranslations.h"
#include "app/Start.h"
#include "app/fmain.h"
#include "toolkit/Dialogs.h"
#include <QApplication>
#include <QScreen>
#include <exception>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application title of the task bar and of message boxes. Only the name is set:
    // a display name would be appended to every window's title bar.
    QApplication::setApplicationName("Orna");
    installQtTranslations();
    int result = 1;
    try {
        createApplicationWindows();
        // Sized to the screen first, for a display without a window manager to maximise it.
        fmain::main->setGeometry(fmain::main->screen()->availableGeometry());
        fmain::main->showMaximized();
        result = QApplication::exec();
    } catch (const std::exception& error) {
        // A start folder where the data cannot be made leaves nothing to run.
        dialogs().error(QString::fromUtf8(error.what()));
    }
    destroyApplicationWindows();
    return result;
}
