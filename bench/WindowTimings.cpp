/*
 * Drives the book window and the desk window through their own controls and handlers, times them
 * with bestSeconds and then checks that the work was really done. In both, the scripted dialogs
 * are installed first, the window lives in an inner block, and the dialogs are taken away once it
 * is destroyed. Issues and returns change the library, so the caller's undoLoans restores it
 * before each of those runs.
 */
#include "WindowTimings.h"
#include "Bench.h"
#include "LibraryBuilder.h"
#include "catalogue/FBOOK.h"
#include "data/DAT.h"
#include "lending/FGIVE.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include <sqlite3.h>

namespace {

const int TitleTab = 2;
// Holds for the default 100,000 books, whose even numbers carry HalfTitleWord.
const int HalfTheBooks = 50000;

int archivedBooks() {
    Query count;
    count.setSql("select count(*) ff from DARXB where KOD=1");
    count.open();
    return count.fieldByName("ff").asInteger();
}

// The statement needs one parameter, its limit, and an integer first column. Exactly count numbers
// come back or the check fails, so callers may take element 0 unasked. The statement is finalised
// before the check, so a failure does not leave it open.
std::vector<int> firstNumbers(DirectConnection& direct, const char* sql, int count) {
    sqlite3_stmt* statement = direct.prepare(sql);
    sqlite3_bind_int(statement, 1, count);
    std::vector<int> found;
    while (sqlite3_step(statement) == SQLITE_ROW)
        found.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    check(int(found.size()) == count, std::string("the library has too few rows for: ") + sql);
    return found;
}

} // namespace

double bookWindowTitleSearchSeconds() {
    return bookWindowTitleSearchSeconds(HalfTitleWord, HalfTheBooks);
}

double bookWindowTitleSearchSeconds(const QString& word, int expected) {
    installScriptedDialogs(); // the window is shown without waiting for it to close
    WorkArea = {0, 0, 560, 1000};
    EditAllowed = 0;
    double seconds = 0;
    {
        TBOOK window;
        dialogs().showModal(window);
        window.BTabControl1->clickTab(TitleTab);
        window.BEdit5->setText(word);
        seconds = bestSeconds(3, [&] { window.BBitBtn3->click(); });
        // Looks at what the last of the three clicks left; the spaces in the text are part of the
        // comparison.
        check(window.StatusBar1->panelText(0) == QString("   Выбрано  %1   записей").arg(expected),
              "status line: " + window.StatusBar1->panelText(0).toStdString());
        check(archivedBooks() == expected, "archive holds " + std::to_string(archivedBooks()));
        window.close();
    }
    setDialogs(nullptr);
    return seconds;
}

DeskSubjects chooseDeskSubjects(DirectConnection& direct) {
    DeskSubjects s;
    s.holders = firstNumbers(
        direct, "select distinct NUMBERP from DGIVE where STATUS=TRUE order by NUMBERP limit ?",
        DeskRuns);
    s.reader = firstNumbers(direct,
                            "select NUMBERP from DPEOPL where NUMBERP not in (select NUMBERP "
                            "from DGIVE where STATUS=TRUE) order by NUMBERP limit ?",
                            1)[0];
    s.book = firstNumbers(
        direct, "select NUMBERB from DBOOK where NUMBERG=0 order by NUMBERB limit ?", 1)[0];
    // The next loan issued must get the number FirstNewLoan, because undoing deletes loans from
    // that number on. This fails if an earlier run left its loans behind.
    check(selectInteger(direct, "select max(NUMBERG) from DGIVE") == FirstNewLoan - 1,
          "the library's last loan is not 200000");
    return s;
}

// The holder is chosen in the untimed preparation step and reaches the timed one through the
// shared variable. The list must not be empty; it starts again from the front if there are more
// runs than holders.
double lookUpSeconds(const DeskSubjects& s, const std::function<void(int)>& lookUp) {
    size_t next = 0;
    int holder = 0;
    return bestSeconds(
        DeskRuns, [&] { lookUp(holder); }, [&] { holder = s.holders[next++ % s.holders.size()]; });
}

DeskSeconds timeDeskWindow(const DeskSubjects& s, const std::function<void(int book)>& undoLoans) {
    ScriptedDialogs& shown = installScriptedDialogs();
    DeskSeconds desk;
    {
        TGIVE window;
        dialogs().showModal(window);
        const auto findReader = [&](int reader) {
            window.SpinEdit1->setValue(reader);
            window.BitBtn4Click();
        };
        desk.lookUp = lookUpSeconds(s, findReader);
        check(DataM->QB->recordCount() > 0, "the desk lists no loan of the holder");

        // Undoing comes first: the previous run left the book lent or a new loan on record, and an
        // issue needs the book on the shelf.
        const auto readyToIssue = [&] {
            undoLoans(s.book);
            findReader(s.reader);
            window.SpinEdit3->setValue(s.book);
            window.BitBtn5Click();
        };
        desk.issue = bestSeconds(
            DeskRuns, [&] { window.BitBtn2Click(); }, readyToIssue);
        // Exactly one, because the chosen reader held no loan before the issue.
        check(DataM->QB->recordCount() == 1, "the issued book is not listed");

        // Each return needs a fresh open loan, so the issue is done here, outside the timing.
        const auto readyToReturn = [&] {
            readyToIssue();
            window.BitBtn2Click();
        };
        desk.giveBack = bestSeconds(
            DeskRuns, [&] { window.BitBtn3Click(); }, readyToReturn);
        check(DataM->QB->recordCount() == 0, "the returned book is still listed");
        window.close();
    }
    check(shown.messages.isEmpty() && shown.errors.isEmpty(),
          "the desk said: " + (shown.messages + shown.errors).join("; ").toStdString());
    setDialogs(nullptr);
    // The last timed return leaves its closed loan behind; this removes it.
    undoLoans(s.book);
    return desk;
}
