/*
 * Drives a WebServer over real loopback sockets and checks the raw bytes it sends back. The
 * fixture stocks a library with one book and sets short limits; a test may adjust options, then
 * calls start(), and only then connects. get() and exchange() open a fresh connection per request
 * and pass it to readAnswer(), which cuts the reply into an Answer, while tests of kept, slow or
 * held connections keep their own sockets. Tests that lock or change the library use a separate
 * sqlite3 connection to the same database file. The last two tests need no server and check the
 * read-only reader and the parser of listen addresses.
 */
#include "WebFixture.h"
#include "data/DatabaseError.h"
#include "data/ReadOnlyLibrary.h"
#include "support/TestBackend.h"
#include "web/WebServer.h"
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

// What came back on a connection: the status, the headers, the body, and
// whether the server closed the connection.
struct Answer {
    // Stays 0 when no whole answer came, so a comparison with an expected status fails on a
    // timeout or an early close.
    int status = 0;
    QByteArray head;
    QByteArray body;
    // Set only when the connection ended before a whole answer was read; an answer followed by a
    // close leaves it false.
    bool closed = false;
};

// Reads one answer (its head and a body of Content-Length bytes) or up to the
// connection's end, for at most timeout ms.
Answer readAnswer(QTcpSocket& socket, int timeout = 5000, bool head = false) {
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    Answer answer;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end >= 0) {
            // Keeps the CR LF of the last header line, so the search for the end of Content-Length
            // succeeds even when that header comes last.
            answer.head = bytes.left(end + 2);
            const int lengthAt = int(answer.head.toLower().indexOf("content-length:"));
            // The 15 skipped below is the length of "content-length:". An answer to HEAD may
            // announce a length without sending a body, so head forces 0; otherwise the loop would
            // wait for bytes that never come.
            const qsizetype length =
                lengthAt < 0 || head
                    ? 0
                    : answer.head
                          .mid(lengthAt + 15, answer.head.indexOf("\r\n", lengthAt) - lengthAt - 15)
                          .trimmed()
                          .toLongLong();
            if (bytes.size() >= end + 4 + length) {
                answer.body = bytes.mid(end + 4, length);
                // In "HTTP/1.1 200 OK" the three digits start at offset 9.
                answer.status = answer.head.mid(9, 3).toInt();
                return answer;
            }
        }
        // Both conditions are needed: a server may answer and close at once, and the bytes already
        // received must still be read and parsed.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            answer.closed = true;
            return answer;
        }
        if (clock.elapsed() > timeout)
            return answer;
        // The short wait lets the loop look at the clock and the socket state again, and it also
        // drives the socket, as no event loop runs here.
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(50);
        // May take in more than one answer, and the surplus is lost on return, so a caller sends
        // its next request only after reading the previous answer.
        bytes += socket.readAll();
    }
}

// True when the server ends the connection within timeout ms.
bool closedWithin(QTcpSocket& socket, int timeout) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout) {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        // The wait is what lets the socket notice the disconnect. Whatever arrives meanwhile is
        // thrown away, so the answer cannot be examined afterwards.
        socket.waitForReadyRead(50);
        socket.readAll();
    }
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// Every file of a folder with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Hidden files and subfolders count too, so a file newly created beside the database shows up
    // as an extra key.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(it.filePath(),
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

} // namespace

// The catalogue served on the loopback with short limits, so that the
// limits show within a test.
class HttpFront : public WebFixture {
protected:
    HttpFront() {
        BookRow row;
        row.number = 1;
        row.title = "Сопротивление материалов <b>";
        addBooks({row});
        options.startFolder = library.folder();
        // Port 0 lets the system choose a free port; connectClient() asks the running server for
        // the real one.
        options.port = 0;
        options.idleTimeout = 1500;
        options.connections = 6;
        options.threads = 2;
        options.busyTimeout = 300;
    }

    // Options must be set before this call. A failed ASSERT leaves only this helper, not the test
    // that called it.
    void start() {
        server = std::make_unique<WebServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
    }

    std::unique_ptr<QTcpSocket> connectClient() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->port());
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(socket->waitForConnected(3000));
        return socket;
    }

    Answer exchange(const QByteArray& request, int timeout = 5000) {
        const auto socket = connectClient();
        socket->write(request);
        socket->flush();
        return readAnswer(*socket, timeout, request.startsWith("HEAD"));
    }

    Answer get(const QByteArray& target) {
        return exchange("GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }

    WebOptions options;
    // Declared after options, so it is destroyed before them.
    std::unique_ptr<WebServer> server;
};

TEST_F(HttpFront, AnswersCarryTheSafetyHeadersAndHeadHasNoBody) {
    start();
    const Answer page = get("/");
    ASSERT_EQ(page.status, 200);
    for (const char* header : {"Content-Security-Policy: default-src 'self'",
                               "X-Content-Type-Options: nosniff", "Referrer-Policy: no-referrer",
                               "X-Frame-Options: DENY", "Content-Type: text/html; charset=utf-8"})
        EXPECT_TRUE(page.head.contains(header)) << header;
    const auto socket = connectClient();
    socket->write("HEAD /book/1 HTTP/1.1\r\nHost: x\r\n\r\n");
    // Passing true makes the reader stop at the blank line whatever length the head announces.
    const Answer head = readAnswer(*socket, 5000, true);
    EXPECT_EQ(head.status, 200);
    // Nothing follows the head: the next request on the connection is answered next.
    socket->write("GET /api/book/1 HTTP/1.1\r\nHost: x\r\n\r\n");
    const Answer next = readAnswer(*socket);
    EXPECT_EQ(next.status, 200);
    EXPECT_TRUE(next.body.startsWith("{")) << next.body.left(40).toStdString();
    EXPECT_TRUE(next.head.contains("application/json"));
}

// Each hostile request is answered safely, nothing of the files is served,
// and the server goes on answering others.
TEST_F(HttpFront, HostileRequestsAreAnsweredSafely) {
    start();
    // The statuses fall into groups: 400 for malformed bytes or lengths, 404 for paths climbing
    // out with plain or encoded dots, 405 for other methods, and 413 for oversized or chunked
    // input. The markup search is a valid request and gets 200. Requests holding a NUL give their
    // length, since a QByteArray made from a bare literal stops at the first NUL. The long request
    // line has no closing blank line, so it must be refused before the head is complete.
    const struct {
        QByteArray request;
        int status;
    } cases[] = {
        {"GET /search?q=%00 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET /search?q=%C0%AF%C0%AE HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {QByteArray("GET /\0 HTTP/1.1\r\nHost: x\r\n\r\n", 29), 400},
        {"GET /\xC0\xAF HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"GET /../dat/DBOOK.db HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /%2e%2e/dat/DBOOK.db HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /clas/..%2F..%2Fdat%2FDBOOK.db HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GET /search?q=<script>alert(1)</script>\"' HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999\r\n\r\n", 413},
        {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 413},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n", 413},
        {"GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n", 413},
        {"POST /search HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nq=a", 405},
        {"DELETE /book/1 HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"BREW / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400}, // TLS
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Bad: a\x01z\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.request.left(60)).toStdString());
        const Answer answer = exchange(c.request);
        EXPECT_EQ(answer.status, c.status) << c.request.left(60).toStdString();
        EXPECT_FALSE(answer.body.contains("SQLite format")) << c.request.left(60).toStdString();
        EXPECT_FALSE(answer.body.contains("<script>")) << c.request.left(60).toStdString();
        // Refusals must carry the same protective headers as ordinary pages.
        EXPECT_TRUE(answer.head.contains("X-Frame-Options: DENY"))
            << c.request.left(60).toStdString();
        // Runs on a new connection after each case, so a request that stops the server is caught
        // at the case that did it.
        EXPECT_EQ(get("/book/1").status, 200) << "after " << c.request.left(60).toStdString();
    }
}

TEST_F(HttpFront, ASlowClientIsClosedAndHoldsNobodyUp) {
    start();
    const auto slow = connectClient();
    slow->write("GET / HTTP/1.1\r\n");
    QElapsedTimer clock;
    clock.start();
    bool closed = false;
    // A header byte every 200 ms never completes a request: the idle time runs out.
    while (clock.elapsed() < 4000 && !closed) {
        slow->write("X");
        slow->flush();
        // Asked while the slow connection is still open, to show that it does not hold up other
        // clients.
        EXPECT_EQ(get("/api/search?q=%D0%BC%D0%B0%D1%82").status, 200);
        closed = closedWithin(*slow, 200);
    }
    EXPECT_TRUE(closed);
    // With an idle limit of 1500 ms this leaves room for delays, yet fails if every byte restarted
    // the limit, as the loop would then run to 4000 ms.
    EXPECT_LT(clock.elapsed(), 3500);
    // An idle connection that sent nothing is closed too.
    const auto idle = connectClient();
    EXPECT_TRUE(closedWithin(*idle, 3000));
}

TEST_F(HttpFront, ConnectionsBeyondTheLimitAreRefusedUntilOthersClose) {
    // Longer than the test needs, so that the held connections are not closed as idle while the
    // limit is being checked.
    options.idleTimeout = 10000;
    start();
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < options.connections; ++i) {
        held.push_back(connectClient());
        held.back()->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        // Reading the answer proves the server has taken this connection before the next one is
        // opened.
        EXPECT_EQ(readAnswer(*held.back()).status, 200); // kept alive
    }
    // With connections at 6, this is the seventh.
    const Answer refused = get("/");
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(QString::fromUtf8(refused.body).contains("Повторите"));
    held.clear();
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    // The server learns of the closed sockets a little later, so the request is repeated until a
    // place is free or 3 seconds have passed.
    while (clock.elapsed() < 3000 && (status = get("/").status) != 200)
        QThread::msleep(50);
    EXPECT_EQ(status, 200);
}

TEST_F(HttpFront, ABusyLibraryAnswers503AndReadsAgainOnceFree) {
    SKIP_ON_SERVER(); // a server's readers never wait for its writers
    start();
    sqlite3* desk = nullptr;
    ASSERT_EQ(sqlite3_open((library.folder() + "/dat/DBOOK.db").toUtf8().constData(), &desk),
              SQLITE_OK);
    // Keeps the server's reads waiting until COMMIT. They give up after the busyTimeout of 300 ms,
    // well within the 5000 ms that get() allows.
    ASSERT_EQ(sqlite3_exec(desk, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Answer busy = get("/search?q=x");
    EXPECT_EQ(busy.status, 503);
    EXPECT_TRUE(QString::fromUtf8(busy.body).contains("Повторите"));
    EXPECT_EQ(get("/api/book/1").status, 503);
    sqlite3_exec(desk, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(desk);
    EXPECT_EQ(get("/search?q=x").status, 200);
}

// A desk issuing and returning beside the catalogue: every answer is whole and right.
TEST_F(HttpFront, AnswersStayWholeWhileTheDeskWrites) {
    SKIP_ON_SERVER();
    // Long enough to wait out the short write locks below; with the fixture's 300 ms a read might
    // answer 503.
    options.busyTimeout = 5000;
    start();
    std::atomic<bool> done = false;
    std::thread desk([&] {
        sqlite3* db = nullptr;
        sqlite3_open((library.folder() + "/dat/DBOOK.db").toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        for (int n = 1; !done; ++n) {
            // Takes the write lock at the start, so any waiting happens here under the busy
            // timeout rather than at the UPDATE.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // Odd passes store n and even passes store 0: 1, 0, 3, 0, 5 and so on, so the book's
            // state keeps changing under the reader.
            sqlite3_exec(db,
                         QString("UPDATE DBOOK SET NUMBERG = %1 WHERE NUMBERB = 1")
                             .arg(n % 2 ? n : 0)
                             .toUtf8()
                             .constData(),
                         nullptr, nullptr, nullptr);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the next reader comes
        }
        sqlite3_close(db);
    });
    QElapsedTimer clock;
    clock.start();
    int answers = 0;
    while (clock.elapsed() < 1500) {
        const Answer answer = get("/api/book/1");
        ASSERT_EQ(answer.status, 200);
        const QString status = QJsonDocument::fromJson(answer.body)["status"].toString();
        // Either state is right, as a read may fall before or after an update.
        ASSERT_TRUE(status == "выдана" || status == "на полке") << answer.body.toStdString();
        ++answers;
    }
    done = true;
    desk.join();
    // Guards against a run that passes only because the writer let hardly any reads through.
    EXPECT_GT(answers, 10);
}

TEST_F(HttpFront, ServingWritesNothingAnywhere) {
    SKIP_ON_SERVER();
    writeClassification("tech.lbr", {{0, "Техника"}});
    // Closes the test's own connection before the first snapshot, so that a difference can come
    // only from the server.
    DataM->Database1->close();
    // Taken before start(), so writes made while opening the library count as well.
    const QMap<QString, QByteArray> before = snapshot(library.folder());
    start();
    for (const QByteArray& target :
         {QByteArray("/"), QByteArray("/search?q=%D0%BC"), QByteArray("/book/1"),
          QByteArray("/clas"), QByteArray("/clas/tech.lbr?node=0"), QByteArray("/api/book/1")})
        EXPECT_EQ(get(target).status, 200) << target.toStdString();
    // The server is gone before the second snapshot, so anything it writes or leaves behind on
    // closing is included.
    server.reset();
    EXPECT_EQ(snapshot(library.folder()), before);
}

TEST(ReadOnlyLibraryTest, RefusesEveryWrite) {
    TestLibrary library;
    DataM->Database1->open();
    ReadOnlyLibrary reader(library.folder());
    for (const char* write :
         {"INSERT INTO DBOOK(NUMBERB) VALUES(5)", "UPDATE DBOOK SET NUMBERG = 1",
          "DELETE FROM CLASB", "CREATE TABLE DBOOK2(A INTEGER)"})
        EXPECT_THROW(reader.read([&](ReadOnlyLibrary::Reader& r) { r.select(write); }),
                     DatabaseError)
            << write;
    // Checks the table itself, since an exception alone would not prove that the INSERT left no
    // row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DBOOK"), 0);
}

TEST(ListenAddress, ParsesAddressAndPort) {
    WebOptions options;
    EXPECT_TRUE(parseListen("0.0.0.0:8081", options));
    EXPECT_EQ(options.address, QHostAddress::AnyIPv4);
    EXPECT_EQ(options.port, 8081);
    EXPECT_TRUE(parseListen("[::1]:80", options));
    EXPECT_EQ(options.address, QHostAddress::LocalHostIPv6);
    // Refused are a missing address or port, a host name, port 0, a port above 65535 and an octet
    // above 255.
    for (const char* bad :
         {"", "8080", "localhost:8080", "1.2.3.4:0", "1.2.3.4:70000", "1.2.3.4:", "1.2.3.400:80"})
        EXPECT_FALSE(parseListen(bad, options)) << bad;
}
