#include "app/Start.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include "app/usys.h"
#include "data/DAT.h"
#include "lending/FGIVE.h"
#include "output/Freport.h"

void createApplicationWindows() {
    CreateForm(fmain::main);
    CreateForm(DataM);
    CreateForm(GIVE);
    CreateForm(FormHelp);
    CreateForm(Report);
}

void destroyApplicationWindows() {
    destroyApplicationObjects();
}
