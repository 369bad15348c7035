#pragma once
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class QThread;
class QTcpServer;
class ConnectionSpread;

// How the web catalogue serves.
struct WebOptions {
    QString startFolder;
    QString libraryName = QStringLiteral("Библиотека");
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8080;
    int connections = 64;    // open at once; more are answered 503 and closed
    int idleTimeout = 30000; // ms a connection may take for its next whole request
    int requestLimit = 8192; // bytes of one request, its header and any body
    int threads = 0;         // serving threads; 0: twice the machine's cores, at most 32
    int busyTimeout = 5000;  // ms a read waits for a commit of the desk
};

// The web catalogue on the network: Qt's HTTP server (QHttpServer) answering
// from WebCatalogue, behind a guard of our own.
//
// Why a guard. Qt 6.4's QHttpServer has no limit of its own on a request's
// size, on the number of connections or on how long a client may take: a
// client sending one header line a minute, or announcing a body of a
// terabyte, would hold a connection for ever, and enough of them the whole
// server. So every connection is accepted by our own QTcpServer, which counts
// the open ones, and carries a RequestGuard that sees each byte before the
// HTTP server does: it refuses a request over the limit (413), any method but
// GET and HEAD (405) and a request line or header that is not plain HTTP/1.x
// (400), each answered by itself with the connection closed, and closes a
// connection that has not completed a request within the idle timeout since
// its last answer (which also ends a slow-loris client that trickles bytes).
//
// Threads. QHttpServer answers in the thread of its connection, so a slow
// search would hold every other client up. Each serving thread has its own
// QHttpServer, its own guard server and its own read-only connection to the
// library; all of them accept from one listening socket, so the kernel hands
// each new connection to one of them.
class WebServer : public QObject {
    Q_OBJECT
public:
    explicit WebServer(const WebOptions& options, QObject* parent = nullptr);
    ~WebServer() override; // stops serving

    // Opens the library (to fail early on a folder without one) and listens;
    // false with a Russian message.
    bool start(QString* error);
    quint16 port() const;
    void stop();

private:
    WebOptions m_options;
    std::unique_ptr<QTcpServer> m_listener;
    std::shared_ptr<std::atomic<int>> m_open;
    std::shared_ptr<ConnectionSpread> m_spread;
    std::vector<QThread*> m_threads;
};

// "ADDRESS:PORT" ("127.0.0.1:8080", "0.0.0.0:80", "[::1]:8080") into options;
// false when it is not one.
bool parseListen(const QString& text, WebOptions& options);

// orna --serve: serves until SIGINT or SIGTERM, then ends cleanly; the
// process's exit code. Needs a QCoreApplication.
int serveCatalogue(const WebOptions& options);
