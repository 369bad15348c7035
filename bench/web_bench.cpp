// The web catalogue under load: `orna --serve` over the large library on the
// loopback, 20 clients at once searching random title words for 30 s, each
// sending its next request as soon as the last is answered, with a desk
// issuing and returning beside it (an issue or a return every 250 ms, each a
// durable commit over DGIVE and DBOOK). Reported: answers per second, the
// median and 95th-percentile time of an answer, errors. On the local files,
// and on a PostgreSQL server when ORNA_BENCH_SERVER names one (the library
// copied there unless it already is).
#include "Bench.h"
#include "LibraryBuilder.h"
#include "data/DatabaseError.h"
#include "data/Server.h"
#include "data/ServerCopy.h"
#include "support/ServerDesk.h"
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Each client is one thread with its own connection, random sequence and list of times, so this
// number also sizes the result lists.
const int Clients = 20;
// A client looks at the clock only between requests, so an answer under way at the end is still
// waited for and counted. The printed rate divides by this figure.
const int Seconds = 30;
// Between two steps of the desk: four issues or returns a second, far more
// than a librarian manages, each commit letting the reads under way finish first.
const auto DeskPause = std::chrono::milliseconds(250);

// Words of the large library's titles, in the case a user might type them.
const QStringList Words = {"история", "ИСТОРИЯ", "Краткая",    "новая", "моря",  "Науки",
                           "мир",     "физики",  "Справочник", "химии", "ДОН",   "ночи",
                           "задач",   "чисел",   "души",       "дети",  "Атлас", "театра"};

// A loopback port nobody listens on now.
quint16 freePort() {
    // The port in the address stays 0 from the zero initialisation, which makes the kernel choose
    // a free one at bind; getsockname then reads it back. The socket is closed again so that the
    // server can bind the same port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One client's keep-alive connection; false when the answer was not a 200.
class Client {
public:
    // Nothing is opened here. The first get() connects, so a client may be made before the server
    // listens.
    explicit Client(quint16 port) : m_port(port) {}
    ~Client() { closeSocket(); }

    // The connection is kept from one call to the next. After a failure m_fd is -1 and the next
    // call connects afresh.
    bool get(const QByteArray& target) {
        if (m_fd < 0 && !connectSocket())
            return false;
        const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the whole bench. A partly sent request counts as a failure.
        if (::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) !=
            request.size())
            return fail();
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            // An answer may arrive in several pieces, so each pass looks again for the blank line
            // that ends the headers, then for the whole body. With the blank line at 80 and a
            // length of 500, the answer is complete at 584 bytes.
            const qsizetype end = bytes.indexOf("\r\n\r\n");
            if (end >= 0) {
                // Header names may come in either case, hence the search in a lowered copy, whose
                // offsets match the original. The name with its colon is 15 characters long.
                const qsizetype at = bytes.toLower().indexOf("content-length:");
                const qsizetype length =
                    bytes.mid(at + 15, bytes.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                // An answer other than 200 is false as well, but it has been read to its end, so
                // the connection stays usable for the next request.
                if (bytes.size() >= end + 4 + length)
                    return bytes.startsWith("HTTP/1.1 200");
            }
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Zero means the server closed the connection before the answer was complete, a
            // negative value that reading failed.
            if (got <= 0)
                return fail();
            bytes.append(buffer, got);
        }
    }

private:
    bool connectSocket() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return fail();
        return true;
    }
    bool fail() {
        closeSocket();
        return false;
    }
    void closeSocket() {
        if (m_fd >= 0)
            ::close(m_fd);
        // The value -1 marks "not connected": get() tests it, and a second close, as from the
        // destructor after fail(), does nothing.
        m_fd = -1;
    }
    quint16 m_port;
    int m_fd = -1;
};

// A desk on the local files: issue and return as the desk commits them.
void localDesk(const std::atomic<bool>& done, std::atomic<int>& operations,
               std::atomic<int>& failures) {
    sqlite3* db = nullptr;
    // The main database is an empty one in memory. The two library files are attached to it, so
    // that one transaction can cover both tables.
    sqlite3_open(":memory:", &db);
    // A lock held by another connection is waited for up to five seconds before a step counts as
    // refused.
    sqlite3_busy_timeout(db, 5000);
    const QString data = QDir::current().filePath("dat/");
    for (const char* table : {"DBOOK", "DGIVE"}) {
        const QByteArray attach = QString("ATTACH '%1%2.db' AS %2").arg(data, table).toUtf8();
        sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
    }
    // The fixed seed gives the same sequence of books on every run.
    QRandomGenerator random(11);
    // The numbers from 900000 up mark the bench's own loans for the deletion at the end. The flag
    // is read only between pairs, so each issue is followed by its return before the loop stops.
    for (int loan = 900000; !done; ++loan) {
        // Gives odd numbers from 1 to 99999: a draw of 0 becomes 1, and 49999 becomes 99999.
        const int book = int(random.bounded(50000)) * 2 + 1;
        // BEGIN IMMEDIATE takes the write lock at the start, so the desk waits there and not
        // between the two changes.
        const QByteArray issue = QString("BEGIN IMMEDIATE; INSERT INTO DGIVE(NUMBERG, NUMBERB, "
                                         "NUMBERP, DATAG, STATUS) VALUES(%1, %2, 1, "
                                         "'2027-01-01', 1); UPDATE DBOOK SET NUMBERG = %1 "
                                         "WHERE NUMBERB = %2; COMMIT")
                                     .arg(loan)
                                     .arg(book)
                                     .toUtf8();
        const QByteArray back = QString("BEGIN IMMEDIATE; UPDATE DGIVE SET STATUS = 0, DATAT = "
                                        "'2027-01-01' WHERE NUMBERG = %1; UPDATE DBOOK SET "
                                        "NUMBERG = 0 WHERE NUMBERB = %2; COMMIT")
                                    .arg(loan)
                                    .arg(book)
                                    .toUtf8();
        for (const QByteArray& step : {issue, back}) {
            if (sqlite3_exec(db, step.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) {
                ++operations;
            } else {
                ++failures;
                // A step that failed after BEGIN leaves its transaction open, and the next BEGIN
                // would then fail too. If BEGIN itself failed, this has nothing to undo and its
                // error is ignored.
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            std::this_thread::sleep_for(DeskPause);
        }
    }
    sqlite3_exec(db, "DELETE FROM DGIVE WHERE NUMBERG >= 900000", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Keeps the same rhythm and the same sequence of books as localDesk, with each step going through
// the server's own issue and return calls. The loop likewise ends only after a return.
void serverDesk(const QString& conninfo, const std::atomic<bool>& done,
                std::atomic<int>& operations, std::atomic<int>& failures) {
    Server::Connection connection(conninfo);
    QRandomGenerator random(11);
    while (!done) {
        const int book = int(random.bounded(50000)) * 2 + 1;
        ++(issueOnServer(connection, book, 1) ? operations : failures);
        std::this_thread::sleep_for(DeskPause);
        ++(returnOnServer(connection, book) ? operations : failures);
        std::this_thread::sleep_for(DeskPause);
    }
}

// Sorts its own copy, so the caller's order is kept, and rounds the position down. Of 10 times the
// 0.95 share gives 0.95 * 9 = 8.55, hence index 8, the ninth smallest.
double percentile(std::vector<double> times, double share) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[size_t(share * double(times.size() - 1))];
}

// The 95th-percentile time in ms; the other figures go to stderr.
double loadRun(const QString& conninfo) {
    const quint16 port = freePort();
    QProcess serve;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited ORNA_DATABASE is removed for the local run, which would otherwise pass it on to
    // the program being measured.
    if (!conninfo.isEmpty())
        environment.insert("ORNA_DATABASE", conninfo);
    else
        environment.remove("ORNA_DATABASE");
    serve.setProcessEnvironment(environment);
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serve.start(ORNA_PROGRAM, {"--folder", QDir::currentPath(), "--serve", "--listen",
                               QString("127.0.0.1:%1").arg(port), "--title", "Bench"});
    check(serve.waitForStarted(5000), "orna --serve did not start");
    QElapsedTimer wait;
    wait.start();
    // A started process need not be listening yet, so the front page is asked for every 50 ms
    // until it answers 200 or ten seconds have passed. Each try uses a new client.
    while (!Client(port).get("/") && wait.elapsed() < 10000)
        QThread::msleep(50);

    std::atomic<bool> done = false;
    std::atomic<int> deskOperations = 0;
    std::atomic<int> deskFailures = 0;
    // The exception is caught inside the thread, because one that leaves a thread's function ends
    // the program.
    std::thread desk([&] {
        try {
            conninfo.isEmpty() ? localDesk(done, deskOperations, deskFailures)
                               : serverDesk(conninfo, done, deskOperations, deskFailures);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "  desk: %s\n", error.what());
        }
    });
    // Each thread appends only to its own list and the outer vector keeps its size while they run,
    // so no lock is needed.
    std::vector<std::vector<double>> times(Clients);
    std::atomic<int> errors = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            Client client(port);
            QRandomGenerator random(quint32(c + 1));
            QElapsedTimer run;
            run.start();
            while (run.elapsed() < Seconds * 1000) {
                const QString word = Words[int(random.bounded(qsizetype(Words.size())))];
                // One request in four sorts by year and one in three asks for a page from 1 to 5,
                // the upper bound being exclusive. The word is sent as percent-encoded UTF-8:
                // "мир" becomes %D0%BC%D0%B8%D1%80.
                const QByteArray target =
                    "/search?q=" + QUrl::toPercentEncoding(word) +
                    (random.bounded(4) == 0 ? "&sort=year" : "") +
                    (random.bounded(3) == 0 ? "&page=" + QByteArray::number(random.bounded(1, 6))
                                            : QByteArray());
                QElapsedTimer one;
                one.start();
                if (!client.get(target))
                    ++errors;
                // Failed requests are timed too; nanoseconds become milliseconds.
                times[size_t(c)].push_back(double(one.nsecsElapsed()) / 1e6);
            }
        });
    for (std::thread& client : clients)
        client.join();
    // The desk is stopped after the last client, so that writes go on during the whole of the
    // load.
    done = true;
    desk.join();
    serve.terminate();
    serve.waitForFinished(10000);
    check(serve.exitStatus() == QProcess::NormalExit && serve.exitCode() == 0,
          "orna --serve did not end cleanly");

    std::vector<double> all;
    for (const auto& list : times)
        all.insert(all.end(), list.begin(), list.end());
    const double p95 = percentile(all, 0.95);
    // With no answers at all the divisor is 1 and the share comes out as 0.
    const double under200 =
        double(std::count_if(all.begin(), all.end(), [](double t) { return t < 200; })) /
        double(std::max<size_t>(1, all.size()));
    std::fprintf(stderr,
                 "  %s: %zu answers in %d s (%.0f/s), median %.1f ms, p95 %.1f ms, %.1f %% under "
                 "200 ms, %d errors; desk %d issues and returns, %d refused\n",
                 conninfo.isEmpty() ? "local files" : "server", all.size(), Seconds,
                 double(all.size()) / Seconds, percentile(all, 0.5), p95, under200 * 100,
                 errors.load(), deskOperations.load(), deskFailures.load());
    // Checked after the report, so the figures are printed even for a run with errors.
    check(errors == 0, std::to_string(errors) + " errors");
    return p95;
}

// The large library on the server named by ORNA_BENCH_SERVER, copied unless it is there.
QString serverLibrary() {
    const QString server = qEnvironmentVariable("ORNA_BENCH_SERVER");
    check(!server.isEmpty(), "ORNA_BENCH_SERVER is not set");
    bool present = false;
    // A database error, such as a missing table, counts as "not there" and leads to the copy.
    try {
        Server::Connection connection(server);
        present = connection.exec("SELECT count(*) FROM orna.dbook").text(0, 0).toInt() > 0;
    } catch (const DatabaseError&) {
    }
    if (!present)
        copyLibraryToServer(QDir::currentPath(), server, [](const QString&) {});
    return server;
}

// The initialiser registers both measurements before main runs; the value itself carries nothing.
// ORNA_BENCH_SERVER is read only when the second one is run, and an empty conninfo selects the
// local files.
const bool registered = [] {
    addMeasurement({"web catalogue 20 clients p95", 200, [] { return loadRun({}); }, "ms"});
    addMeasurement({"web catalogue on the server 20 clients p95", 200,
                    [] { return loadRun(serverLibrary()); }, "ms"});
    return true;
}();

} // namespace
