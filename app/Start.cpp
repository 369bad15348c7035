#include "app/Start.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include "app/usys.h"
#include "data/DAT.h"
#include "lending/FGIV.h"
#include "lending/FGIVE.h"

void createApplicationWindows() {
    CreateForm(fmain::main);
    CreateForm(DataM);
    CreateForm(GIVE);
    CreateForm(GIV);
    CreateForm(FormHelp);
}

void destroyApplicationWindows() {
    destroyApplicationObjects();
}
