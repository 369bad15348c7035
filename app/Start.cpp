#include "app/Start.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include "app/usys.h"
#include "data/DAT.h"
#include "import/inputf.h"
#include "lending/FGIVE.h"

void createApplicationWindows() {
    CreateForm(fmain::main);
    CreateForm(DataM);
    CreateForm(GIVE);
    CreateForm(FormHelp);
    CreateForm(finp);
}

void destroyApplicationWindows() {
    destroyApplicationObjects();
}
