#include "app/Start.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include "app/usys.h"
#include "catalogue/FSPRAV.h"
#include "data/DAT.h"
#include "import/inputf.h"
#include "lending/FGIV.h"
#include "lending/FGIVE.h"
#include "output/Freport.h"
#include "output/Labels.h"
#include "output/pr1.h"
#include "toolkit/Dialogs.h"
#include <QApplication>
#include <QScreen>
#include <exception>

void createApplicationWindows() {
    CreateForm(fmain::main);
    CreateForm(DataM);
    CreateForm(SPRAV);
    CreateForm(GIVE);
    CreateForm(GIV);
    CreateForm(FPRN);
    CreateForm(FormHelp);
    CreateForm(finp);
    CreateForm(Report);
    CreateForm(LabelsForm);
}

void destroyApplicationWindows() {
    destroyApplicationObjects();
}

int runApplication() {
    int result = 1;
    try {
        createApplicationWindows();
        // Sized to the screen first, for a display without a window manager to maximise it.
        fmain::main->setGeometry(fmain::main->screen()->availableGeometry());
        fmain::main->showMaximized();
        result = QApplication::exec();
    } catch (const std::exception& error) {
        // A start folder where the data cannot be made, or a server out of
        // reach, leaves nothing to run.
        dialogs().error(QString::fromUtf8(error.what()));
    }
    destroyApplicationWindows();
    return result;
}
