// The library on a PostgreSQL server (ORNA_BENCH_SERVER, a connection string
// to an empty database; bench/server_bench.sh starts a private one): the copy
// of the large library onto it, the desk's issue and return as the write
// scopes run them there, four desks at once for a minute, and the title
// search with its archive against SQLite's doing the same on the local files.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "data/DAT.h"
#include "data/Server.h"
#include "data/ServerCopy.h"
#include "support/ServerDesk.h"
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <atomic>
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
    addMeasurement({"server four desks", 0, fourDesks, "ops/s"});
    return true;
}

const bool registered = registerAll();

} // namespace
