#pragma once
#include <QString>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The benchmark program runs a list of named measurements, one after another,
// over one large library built once in a temporary start folder
// (bench/LibraryBuilder.h; DataM is set and the folder is current). Each
// measurement returns its ratio R, the program's time (or memory) over
// SQLite's doing the same work directly, and is printed as
//   NAME: ratio R (target T)
// A measurement of an absolute figure names its unit instead of "ratio"
// (NAME: ms R (target T)).
// A measurement throws when it cannot run; the program then exits non-zero.
// Measurements leave the library as they found it.
struct Measurement {
    QString name;
    double target;
    std::function<double()> run;
    QString unit = "ratio";
};

// Adds a measurement; call it from a static initialiser in its own file:
//   static const bool registered = addMeasurement({"desk issue", 1.5, [] { ...; return r; }});
bool addMeasurement(Measurement measurement);
const std::vector<Measurement>& measurements();

// Seconds taken by the fastest of `runs` runs of work; prepare (untimed)
// runs before each, e.g. to undo what the previous run stored.
double bestSeconds(int runs, const std::function<void()>& work,
                   const std::function<void()>& prepare = {});

// Bytes the process holds on the heap now (small and mapped blocks).
qint64 heapInUse();

// Throws std::runtime_error with the text unless ok: a measurement that cannot run.
void check(bool ok, const std::string& what);

// A plain SQLite connection over the library's table files, as SQLite is used
// without this program: every table file attached under its table's name (so
// the program's plain table names work), SQLite's own LIKE, and the
// program's durability: a real main file, journal_mode=TRUNCATE and
// synchronous=FULL on every file.
class DirectConnection {
public:
    DirectConnection();
    ~DirectConnection();
    DirectConnection(const DirectConnection&) = delete;
    DirectConnection& operator=(const DirectConnection&) = delete;

    sqlite3* handle() const { return m_db; }
    void exec(const char* sql); // throws std::runtime_error
    // A statement the caller finalises; throws std::runtime_error.
    sqlite3_stmt* prepare(const char* sql);

private:
    sqlite3* m_db = nullptr;
};

// Steps a selection to its end reading every value, as a program showing the
// rows would, finalises it and returns the values of its first column.
std::vector<int> stepToEnd(sqlite3_stmt* select);

// Steps a statement the caller has bound to its end reading every value, as a
// program showing the rows would, finalises it and throws unless it ended
// well. Gives the rows and the first column of the first row (0 without rows).
struct Stepped {
    int rows = 0;
    qint64 first = 0;
};
Stepped readToEnd(DirectConnection& direct, sqlite3_stmt* statement);

// The first column of the selection's first row as a whole number; throws without a row.
int selectInteger(DirectConnection& direct, const char* sql);

// SQLite alone doing the book window's title search: the selection of the
// books whose title holds the word stepped to its end with every value read,
// then the archive of the book kind replaced by the numbers found. Returns
// how many were found.
int titleSearchDirect(DirectConnection& direct, const QString& word);

// Replaces the search archive of the kind by the numbers, in one transaction.
void replaceArchive(DirectConnection& direct, int kind, const std::vector<int>& numbers);
