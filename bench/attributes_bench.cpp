// The catalogue's service list and attribute search on the large library:
// "Перенести" of 50,000 found books into the list, and an attribute search
// narrowed by the archive to 20,000 books (archive rewrite and count
// included), each against SQLite running the same statements directly in
// one transaction.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "catalogue/FBOOK.h"
#include "data/DAT.h"
#include "toolkit/ScriptedDialogs.h"
#include <algorithm>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

const int TitleTab = 2;
const int HalfTheBooks = 50000;
const int TaggedInArchive = 20000;

struct FoundBook {
    int number;
    QByteArray code;
    QByteArray title;
};

std::vector<FoundBook> evenBooks(DirectConnection& direct) {
    sqlite3_stmt* select = direct.prepare(
        "select NUMBERB, CODD, NAMEB from DBOOK where NUMBERB % 2 = 0 order by NUMBERB");
    std::vector<FoundBook> books;
    while (sqlite3_step(select) == SQLITE_ROW)
        books.push_back({sqlite3_column_int(select, 0),
                         reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                         reinterpret_cast<const char*>(sqlite3_column_text(select, 2))});
    sqlite3_finalize(select);
    return books;
}

void bindText(sqlite3_stmt* statement, int index, const QByteArray& text) {
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_STATIC);
}

// SQLite alone: the found books inserted into the list in one transaction,
// then the list of books read through "SELECT distinct".
int transferDirect(DirectConnection& direct, const std::vector<FoundBook>& books) {
    direct.exec("BEGIN");
    sqlite3_stmt* insert = direct.prepare("insert into DLIST values(1,?,?,?)");
    for (const FoundBook& book : books) {
        sqlite3_bind_int(insert, 1, book.number);
        bindText(insert, 2, book.code);
        bindText(insert, 3, book.title);
        check(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    direct.exec("COMMIT");
    return int(stepToEnd(direct.prepare("SELECT distinct * FROM DLIST WHERE TYP=1")).size());
}

void showBookWindow(TBOOK& window) {
    WorkArea = {0, 0, 560, 1000};
    EditAllowed = 0;
    dialogs().showModal(window);
}

struct Times {
    double program;
    double sqlite;
};

// The best of seven rounds, each timing the program and then SQLite after the
// same preparation, so that a change in the machine's load reaches both.
Times bestOfRounds(const std::function<void()>& program, const std::function<void()>& sqlite,
                   const std::function<void()>& prepare) {
    const int rounds = 7;
    Times best{bestSeconds(1, program, prepare), bestSeconds(1, sqlite, prepare)};
    for (int round = 1; round < rounds; ++round) {
        best.program = std::min(best.program, bestSeconds(1, program, prepare));
        best.sqlite = std::min(best.sqlite, bestSeconds(1, sqlite, prepare));
    }
    return best;
}

double transfer() {
    installScriptedDialogs(); // the window is shown without waiting for it to close
    DirectConnection direct;
    const std::vector<FoundBook> books = evenBooks(direct);
    Times times{};
    int shown = 0;
    {
        TBOOK window;
        showBookWindow(window);
        window.BTabControl1->clickTab(TitleTab);
        window.BEdit5->setText(HalfTitleWord);
        window.BBitBtn3->click();
        check(window.BQ->recordCount() == HalfTheBooks, "search found too few books");
        times = bestOfRounds(
            [&] {
                window.BitBtn17->click();
                check(DataM->QLIST->recordCount() == HalfTheBooks,
                      "list shows " + std::to_string(DataM->QLIST->recordCount()));
            },
            [&] { shown = transferDirect(direct, books); },
            [&] { direct.exec("delete from DLIST"); });
        DataM->QLIST->close();
        window.close();
    }
    setDialogs(nullptr);
    check(shown == HalfTheBooks, "SQLite lists " + std::to_string(shown));
    direct.exec("delete from DLIST");
    direct.exec("delete from DARXB where KOD=1");
    std::fprintf(stderr, "  %d books: window %.3f s, SQLite %.3f s\n", shown, times.program,
                 times.sqlite);
    return times.program / times.sqlite;
}

// The attribute goes to the books numbered 0 or 1 modulo 5; of them, the even
// ones (numbers ending in 0 or 6) are in the archive the title search left.
void tagBooks(DirectConnection& direct) {
    direct.exec("BEGIN");
    direct.exec("insert into DKPRZB (TEXT, TYP) values ('Сказки', 1)");
    direct.exec("insert into DPRZ select (select max(KOD) from DKPRZB), NUMBERB from DBOOK "
                "where NUMBERB % 5 in (0, 1)");
    direct.exec("COMMIT");
}

void untagBooks(DirectConnection& direct) {
    direct.exec("BEGIN");
    direct.exec("delete from DPRZ where KOD=(select max(KOD) from DKPRZB)");
    direct.exec("delete from DKPRZB where KOD=(select max(KOD) from DKPRZB)");
    direct.exec("COMMIT");
}

void archiveEvenBooks(DirectConnection& direct) {
    direct.exec("BEGIN");
    direct.exec("delete from DARXB where KOD=1");
    direct.exec("insert into DARXB select 1, NUMBERB from DBOOK where NUMBERB % 2 = 0");
    direct.exec("COMMIT");
}

// SQLite alone: the selection stepped to its end with every value read, the
// archive replaced by the numbers found in one transaction, and the count.
int attributeSearchDirect(DirectConnection& direct, int attribute) {
    sqlite3_stmt* select = direct.prepare(
        "select * from dbook where NUMBERB IN (SELECT NUMBER FROM DARXB WHERE KOD=1) AND "
        "NUMBERB IN (SELECT NUMBER FROM DPRZ WHERE KOD=?)");
    sqlite3_bind_int(select, 1, attribute);
    const std::vector<int> numbers = stepToEnd(select);
    replaceArchive(direct, 1, numbers);
    return int(numbers.size());
}

double attributeSearch() {
    DirectConnection direct;
    tagBooks(direct);
    const int attribute = selectInteger(direct, "select max(KOD) from DKPRZB");
    installScriptedDialogs();
    Times times{};
    int found = 0;
    {
        TBOOK window;
        showBookWindow(window);
        window.CheckBox1->setChecked(true);
        times = bestOfRounds(
            [&] {
                window.BitBtn2->click();
                check(window.StatusBar1->panelText(0) == "   Выбрано  20000   записей",
                      "status line: " + window.StatusBar1->panelText(0).toStdString());
            },
            [&] { found = attributeSearchDirect(direct, attribute); },
            [&] { archiveEvenBooks(direct); });
        check(selectInteger(direct, "select count(*) from DARXB where KOD=1") == TaggedInArchive,
              "archive holds too few");
        window.close();
    }
    setDialogs(nullptr);
    check(found == TaggedInArchive, "SQLite found " + std::to_string(found));
    direct.exec("delete from DARXB where KOD=1");
    untagBooks(direct);
    std::fprintf(stderr, "  %d books: window %.3f s, SQLite %.3f s\n", found, times.program,
                 times.sqlite);
    return times.program / times.sqlite;
}

const bool registered =
    addMeasurement(
        {"book window \"Перенести\" of 50000 found books into the service list", 1.5, transfer}) &&
    addMeasurement({"book window attribute search with the archive finding 20000 books, archive "
                    "rewrite and count",
                    1.5, attributeSearch});

} // namespace
