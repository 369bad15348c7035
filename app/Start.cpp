#include "app/Start.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include "app/usys.h"
#include "catalogue/FSPRAV.h"
#include "data/DAT.h"
#include "import/inputf.h"
#include "lending/FGIV.h"
#include "lending/FGIVE.h"
#include "output/pr1.h"
#include "output/Freport.h"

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
}

void destroyApplicationWindows() {
    destroyApplicationObjects();
}
