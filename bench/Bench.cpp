/*
 * Holds the list of measurements and the tools they are written with: a best-of-runs timer, a heap
 * figure, a throwing check and a direct SQLite connection. Measurements are added during static
 * initialisation and read once the program runs. DirectConnection asks DataM for the folders and
 * table names, so DataM must be set before one is constructed. Statements come from prepare;
 * stepToEnd and readToEnd finalise the statement they are given, so the caller must not touch it
 * afterwards.
 */
#include "Bench.h"
#include "data/DAT.h"
#include <QElapsedTimer>
#include <limits>
#include <malloc.h>
#include <sqlite3.h>
#include <stdexcept>

namespace {

std::vector<Measurement>& registry() {
    // Constructed on the first call, so a static initialiser in another file can add to it
    // whatever order the files are initialised in.
    static std::vector<Measurement> list;
    return list;
}

} // namespace

bool addMeasurement(Measurement measurement) {
    registry().push_back(std::move(measurement));
    // The constant result lets a registration initialise a static bool and lets several be chained
    // with &&.
    return true;
}

const std::vector<Measurement>& measurements() {
    return registry();
}

double bestSeconds(int runs, const std::function<void()>& work,
                   const std::function<void()>& prepare) {
    // The first run replaces this value; with runs at zero or below, work is not called and the
    // huge value itself is returned.
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < runs; ++run) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // uordblks covers allocated blocks inside the arenas; large blocks mapped on their own appear
    // in hblkhd alone, so both are added.
    return qint64(info.uordblks + info.hblkhd);
}

void check(bool ok, const std::string& what) {
    if (!ok)
        throw std::runtime_error(what);
}

DirectConnection::DirectConnection() {
    // The program's durability: a real main file (SQLite's super-journal then
    // commits the attached files together), a rollback journal and full syncs.
    const QString start = DataM->Database1->startFolder();
    if (sqlite3_open((start + "/direct.main").toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    exec("PRAGMA main.journal_mode=TRUNCATE");
    exec("PRAGMA main.synchronous=FULL");
    sqlite3_busy_timeout(m_db, 5000);
    const QString folder = DataM->Database1->dataDirectory();
    for (const TableDef& table : DataM->Database1->tables()) {
        // Doubling apostrophes keeps a folder such as /tmp/d'or inside the SQL literal. The table
        // name also becomes the schema name unquoted, so it must be a plain identifier.
        const QByteArray sql = "ATTACH DATABASE '" +
                               (folder + '/' + table.name + ".db").toUtf8().replace("'", "''") +
                               "' AS " + table.name.toUtf8();
        exec(sql.constData());
        exec(("PRAGMA " + table.name.toUtf8() + ".journal_mode=TRUNCATE").constData());
        exec(("PRAGMA " + table.name.toUtf8() + ".synchronous=FULL").constData());
    }
}

DirectConnection::~DirectConnection() {
    sqlite3_close_v2(m_db);
}

void DirectConnection::exec(const char* sql) {
    check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(m_db));
}

std::vector<int> stepToEnd(sqlite3_stmt* select) {
    const int columns = sqlite3_column_count(select);
    std::vector<int> numbers;
    while (sqlite3_step(select) == SQLITE_ROW) {
        numbers.push_back(sqlite3_column_int(select, 0));
        // Starts at 1 because column 0 has already been read as the row's number.
        for (int c = 1; c < columns; ++c)
            if (sqlite3_column_type(select, c) == SQLITE_TEXT)
                sqlite3_column_text(select, c);
            else
                sqlite3_column_int64(select, c);
    }
    sqlite3_finalize(select);
    return numbers;
}

Stepped readToEnd(DirectConnection& direct, sqlite3_stmt* statement) {
    Stepped stepped;
    int rc;
    const int columns = sqlite3_column_count(statement);
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (++stepped.rows == 1)
            stepped.first = sqlite3_column_int64(statement, 0);
        for (int c = 0; c < columns; ++c)
            if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                sqlite3_column_text(statement, c);
            else
                sqlite3_column_int64(statement, c);
    }
    sqlite3_finalize(statement);
    // rc was kept from the last step, so the statement is already released when a failure throws.
    check(rc == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
    return stepped;
}

int selectInteger(DirectConnection& direct, const char* sql) {
    sqlite3_stmt* statement = direct.prepare(sql);
    // An aggregate such as max() gives a row even over an empty table; its NULL then reads as 0.
    check(sqlite3_step(statement) == SQLITE_ROW, sqlite3_errmsg(direct.handle()));
    const int count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

int titleSearchDirect(DirectConnection& direct, const QString& word) {
    sqlite3_stmt* select = direct.prepare("select * from dbook where nameb like ?");
    const QByteArray pattern = ('%' + word + '%').toUtf8();
    sqlite3_bind_text(select, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    const std::vector<int> numbers = stepToEnd(select);
    // stepToEnd has finalised the selection, so no read is still open when the archive's
    // transaction begins.
    replaceArchive(direct, 1, numbers);
    return int(numbers.size());
}

void replaceArchive(DirectConnection& direct, int kind, const std::vector<int>& numbers) {
    direct.exec("BEGIN");
    const QByteArray k = QByteArray::number(kind);
    direct.exec(("delete from DARXB where KOD=" + k).constData());
    sqlite3_stmt* insert = direct.prepare(("insert into DARXB values(" + k + ",?)").constData());
    for (int number : numbers) {
        sqlite3_bind_int(insert, 1, number);
        check(sqlite3_step(insert) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
        // A stepped statement must be reset before the next number can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    direct.exec("COMMIT");
}

sqlite3_stmt* DirectConnection::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK,
          sqlite3_errmsg(m_db));
    return statement;
}
