#pragma once
#include <QString>
#include <functional>
#include <vector>

class DirectConnection;

// The program's own windows timed on whatever library the data module holds
// (the local files or a server), for the local and the server measurements
// alike.

// The book window's title search for the word (by default the one in half
// the titles): from the click on "Поиск" to the count in the status line, the
// archive rewrite included; the best of three, in seconds. Throws unless the
// window found and archived the books expected.
double bookWindowTitleSearchSeconds(const QString& word, int expected);
double bookWindowTitleSearchSeconds();

// The desk's look-up, issue and return, from the handler's start to its
// status text; the best of the runs, in seconds.
struct DeskSeconds {
    double lookUp = 0, issue = 0, giveBack = 0;
};

// Readers holding open loans (each look-up lists another one's loans), a
// reader holding none (a return then takes back the book just issued) and a
// book on the shelf, of the large library as built.
struct DeskSubjects {
    std::vector<int> holders;
    int reader = 0, book = 0;
};

const int DeskRuns = 30;
const int FirstNewLoan = 200001; // the library holds loans 1..200000

DeskSubjects chooseDeskSubjects(DirectConnection& direct);

// Each run looks up the next holder; choosing it is not timed.
double lookUpSeconds(const DeskSubjects& subjects, const std::function<void(int)>& lookUp);

// The desk window on the data module's library; undoLoans(book) puts the
// library back as built (no loan after the last one, the book on the shelf),
// untimed, before each run and at the end.
DeskSeconds timeDeskWindow(const DeskSubjects& subjects,
                           const std::function<void(int book)>& undoLoans);
