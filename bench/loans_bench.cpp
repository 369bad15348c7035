// The loan search window on the large library: a search by issue date from
// the click on "Поиск" to the grid filled, and the issue chart over a year
// from the click on "Просмотр" to the series filled, each against SQLite
// running the same statement directly (prepared, bound, stepped to its end
// with every value read, finalised).
#include "Bench.h"
#include "data/DAT.h"
#include "lending/FGIV.h"
#include "toolkit/Controls.h"
#include "toolkit/DBChart.h"
#include "toolkit/DataControls.h"
#include "toolkit/DatasetModel.h"
#include "toolkit/ScriptedDialogs.h"
#include <QCoreApplication>
#include <QPushButton>
#include <sqlite3.h>

namespace {

const int Runs = 15;
const int IssueDateTab = 3;
const int WholePeriod = 0;

// 200 loans a day from 2021-01-01 on: these fifty days hold loans 73000 to 82999.
const QDate SearchFrom(2022, 1, 1);
const QDate SearchTo(2022, 2, 19);
const int SearchFound = 10000;
const QDate ChartFrom(2022, 1, 1);
const QDate ChartTo(2022, 12, 31);
const int ChartDays = 365;

const char* const SearchSql = "select * from dGIVE where  dataG between :n1 and :n2";
const char* const ChartSql =
    "select  COUNT(datag) M, DATAG dd from dGIVE where datag between :n1 and :n2 GROUP BY datag";

// Rows of the statement over the period, every value read.
int runDirect(DirectConnection& direct, const char* sql, const QDate& from, const QDate& to) {
    sqlite3_stmt* statement = direct.prepare(sql);
    const QByteArray first = from.toString(Qt::ISODate).toUtf8();
    const QByteArray last = to.toString(Qt::ISODate).toUtf8();
    sqlite3_bind_text(statement, 1, first.constData(), int(first.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, last.constData(), int(last.size()), SQLITE_TRANSIENT);
    return readToEnd(direct, statement).rows;
}

struct Seconds {
    double search = 0, chart = 0;
};

// Between two clicks of a user the event loop runs: the window takes in
// what the previous click left to do (the grid and the chart polish and
// paint what they show).
void settle() {
    QCoreApplication::processEvents();
}

Seconds timeWindow() {
    ScriptedDialogs& shown = installScriptedDialogs();
    Seconds window;
    {
        TGIV giv;
        dialogs().showModal(giv);
        giv.BTabControl1->clickTab(IssueDateTab);
        giv.RadioG->setItemIndex(WholePeriod);
        giv.BDateTimePicker3->setDate(SearchFrom);
        giv.BDateTimePicker4->setDate(SearchTo);
        window.search = bestSeconds(
            Runs, [&] { giv.BBitBtn3->click(); }, settle);
        const int listed = giv.DBGrid1->datasetModel()->rowCount();
        check(listed == SearchFound, "the grid lists " + std::to_string(listed) + " loans");

        giv.Dat1->setDate(ChartFrom);
        giv.Dat2->setDate(ChartTo);
        window.chart = bestSeconds(
            Runs, [&] { giv.BitBtn2->click(); }, settle);
        const qsizetype points = giv.Series1->count();
        check(points == ChartDays, "the chart has " + std::to_string(points) + " points");
        giv.close();
    }
    check(shown.messages.isEmpty() && shown.errors.isEmpty(),
          "the window said: " + (shown.messages + shown.errors).join("; ").toStdString());
    setDialogs(nullptr);
    DataM->QLB->close();
    return window;
}

Seconds timeSqlite() {
    DirectConnection direct;
    Seconds sqlite;
    int found = 0;
    sqlite.search =
        bestSeconds(Runs, [&] { found = runDirect(direct, SearchSql, SearchFrom, SearchTo); });
    check(found == SearchFound, "SQLite found " + std::to_string(found) + " loans");
    sqlite.chart =
        bestSeconds(Runs, [&] { found = runDirect(direct, ChartSql, ChartFrom, ChartTo); });
    check(found == ChartDays, "SQLite counted " + std::to_string(found) + " days");
    return sqlite;
}

struct Figures {
    Seconds window, sqlite;
};

// Both sides are timed once, on first use, for both figures.
const Figures& figures() {
    static const Figures measured = [] {
        Figures f;
        f.sqlite = timeSqlite();
        f.window = timeWindow();
        std::fprintf(stderr,
                     "  loan search: search %.2f ms, chart %.2f ms; SQLite: %.2f, %.2f ms\n",
                     f.window.search * 1e3, f.window.chart * 1e3, f.sqlite.search * 1e3,
                     f.sqlite.chart * 1e3);
        return f;
    }();
    return measured;
}

const bool registered =
    addMeasurement({"loan search by issue date finding 10000 loans", 1.5,
                    [] { return figures().window.search / figures().sqlite.search; }}) &&
    addMeasurement({"issue chart over one year, one point per day", 1.5,
                    [] { return figures().window.chart / figures().sqlite.chart; }});

} // namespace
