// The issue and return desk on the large library: the reader look-up with the
// reader's loan list, an issue and a return, each from the handler's start to
// its status text, against SQLite running the same statements directly (each
// prepared, bound, stepped to its end with every value read, finalised), and
// the desk's time of each in milliseconds.
#include "Bench.h"
#include "WindowTimings.h"
#include "data/DAT.h"
#include <QDate>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>
#include <variant>
#include <vector>

namespace {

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

DeskSeconds timeSqlite(DirectConnection& direct, const DeskSubjects& s) {
    DeskSeconds sqlite;
    sqlite.lookUp = lookUpSeconds(s, [&](int holder) { lookUpDirect(direct, holder); });
    sqlite.issue = bestSeconds(
        DeskRuns, [&] { issueDirect(direct, s.reader, s.book); },
        [&] { undoLoans(direct, s.book); });
    sqlite.giveBack = bestSeconds(
        DeskRuns, [&] { returnDirect(direct, s.reader, FirstNewLoan, s.book); },
        [&] {
            undoLoans(direct, s.book);
            issueDirect(direct, s.reader, s.book);
        });
    undoLoans(direct, s.book);
    return sqlite;
}

// Both sides are timed once, on first use, for all six figures.
struct Figures {
    DeskSeconds desk, sqlite;
};

const Figures& figures() {
    static const Figures measured = [] {
        DirectConnection direct;
        const DeskSubjects subjects = chooseDeskSubjects(direct);
        Figures f;
        f.sqlite = timeSqlite(direct, subjects);
        f.desk = timeDeskWindow(subjects, [&](int book) { undoLoans(direct, book); });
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
