// The debtors window on the large library with 10,000 of its 200,000 loans
// open and overdue: "Показать" from the click to the grid filled, against
// SQLite running the same statement directly (prepared, bound, stepped to
// its end with every value read, finalised); and "Напоминания" writing the
// 10,000 letters (one reader a letter) into one PDF file.
#include "Bench.h"
#include "data/DAT.h"
#include "lending/Debtors.h"
#include "lending/LoanPeriod.h"
#include "lending/OverdueLoans.h"
#include "support/Fixture.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <sqlite3.h>

namespace {

const int Runs = 15;
const int LetterRuns = 2;
const int Overdue = 10000;
// The library keeps its last 5,000 loans open; the 5,000 before them are
// opened for the measurement and closed again after it.
const char* const OpenMore = "update DGIVE set STATUS=TRUE where NUMBERG between 190001 and 195000";
const char* const CloseAgain =
    "update DGIVE set STATUS=FALSE where NUMBERG between 190001 and 195000";

void settle() {
    QCoreApplication::processEvents();
}

struct Figures {
    double window = 0, sqlite = 0, letters = 0;
    qint64 pdfBytes = 0;
};

double timeSqlite() {
    DirectConnection direct;
    const QByteArray statement = overdueLoansStatement(false).toUtf8();
    const QByteArray firstDayInTime =
        LoanPeriod::firstDayInTime(today(), LoanPeriod::days()).toString(Qt::ISODate).toUtf8();
    int found = 0;
    const double seconds = bestSeconds(Runs, [&] {
        sqlite3_stmt* select = direct.prepare(statement.constData());
        sqlite3_bind_text(select, 1, firstDayInTime.constData(), int(firstDayInTime.size()),
                          SQLITE_TRANSIENT);
        found = readToEnd(direct, select).rows;
    });
    check(found == Overdue, "SQLite found " + std::to_string(found) + " overdue loans");
    return seconds;
}

void timeWindow(Figures& figures) {
    ScriptedDialogs& shown = installScriptedDialogs();
    {
        Debtors window;
        dialogs().showModal(window);
        figures.window = bestSeconds(
            Runs, [&] { window.ShowButton->click(); }, settle);
        const int listed = window.DebtorsGrid->model()->rowCount();
        check(listed == Overdue, "the grid lists " + std::to_string(listed) + " loans");
        figures.letters = bestSeconds(
            LetterRuns, [&] { window.LettersButton->click(); }, settle);
        figures.pdfBytes = QFileInfo("reminders.pdf").size();
        window.close();
    }
    check(shown.messages.isEmpty() && shown.errors.isEmpty(),
          "the window said: " + (shown.messages + shown.errors).join("; ").toStdString());
    setDialogs(nullptr);
}

const Figures& figures() {
    static const Figures measured = [] {
        LoanPeriod::setDays(LoanPeriod::Default);
        execute(OpenMore);
        Figures f;
        try {
            f.sqlite = timeSqlite();
            timeWindow(f);
        } catch (...) {
            execute(CloseAgain);
            throw;
        }
        execute(CloseAgain);
        std::fprintf(
            stderr, "  debtors: grid %.2f ms, SQLite %.2f ms; %d letters %.2f s, %lld bytes\n",
            f.window * 1e3, f.sqlite * 1e3, Overdue, f.letters, static_cast<long long>(f.pdfBytes));
        return f;
    }();
    return measured;
}

const bool registered = addMeasurement({"debtors list of 10000 overdue loans among 200000", 1.5,
                                        [] { return figures().window / figures().sqlite; }}) &&
                        addMeasurement({"debtors reminder letters to 10000 readers in one PDF", 10,
                                        [] { return figures().letters; }, "s"});

} // namespace
