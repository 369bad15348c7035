// The book window's title search: from the click on "Поиск" to the count in
// the status line, the archive rewrite included, against SQLite running the
// same selection and storing the same archive rows in one transaction.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "catalogue/FBOOK.h"
#include "data/DAT.h"
#include "toolkit/ScriptedDialogs.h"
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

const int TitleTab = 2;
const int HalfTheBooks = 50000;

int archivedBooks() {
    Query count;
    count.setSql("select count(*) ff from DARXB where KOD=1");
    count.open();
    return count.fieldByName("ff").asInteger();
}

double titleSearch() {
    installScriptedDialogs(); // the window is shown without waiting for it to close
    WorkArea = {0, 0, 560, 1000};
    EditAllowed = 0;
    double program = 0;
    {
        TBOOK window;
        dialogs().showModal(window);
        window.BTabControl1->clickTab(TitleTab);
        window.BEdit5->setText(HalfTitleWord);
        program = bestSeconds(3, [&] { window.BBitBtn3->click(); });
        check(window.StatusBar1->panelText(0) == "   Выбрано  50000   записей",
              "status line: " + window.StatusBar1->panelText(0).toStdString());
        check(archivedBooks() == HalfTheBooks, "archive holds " + std::to_string(archivedBooks()));
        window.close();
    }
    setDialogs(nullptr);

    DirectConnection direct;
    int found = 0;
    const double sqlite = bestSeconds(3, [&] { found = titleSearchDirect(direct, HalfTitleWord); });
    check(found == HalfTheBooks, "SQLite found " + std::to_string(found));
    direct.exec("delete from DARXB where KOD=1");
    std::fprintf(stderr, "  %d books: window %.3f s, SQLite %.3f s\n", found, program, sqlite);
    return program / sqlite;
}

const bool registered = addMeasurement(
    {"book window title search finding 50000 books, archive rewrite and count", 1.5, titleSearch});

} // namespace
