// The library on a PostgreSQL server (ORNA_BENCH_SERVER, a connection string
// to an empty database; bench/server_bench.sh starts a private one): the copy
// of the large library onto it, the desk's issue and return as the write
// scopes run them there, four desks at once for a minute, and the title
// search with its archive against SQLite's doing the same on the local files.
// Then the same through the program itself: the desk window's issue and
// return and the book window's title search with the data module on the
// server (the search against the same window on the local files, with where
// its time goes), and four desk programs (tests/lending/child) lending at
// once for a minute.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "WindowTimings.h"
#include "catalogue/SearchArchive.h"
#include "data/DAT.h"
#include "data/Server.h"
#include "data/ServerCopy.h"
#include "data/StatementAdapter.h"
#include "support/DeskChildren.h"
#include "support/ServerDesk.h"
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <limits>
#include <sqlite3.h>
#include <thread>

namespace {

const int HalfTheBooks = 50000;

QString server() {
    return qEnvironmentVariable("ORNA_BENCH_SERVER");
}

// Copied once, by whichever measurement runs first.
void ensureCopied(double* seconds = nullptr) {
    static bool copied = false;
    if (copied)
        return;
    QElapsedTimer timer;
    timer.start();
    copyLibraryToServer(QDir::currentPath(), server(), [](const QString&) {});
    copied = true;
    if (seconds)
        *seconds = double(timer.nsecsElapsed()) / 1e9;
    // What the server's autovacuum does soon after a bulk load, done at once.
    Server::Connection connection(server());
    connection.run("VACUUM (ANALYZE) orna.dbook, orna.dgive, orna.darxb");
}

// A book of the large library on the shelf and one lent.
int bookOnShelf(Server::Connection& connection, bool lent) {
    const Server::Result book =
        connection.exec(lent ? "SELECT numberb FROM dbook WHERE numberg <> 0 LIMIT 1"
                             : "SELECT numberb FROM dbook WHERE numberg = 0 LIMIT 1");
    check(book.rows() == 1, "no book found");
    return book.text(0, 0).toInt();
}

double deskMilliseconds(bool issue) {
    ensureCopied();
    Server::Connection connection(server());
    const int book = bookOnShelf(connection, !issue);
    const int reader = 1;
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        check(issue ? issueOnServer(connection, book, reader) : returnOnServer(connection, book),
              "desk step refused");
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        // Back as it was, untimed.
        check(issue ? returnOnServer(connection, book) : issueOnServer(connection, book, reader),
              "undo refused");
    }
    return best;
}

double fourDesks() {
    ensureCopied();
    std::atomic<long> operations = 0;
    std::atomic<int> failures = 0;
    std::vector<std::thread> desks;
    for (int desk = 0; desk < 4; ++desk)
        desks.emplace_back([&, desk] {
            try {
                Server::Connection connection(server());
                QRandomGenerator random(quint32(desk + 7));
                QElapsedTimer timer;
                timer.start();
                while (timer.elapsed() < 60000) {
                    // A few hundred books, so that desks meet on the same books.
                    const int book = int(random.bounded(300)) + 1;
                    if (issueOnServer(connection, book, desk + 1) ||
                        returnOnServer(connection, book))
                        ++operations;
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "  desk: %s\n", error.what());
                ++failures;
            }
        });
    for (std::thread& desk : desks)
        desk.join();
    check(failures == 0, "a desk failed");
    Server::Connection connection(server());
    const QString breaches = lendingBreaches(connection);
    std::fprintf(stderr, "  four desks: %ld operations in 60 s, invariant breaks: %s\n",
                 operations.load(), breaches.isEmpty() ? "0" : qPrintable(breaches));
    check(breaches.isEmpty(), breaches.toStdString());
    return double(operations) / 60.0;
}

int searchOnServer(Server::Connection& connection) {
    const Server::Result rows = connection.exec("SELECT * FROM dbook WHERE nameb LIKE $1",
                                                {{'%' + HalfTitleWord + '%', FieldType::Text}});
    // Every value read, as SQLite's side reads them: the bytes, no conversion.
    QByteArray numbers;
    size_t bytes = 0;
    for (int r = 0; r < rows.rows(); ++r) {
        if (r)
            numbers += ',';
        numbers += rows.data(r, 0);
        for (int c = 1; c < rows.columns(); ++c)
            bytes += qstrlen(rows.data(r, c));
    }
    check(bytes > 0, "no values");
    Server::WriteScope scope(connection);
    connection.run("DELETE FROM darxb WHERE kod = 1");
    connection.exec("INSERT INTO darxb (kod, number) SELECT 1, unnest($1::integer[])",
                    {{QString::fromLatin1('{' + numbers + '}'), FieldType::Text}});
    scope.commit();
    return rows.rows();
}

double titleSearch() {
    ensureCopied();
    Server::Connection connection(server());
    int found = 0;
    const double onServer = bestSeconds(3, [&] { found = searchOnServer(connection); });
    check(found == HalfTheBooks, "server found " + std::to_string(found));
    connection.run("DELETE FROM darxb WHERE kod = 1");
    DirectConnection direct;
    const double sqlite = bestSeconds(3, [&] { found = titleSearchDirect(direct, HalfTitleWord); });
    check(found == HalfTheBooks, "SQLite found " + std::to_string(found));
    direct.exec("delete from DARXB where KOD=1");
    std::fprintf(stderr, "  %d books: server %.3f s, SQLite %.3f s\n", found, onServer, sqlite);
    return onServer / sqlite;
}

// The data module on the server for the work, then back on the local files.
// The local one goes first: two databases of one name, the first made would
// take the statements.
void withServerDataModule(const std::function<void()>& work) {
    ensureCopied();
    delete DataM;
    struct BackToTheFiles {
        ~BackToTheFiles() {
            delete DataM;
            qunsetenv("ORNA_DATABASE");
            DataM = new TDataM;
        }
    } back;
    qputenv("ORNA_DATABASE", server().toUtf8());
    DataM = new TDataM;
    work();
}

const DeskSeconds& serverDeskWindow() {
    static const DeskSeconds measured = [] {
        DeskSubjects subjects;
        {
            DirectConnection direct;
            subjects = chooseDeskSubjects(direct);
        }
        DeskSeconds desk;
        withServerDataModule([&] {
            Server::Connection connection(server());
            desk = timeDeskWindow(subjects, [&](int book) {
                connection.exec("DELETE FROM dgive WHERE numberg >= $1",
                                {{FirstNewLoan, FieldType::Integer}});
                connection.exec("UPDATE dbook SET numberg = 0 WHERE numberb = $1",
                                {{book, FieldType::Integer}});
            });
        });
        std::fprintf(stderr,
                     "  desk window on the server: look-up %.3f ms, issue %.3f ms, "
                     "return %.3f ms\n",
                     desk.lookUp * 1e3, desk.issue * 1e3, desk.giveBack * 1e3);
        return desk;
    }();
    return measured;
}

const char* const TitleSearchSql = "select * from dbook where nameb like :n";

// Where the book window's search time goes on the server, each the best of
// three: the selection run on the server alone (its own execution time), the
// same fetched over the connection, the data layer's open of the window's live
// selection with every value read, and the archive rewrite of what it found.
void profileServerTitleSearch() {
    const QString pattern = '%' + HalfTitleWord + '%';
    const QString adapted =
        StatementAdapter::adaptForServer(TitleSearchSql, *DataM->Database1, true).sql;
    Server::Connection connection(server());
    double execution = 1e9;
    for (int run = 0; run < 3; ++run) {
        const Server::Result plan = connection.exec("EXPLAIN (ANALYZE, TIMING OFF) " + adapted,
                                                    {{pattern, FieldType::Text}});
        const QRegularExpression time("Execution Time: ([0-9.]+) ms");
        for (int row = 0; row < plan.rows(); ++row)
            if (const auto match = time.match(plan.text(row, 0)); match.hasMatch())
                execution = std::min(execution, match.captured(1).toDouble() / 1e3);
    }
    const double fetched = bestSeconds(3, [&] {
        const Server::Result rows = connection.exec(adapted, {{pattern, FieldType::Text}});
        check(rows.rows() == HalfTheBooks, "fetched " + std::to_string(rows.rows()));
    });
    Query list;
    list.setRequestLive(true);
    list.setSql(TitleSearchSql);
    const double opened = bestSeconds(3, [&] {
        list.close();
        list.paramByName("n").setAsString(pattern);
        list.open();
        size_t cells = 0;
        for (int row = 0; row < list.recordCount(); ++row)
            for (int column = 0; column < list.fieldCount(); ++column)
                cells += list.valueAt(row, column).isNull() ? 0 : 1;
        check(cells > 0, "no values");
    });
    const double archived = bestSeconds(
        3, [&] { rewriteArchive(1, list, "NUMBERB"); }, [&] { list.first(); });
    std::fprintf(stderr,
                 "  title search on the server: selection run by the server %.3f s, fetched "
                 "over the socket %.3f s, opened by the data layer with every value read %.3f "
                 "s, archive rewrite of %d rows %.3f s\n  (statement: %s)\n",
                 execution, fetched, opened, list.recordCount(), archived, qPrintable(adapted));
}

void emptyTheArchive() {
    Query archive;
    archive.setSql("delete from DARXB where KOD=1");
    archive.execSQL();
}

double windowTitleSearch(const QString& word, int expected) {
    const double local = bookWindowTitleSearchSeconds(word, expected);
    emptyTheArchive();
    double onServer = 0;
    withServerDataModule([&] {
        onServer = bookWindowTitleSearchSeconds(word, expected);
        if (expected == HalfTheBooks)
            profileServerTitleSearch();
        emptyTheArchive();
    });
    std::fprintf(stderr, "  %d books: window on the server %.3f s, on the local files %.3f s\n",
                 expected, onServer, local);
    return onServer / local;
}

// The server's library grown to 1,000,000 books (nine more of each book, under
// numbers of their own, on the shelf), then the book window's search for the
// word of 100 of its titles; the added books go again at the end.
double millionBooksWindowSearch() {
    ensureCopied();
    {
        Server::Connection connection(server());
        QStringList columns;
        QStringList copied;
        for (const ColumnDef& column : libraryTables().first().columns) {
            const QString name = column.name.toLower();
            columns << name;
            copied << (name == "numberb"   ? "b.numberb + k * 100000"
                       : name == "numberg" ? "0"
                                           : "b." + name);
        }
        QElapsedTimer timer;
        timer.start();
        connection.run("INSERT INTO orna.dbook (" + columns.join(", ") + ") SELECT " +
                       copied.join(", ") +
                       " FROM orna.dbook b, generate_series(1, 9) k WHERE b.numberb <= 100000");
        connection.run("VACUUM (ANALYZE) orna.dbook");
        std::fprintf(stderr, "  900,000 books added on the server in %.1f s\n",
                     double(timer.nsecsElapsed()) / 1e9);
    }
    double seconds = 0;
    withServerDataModule([&] {
        seconds = bookWindowTitleSearchSeconds(TenTitlesWord, 100);
        emptyTheArchive();
    });
    // Back to the 100,000 books the other measurements work on.
    Server::Connection connection(server());
    connection.run("DELETE FROM orna.dbook WHERE numberb > 100000");
    connection.run("VACUUM (ANALYZE) orna.dbook");
    return seconds;
}

// The announced issues and returns the server does not hold.
int missingFromServer(Server::Connection& connection, const Announced& announced) {
    QStringList loans, books, returned;
    for (auto loan = announced.books.begin(); loan != announced.books.end(); ++loan) {
        loans << QString::number(loan.key());
        books << QString::number(loan.value());
    }
    for (int loan : announced.returned)
        returned << QString::number(loan);
    const auto array = [](const QStringList& numbers) {
        return Server::Value{'{' + numbers.join(',') + '}', FieldType::Text};
    };
    const Server::Result missing = connection.exec(
        "SELECT (SELECT count(*) FROM unnest($1::integer[], $2::integer[]) AS a(g, b) "
        "  WHERE NOT EXISTS (SELECT 1 FROM dgive WHERE numberg = a.g AND numberb = a.b)), "
        "(SELECT count(*) FROM unnest($3::integer[]) AS r(g) "
        "  WHERE NOT EXISTS (SELECT 1 FROM dgive WHERE numberg = r.g AND NOT status))",
        {array(loans), array(books), array(returned)});
    return missing.text(0, 0).toInt() + missing.text(0, 1).toInt();
}

// Four desk programs, each of its own workstation, issuing and returning
// books 1..10 to readers 1..5 for a minute, their loops begun together.
double fourDeskPrograms() {
    ensureCopied();
    const int seconds = 60;
    auto children = startServerDeskChildren(DESK_CHILD, server(), 4,
                                            std::numeric_limits<int>::max(), 40, seconds, 120000);
    finishServerDeskChildren(children, (seconds + 120) * 1000);
    Announced all;
    for (const auto& child : children) {
        check(child->failure.isEmpty(),
              child->workstation.toStdString() + ": " + child->failure.toStdString());
        for (auto loan = child->announced.books.begin(); loan != child->announced.books.end();
             ++loan)
            all.books.insert(loan.key(), loan.value());
        all.returned += child->announced.returned;
        all.batchRows += child->announced.batchRows;
        all.errorBoxes += child->announced.errorBoxes;
    }
    Server::Connection connection(server());
    const QString breaches = lendingBreaches(connection);
    const int missing = missingFromServer(connection, all);
    const int operations = int(all.books.size() + all.returned.size());
    std::fprintf(stderr,
                 "  four desk programs: %lld issues and %lld returns in %d s (%d batch rows), "
                 "%d error boxes, announced but not stored: %d, invariant breaks: %s\n",
                 qint64(all.books.size()), qint64(all.returned.size()), seconds, all.batchRows,
                 all.errorBoxes, missing, breaches.isEmpty() ? "0" : qPrintable(breaches));
    check(breaches.isEmpty(), breaches.toStdString());
    check(missing == 0, "announced operations not stored");
    return double(operations) / seconds;
}

bool registerAll() {
    if (server().isEmpty())
        return false;
    addMeasurement({"server copy-to", 0,
                    [] {
                        double seconds = 0;
                        ensureCopied(&seconds);
                        return seconds;
                    },
                    "s"});
    addMeasurement({"server desk issue", 5, [] { return deskMilliseconds(true); }, "ms"});
    addMeasurement({"server desk return", 5, [] { return deskMilliseconds(false); }, "ms"});
    addMeasurement({"server title search", 2, titleSearch});
    addMeasurement(
        {"server desk window issue", 5, [] { return serverDeskWindow().issue * 1e3; }, "ms"});
    addMeasurement(
        {"server desk window return", 5, [] { return serverDeskWindow().giveBack * 1e3; }, "ms"});
    addMeasurement({"server desk window reader look-up with the loan list", 5,
                    [] { return serverDeskWindow().lookUp * 1e3; }, "ms"});
    addMeasurement({"server book window title search of 10 books against the local files", 1.5,
                    [] { return windowTitleSearch(TenTitlesWord, 10); }});
    addMeasurement({"server book window title search of 50000 books against the local files", 1.5,
                    [] { return windowTitleSearch(HalfTitleWord, HalfTheBooks); }});
    addMeasurement({"server book window title search of 100 books among 1,000,000", 0.5,
                    millionBooksWindowSearch, "s"});
    // Both leave their loans: last.
    addMeasurement({"server four desks", 0, fourDesks, "ops/s"});
    addMeasurement({"server four desk programs", 0, fourDeskPrograms, "ops/s"});
    return true;
}

const bool registered = registerAll();

} // namespace
