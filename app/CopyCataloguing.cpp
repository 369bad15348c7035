#include "app/CopyCataloguing.h"
#include "app/fmain.h"
#include "catalogue/FBOOK.h"
#include "import/Catalogues.h"
#include "toolkit/Dialogs.h"
#include <QPointer>

namespace {

// One window for the program's run, a child of the main window.
Catalogues& window(Tmain& main) {
    static QPointer<Catalogues> catalogues;
    if (!catalogues)
        catalogues = new Catalogues(&main);
    return *catalogues;
}

void show(Tmain& main, bool fromBookWindow) {
    Catalogues& catalogues = window(main);
    // From the menu the book window is opened first, as the storage item opens it.
    auto book = [&main, fromBookWindow]() -> TBOOK* {
        if (!fromBookWindow || !BOOK)
            main.N7Click();
        return BOOK;
    };
    catalogues.onTake = [book](const Catalogues::BookValues& values) {
        if (TBOOK* b = book())
            b->insertBook(values);
    };
    catalogues.onShowBook = [book](int number) {
        if (TBOOK* b = book())
            b->showBook(number);
    };
    dialogs().showModal(catalogues);
}

} // namespace

namespace CopyCataloguing {

void install(Tmain& main) {
    TBOOK::openCatalogues = [&main](TBOOK&) { show(main, true); };
}

void openFromMenu(Tmain& main) {
    show(main, false);
}

} // namespace CopyCataloguing
