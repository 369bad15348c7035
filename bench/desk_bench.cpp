// The issue and return desk on the large library: the reader look-up with the
// reader's loan list, an issue and a return, each from the handler's start to
// its status text, against SQLite running the same statements directly (each
// prepared, bound, stepped to its end with every value read, finalised), and
// the desk's time of each in milliseconds.
#include "Bench.h"
#include "data/DAT.h"
#include "lending/FGIVE.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QDate>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>
#include <variant>
#include <vector>

namespace {

const int Runs = 30;
const int FirstNewLoan = 200001; // the library holds loans 1..200000

// The desk's statements, as it gives them.
const char* const ReaderSql = "select * from DPEOPL where numberP=:n";
const char* const LoansSql =
    "select G.NUMBERG, G.DATAG,G.PRIMAG, B.NUMBERB, B.CODD, B.NAMEB, B.AVTOR from DBOOK B, "
    "DGIVE G where G.NUMBERP=:P AND G.STATUS=TRUE AND G.NUMBERB=B.NUMBERB";
const char* const LastLoanSql = "select max(numberg) ff from dgive";
const char* const BookOnShelfSql = "SELECT COUNT(*) D FROM DBOOK WHERE NUMBERB=:B AND NUMBERG=0";
const char* const ReaderCountSql = "SELECT COUNT(*) D FROM DPEOPL WHERE NUMBERP=:P";
const char* const InsertLoanSql = "insert into dgive(NUMBERG,NUMBERB,NUMBERP,DATAG,STATUS,PRIMAG) "
                                  "values(:NUMG,:NUMB,:NUMP,:DAT,:STAT,:PRIM)";
const char* const MarkBookSql = "UPDATE dbook SET NUMBERG=:N1 WHERE NUMBERB=:N0";
const char* const CloseLoanSql = "UPDATE dgive SET STATUS=FALSE, DATAT=:N2 WHERE NUMBERG=:N1";
const char* const ClearMarkSql = "UPDATE dbook SET NUMBERG=0 WHERE NUMBERB=:N0";
const char* const LoanOpenSql = "SELECT COUNT(*) D FROM DGIVE WHERE NUMBERG=:N1 AND STATUS=TRUE";
const char* const BookMarkedSql = "SELECT COUNT(*) D FROM DBOOK WHERE NUMBERB=:N0 AND NUMBERG=:N1";

using Value = std::variant<int, QString>;
struct Bound {
    const char* name;
    Value value;
};

// Runs one statement on the plain connection; returns the first column of its
// first row, 0 when it gives none.
qint64 run(DirectConnection& direct, const char* sql, const std::vector<Bound>& values = {}) {
    sqlite3_stmt* statement = direct.prepare(sql);
    for (const Bound& bound : values) {
        const int index = sqlite3_bind_parameter_index(statement, bound.name);
        if (const int* number = std::get_if<int>(&bound.value)) {
            sqlite3_bind_int(statement, index, *number);
            continue;
        }
        const QByteArray text = std::get<QString>(bound.value).toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    return readToEnd(direct, statement).first;
}

QString todayIso() {
    return QDate::currentDate().toString(Qt::ISODate);
}

void lookUpDirect(DirectConnection& direct, int reader) {
    run(direct, ReaderSql, {{":n", reader}});
    run(direct, LoansSql, {{":P", reader}});
}

// As the desk: the checks and the writes in one write transaction taken first.
void issueDirect(DirectConnection& direct, int reader, int book) {
    direct.exec("BEGIN IMMEDIATE");
    const int loan = int(run(direct, LastLoanSql)) + 1;
    check(run(direct, BookOnShelfSql, {{":B", book}}) == 1, "book not on the shelf");
    check(run(direct, ReaderCountSql, {{":P", reader}}) == 1, "no such reader");
    run(direct, InsertLoanSql,
        {{":NUMG", loan},
         {":NUMB", book},
         {":NUMP", reader},
         {":DAT", todayIso()},
         {":STAT", 1},
         {":PRIM", QString("до пятницы")}});
    run(direct, MarkBookSql, {{":N1", loan}, {":N0", book}});
    direct.exec("COMMIT");
    run(direct, LoansSql, {{":P", reader}});
}

void returnDirect(DirectConnection& direct, int reader, int loan, int book) {
    direct.exec("BEGIN IMMEDIATE");
    check(run(direct, LoanOpenSql, {{":N1", loan}}) == 1, "loan closed already");
    check(run(direct, BookMarkedSql, {{":N0", book}, {":N1", loan}}) == 1, "book not marked");
    run(direct, CloseLoanSql, {{":N2", todayIso()}, {":N1", loan}});
    run(direct, ClearMarkSql, {{":N0", book}});
    direct.exec("COMMIT");
    run(direct, LoansSql, {{":P", reader}});
}

// The library as built: no loan after the last one and the book on the shelf.
void undoLoans(DirectConnection& direct, int book) {
    direct.exec(("delete from DGIVE where NUMBERG >= " + QByteArray::number(FirstNewLoan)).data());
    direct.exec(("update DBOOK set NUMBERG=0 where NUMBERB=" + QByteArray::number(book)).data());
}

struct Seconds {
    double lookUp = 0, issue = 0, giveBack = 0;
};

// Readers holding open loans (each look-up lists another one's loans), a
// reader holding none (a return then takes back the book just issued) and a
// book on the shelf.
struct Subjects {
    std::vector<int> holders;
    int reader, book;
};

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

Subjects chooseSubjects(DirectConnection& direct) {
    Subjects s;
    s.holders = firstNumbers(
        direct, "select distinct NUMBERP from DGIVE where STATUS=TRUE order by NUMBERP limit ?",
        Runs);
    s.reader = firstNumbers(direct,
                            "select NUMBERP from DPEOPL where NUMBERP not in (select NUMBERP "
                            "from DGIVE where STATUS=TRUE) order by NUMBERP limit ?",
                            1)[0];
    s.book = firstNumbers(
        direct, "select NUMBERB from DBOOK where NUMBERG=0 order by NUMBERB limit ?", 1)[0];
    check(run(direct, "select max(NUMBERG) from DGIVE") == FirstNewLoan - 1,
          "the library's last loan is not 200000");
    return s;
}

// Each run looks up the next holder; choosing it is not timed.
double lookUpSeconds(const Subjects& s, const std::function<void(int)>& lookUp) {
    size_t next = 0;
    int holder = 0;
    return bestSeconds(
        Runs, [&] { lookUp(holder); }, [&] { holder = s.holders[next++ % s.holders.size()]; });
}

Seconds timeDesk(DirectConnection& direct, const Subjects& s) {
    ScriptedDialogs& shown = installScriptedDialogs();
    Seconds desk;
    {
        TGIVE window;
        dialogs().showModal(window);
        const auto findReader = [&](int reader) {
            window.SpinEdit1->setValue(reader);
            window.BitBtn4Click();
        };
        desk.lookUp = lookUpSeconds(s, findReader);
        check(DataM->QB->recordCount() > 0, "the desk lists no loan of the holder");

        const auto readyToIssue = [&] {
            undoLoans(direct, s.book);
            findReader(s.reader);
            window.SpinEdit3->setValue(s.book);
            window.BitBtn5Click();
        };
        desk.issue = bestSeconds(
            Runs, [&] { window.BitBtn2Click(); }, readyToIssue);
        check(DataM->QB->recordCount() == 1, "the issued book is not listed");

        const auto readyToReturn = [&] {
            readyToIssue();
            window.BitBtn2Click();
        };
        desk.giveBack = bestSeconds(
            Runs, [&] { window.BitBtn3Click(); }, readyToReturn);
        check(DataM->QB->recordCount() == 0, "the returned book is still listed");
        window.close();
    }
    check(shown.messages.isEmpty() && shown.errors.isEmpty(),
          "the desk said: " + (shown.messages + shown.errors).join("; ").toStdString());
    setDialogs(nullptr);
    undoLoans(direct, s.book);
    return desk;
}

Seconds timeSqlite(DirectConnection& direct, const Subjects& s) {
    Seconds sqlite;
    sqlite.lookUp = lookUpSeconds(s, [&](int holder) { lookUpDirect(direct, holder); });
    sqlite.issue = bestSeconds(
        Runs, [&] { issueDirect(direct, s.reader, s.book); }, [&] { undoLoans(direct, s.book); });
    sqlite.giveBack = bestSeconds(
        Runs, [&] { returnDirect(direct, s.reader, FirstNewLoan, s.book); },
        [&] {
            undoLoans(direct, s.book);
            issueDirect(direct, s.reader, s.book);
        });
    undoLoans(direct, s.book);
    return sqlite;
}

// Both sides are timed once, on first use, for all six figures.
struct Figures {
    Seconds desk, sqlite;
};

const Figures& figures() {
    static const Figures measured = [] {
        DirectConnection direct;
        const Subjects subjects = chooseSubjects(direct);
        Figures f;
        f.sqlite = timeSqlite(direct, subjects);
        f.desk = timeDesk(direct, subjects);
        std::fprintf(stderr,
                     "  desk: look-up %.3f ms, issue %.3f ms, return %.3f ms; SQLite: %.3f, "
                     "%.3f, %.3f ms\n",
                     f.desk.lookUp * 1e3, f.desk.issue * 1e3, f.desk.giveBack * 1e3,
                     f.sqlite.lookUp * 1e3, f.sqlite.issue * 1e3, f.sqlite.giveBack * 1e3);
        return f;
    }();
    return measured;
}

const bool registered =
    addMeasurement({"desk reader look-up with the loan list", 3,
                    [] { return figures().desk.lookUp / figures().sqlite.lookUp; }}) &&
    addMeasurement(
        {"desk issue", 1.5, [] { return figures().desk.issue / figures().sqlite.issue; }}) &&
    addMeasurement(
        {"desk return", 1.5, [] { return figures().desk.giveBack / figures().sqlite.giveBack; }}) &&
    addMeasurement({"desk reader look-up with the loan list", 5,
                    [] { return figures().desk.lookUp * 1e3; }, "ms"}) &&
    addMeasurement({"desk issue", 10, [] { return figures().desk.issue * 1e3; }, "ms"}) &&
    addMeasurement({"desk return", 10, [] { return figures().desk.giveBack * 1e3; }, "ms"});

} // namespace
