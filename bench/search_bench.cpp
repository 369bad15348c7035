// The book window's title search: from the click on "Поиск" to the count in
// the status line, the archive rewrite included, against SQLite running the
// same selection and storing the same archive rows in one transaction.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "WindowTimings.h"
#include <sqlite3.h>

namespace {

const int HalfTheBooks = 50000;

double titleSearch() {
    const double program = bookWindowTitleSearchSeconds();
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
