// The engine's own measurements: a live LIKE selection stepped to its end, a
// prepared insert run 100,000 times, and the memory the selection's result holds.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "data/DAT.h"
#include <sqlite3.h>
#include <stdexcept>

namespace {

const QString LikeSql = "select * from dbook where nameb like :n";
// The wildcard on both sides matches the word anywhere in the title; with a leading % SQLite
// cannot use an index range and has to test title after title.
const QString LikePattern = '%' + HalfTitleWord + '%';

// The import's insert of a book.
const QString InsertSql =
    "insert into dbook(Numberb,Nameb,Avtor,Yearb,Pablicy, Volume,Codd,Dataw,LANG,PRIMAB1,"
    "Numberg,ANNOT, PEREPL, KOD2, KODM) values(:NUM,:NAM,:AVT,:YER,:PAB,:VOL,:COD,:DAT,:LAN,"
    ":PRIM1,0,:ANN,:PER,:KOD2,:KODM)";
const int InsertCount = 100000;
// First number given to the inserted books. The cleanup in preparedInsert deletes each book
// numbered from here upward, so the library's own books must stay below it.
const int InsertFrom = 1000001;

// Binds empty text as NULL instead of a zero-length string. The UTF-8 copy dies when the function
// returns, so SQLITE_TRANSIENT is needed to make SQLite take its own copy before the statement is
// stepped.
void bindDirectText(sqlite3_stmt* statement, const char* name, const QString& text) {
    const int index = sqlite3_bind_parameter_index(statement, name);
    if (text.isEmpty()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// What one pass of selectDirect yields: the row count checks the program's result, and the byte
// count is the divisor in resultMemory.
struct Selection {
    int rows = 0;
    qint64 valueBytes = 0; // UTF-8 size of the values, integers as decimal text
};

// SQLite alone: the same statement stepped to its end, every value read.
Selection selectDirect(DirectConnection& direct, bool measureValues) {
    // The temporary UTF-8 copy of the statement lives until the end of this line, which covers the
    // whole prepare call.
    sqlite3_stmt* statement = direct.prepare(LikeSql.toUtf8().constData());
    const QByteArray pattern = LikePattern.toUtf8();
    // The statement has a single parameter, :n, so its index is 1 and needs no look-up by name.
    sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    Selection selection;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++selection.rows;
        for (int c = 0; c < columns; ++c) {
            // The type is asked before the value is read, because a conversion made by a column
            // call can leave the reported type undefined.
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: {
                const qint64 value = sqlite3_column_int64(statement, c);
                // Integers are counted by their decimal digits, so 1234 adds 4 bytes. The timed
                // runs pass false and skip building that text, though the integer itself is still
                // read.
                if (measureValues)
                    selection.valueBytes += QByteArray::number(value).size();
                break;
            }
            case SQLITE_NULL:
                break;
            default:
                // The text call comes first: it brings the value into UTF-8 form, and the byte
                // count after it is then the size of that form, without the terminating zero.
                sqlite3_column_text(statement, c);
                selection.valueBytes += sqlite3_column_bytes(statement, c);
            }
        }
    }
    sqlite3_finalize(statement);
    return selection;
}

// Runs the selection through the program's shared QLB query and returns the rows stepped. The
// query is left open on purpose of its callers: resultMemory measures the heap while the result is
// still held, and each caller closes the query itself afterwards.
int selectProgram() {
    Query* query = DataM->QLB;
    query->close();
    query->setSql(LikeSql);
    query->paramByName("n").setAsString(LikePattern);
    query->open();
    int rows = 0;
    while (!query->eof()) {
        ++rows;
        query->next();
    }
    // Stepping to the end and the query's own count must agree, otherwise the time would belong to
    // an incomplete pass.
    if (rows != query->recordCount())
        throw std::runtime_error("row count differs from the rows stepped");
    return rows;
}

// Returns the program's best time divided by SQLite's, so 0.30 s against 0.20 s gives 1.5. Both
// row counts are checked before the ratio is returned; a fast run that found the wrong rows throws
// instead of giving a figure.
double likeSelection() {
    DirectConnection direct;
    Selection expected;
    int found = 0;
    const double sqlite = bestSeconds(3, [&] { expected = selectDirect(direct, false); });
    const double program = bestSeconds(3, [&] { found = selectProgram(); });
    DataM->QLB->close();
    if (found != expected.rows || found != 50000)
        throw std::runtime_error("LIKE found " + std::to_string(found) + " rows, SQLite " +
                                 std::to_string(expected.rows));
    std::fprintf(stderr, "  %d rows: program %.3f s, SQLite %.3f s\n", found, program, sqlite);
    return program / sqlite;
}

// Inserts all books with one prepared statement inside one transaction, so the commit is paid once
// and not per row. The integer and date parameters are resolved to indexes before the loop, while
// bindDirectText looks its name up on each call.
void insertDirect(DirectConnection& direct, const QList<BookRow>& books) {
    direct.exec("BEGIN");
    sqlite3_stmt* statement = direct.prepare(InsertSql.toUtf8().constData());
    const int num = sqlite3_bind_parameter_index(statement, ":NUM");
    const int year = sqlite3_bind_parameter_index(statement, ":YER");
    const int volume = sqlite3_bind_parameter_index(statement, ":VOL");
    const int date = sqlite3_bind_parameter_index(statement, ":DAT");
    for (const BookRow& book : books) {
        sqlite3_bind_int(statement, num, book.number);
        bindDirectText(statement, ":NAM", book.title);
        bindDirectText(statement, ":AVT", book.author);
        sqlite3_bind_int(statement, year, book.year);
        bindDirectText(statement, ":PAB", book.publisher);
        sqlite3_bind_int(statement, volume, book.volume);
        bindDirectText(statement, ":COD", book.code);
        // The date is stored as ISO text such as 2022-01-01; it holds only ASCII, so the Latin-1
        // bytes are also valid UTF-8.
        const QByteArray iso = book.entered.toString(Qt::ISODate).toLatin1();
        sqlite3_bind_text(statement, date, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
        bindDirectText(statement, ":LAN", book.lang);
        bindDirectText(statement, ":PRIM1", book.note);
        bindDirectText(statement, ":ANN", book.annotation);
        bindDirectText(statement, ":PER", book.binding);
        bindDirectText(statement, ":KOD2", book.specialCode);
        bindDirectText(statement, ":KODM", book.placeCode);
        check(sqlite3_step(statement) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, so each parameter has to be bound anew for the next book, as the loop does.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    direct.exec("COMMIT");
}

// The program's counterpart of insertDirect: the same SQL is prepared once on the shared Qd query
// and executed per book with new parameter values. A parameter added to InsertSql has to be set in
// both functions.
void insertProgram(const QList<BookRow>& books) {
    Query* query = DataM->Qd;
    query->close();
    query->setSql(InsertSql);
    query->prepare();
    for (const BookRow& book : books) {
        query->paramByName("NUM").setAsInteger(book.number);
        setTextParam(query->paramByName("NAM"), book.title);
        setTextParam(query->paramByName("AVT"), book.author);
        query->paramByName("YER").setAsInteger(book.year);
        setTextParam(query->paramByName("PAB"), book.publisher);
        query->paramByName("VOL").setAsInteger(book.volume);
        setTextParam(query->paramByName("COD"), book.code);
        query->paramByName("DAT").setAsDate(book.entered);
        setTextParam(query->paramByName("LAN"), book.lang);
        setTextParam(query->paramByName("PRIM1"), book.note);
        setTextParam(query->paramByName("ANN"), book.annotation);
        setTextParam(query->paramByName("PER"), book.binding);
        setTextParam(query->paramByName("KOD2"), book.specialCode);
        setTextParam(query->paramByName("KODM"), book.placeCode);
        query->execSQL();
    }
    query->unprepare();
}

double preparedInsert() {
    const QList<BookRow> books = makeBooks(InsertFrom, InsertCount);
    DirectConnection direct;
    // Deletes by number range, so it also clears rows left by a run that stopped halfway. Both
    // timings need it between runs, since each run inserts the same book numbers.
    const auto removeInserted = [&] {
        direct.exec(
            ("delete from DBOOK where NUMBERB >= " + QByteArray::number(InsertFrom)).constData());
    };
    const double sqlite = bestSeconds(
        3, [&] { insertDirect(direct, books); }, removeInserted);
    const double program = bestSeconds(
        3, [&] { insertProgram(books); }, removeInserted);
    // The last timed run leaves its rows behind; this puts the table back for the measurements
    // that follow.
    removeInserted();
    std::fprintf(stderr, "  %d rows: program %.3f s, SQLite %.3f s\n", InsertCount, program,
                 sqlite);
    return program / sqlite;
}

// Returns heap bytes held per byte of values: 6 MB held for 2 MB of values gives 3. The divisor
// comes from selectDirect with measuring on, so integers count as decimal text and NULLs as
// nothing.
double resultMemory() {
    DirectConnection direct;
    const Selection values = selectDirect(direct, true);
    selectProgram(); // SQLite's page cache is filled by now, not by the measured open
    DataM->QLB->close();
    const qint64 before = heapInUse();
    selectProgram();
    // Must be read before the close below, while the query still holds its result; after it the
    // difference would no longer show the result.
    const qint64 held = heapInUse() - before;
    DataM->QLB->close();
    std::fprintf(stderr, "  %d rows: result holds %lld bytes for %lld bytes of values\n",
                 values.rows, static_cast<long long>(held),
                 static_cast<long long>(values.valueBytes));
    return double(held) / double(values.valueBytes);
}

// Initialising this constant does the registration, so no function here has to be called by name.
// The calls run left to right, and a false from one would skip those after it.
const bool registered =
    addMeasurement({"live LIKE selection stepped to its end", 1.5, likeSelection}) &&
    addMeasurement({"prepared insert executed 100000 times", 1.5, preparedInsert}) &&
    addMeasurement({"memory held by the 50000-row result", 3, resultMemory});

} // namespace
