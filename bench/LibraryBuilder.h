#pragma once
#include "support/Fixture.h"

// The large library the benchmarks run on, filled through the test fixture's
// builders into the data module of the current TestLibrary.
struct LibrarySize {
    int books = 100000;
    int readers = 10000;
    int loans = 200000;
};

// A word in the titles of exactly the even-numbered books, always in lower
// case ("%история%" finds half the books, with SQLite's LIKE as with ours).
inline const QString HalfTitleWord = QStringLiteral("история");
// A word in the titles of ten books, one in every 10,000 ("%редкое%" finds
// them), capitalised in the titles.
inline const QString TenTitlesWord = QStringLiteral("редкое");

// Books numbered from first on, with varied Russian titles, authors,
// publishers, dates and, for every third book, an annotation.
QList<BookRow> makeBooks(int first, int count);

// Readers 1.., and loans 1..: every book lent twice when there are twice as
// many loans as books; the last 5,000 loans are open and their books carry
// the loan's number in NUMBERG.
void buildLibrary(const LibrarySize& size = {});
