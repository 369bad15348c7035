#include "web/WebServer.h"
#include "data/DatabaseError.h"
#include "data/ReadOnlyLibrary.h"
#include "web/Catalogue.h"
#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMutex>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
class GuardServer;
}

// The serving threads' guard servers with the connections each holds. A
// connection stays with the thread that took it for its whole life, and
// whichever thread wakes first accepts every connection waiting: without this
// one thread could serve many busy clients in turn while others idle.
class ConnectionSpread {
public:
    void join(GuardServer* guard) {
        const QMutexLocker lock(&m_mutex);
        m_held.push_back({guard, 0});
    }
    void leave(GuardServer* guard) {
        const QMutexLocker lock(&m_mutex);
        std::erase_if(m_held, [guard](const Held& held) { return held.guard == guard; });
    }
    // The guard holding the fewest connections (the asking one among equals),
    // counted as holding one more.
    GuardServer* take(GuardServer* asking) {
        const QMutexLocker lock(&m_mutex);
        Held* fewest = nullptr;
        for (Held& held : m_held)
            if (!fewest || held.connections < fewest->connections ||
                (held.connections == fewest->connections && held.guard == asking))
                fewest = &held;
        if (!fewest)
            return asking;
        ++fewest->connections;
        return fewest->guard;
    }
    void release(GuardServer* guard) {
        const QMutexLocker lock(&m_mutex);
        for (Held& held : m_held)
            if (held.guard == guard)
                --held.connections;
    }

private:
    struct Held {
        GuardServer* guard;
        int connections;
    };
    QMutex m_mutex;
    std::vector<Held> m_held;
};

namespace {

// Sent with every answer, the guard's refusals among them.
const std::pair<const char*, const char*> SecurityHeaders[] = {
    {"Content-Security-Policy", "default-src 'self'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
    {"Cache-Control", "no-store"},
};

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Service Unavailable";
    }
}

// An answer the guard writes itself, closing the connection after it.
QByteArray closingAnswer(const WebReply& reply) {
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : SecurityHeaders)
        bytes += QByteArray(name) + ": " + value + "\r\n";
    if (reply.status == 405)
        bytes += "Allow: GET, HEAD\r\n";
    bytes += "Content-Type: " + reply.contentType +
             "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
             "\r\nConnection: close\r\n\r\n" + reply.body;
    return bytes;
}

// Sees every byte of a connection before the HTTP server reads it (its
// readyRead slot is connected first, and it only peeks), and keeps the
// connection within the limits of WebOptions.
class RequestGuard : public QObject {
public:
    RequestGuard(QTcpSocket* socket, const WebOptions& options)
        : QObject(socket), m_socket(socket), m_options(options) {
        connect(socket, &QTcpSocket::readyRead, this, &RequestGuard::inspect);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { m_idle.start(); });
        m_idle.setSingleShot(true);
        m_idle.setInterval(options.idleTimeout);
        // The HTTP server forgets a connection whose request it could not
        // parse; closing it here also frees it.
        connect(&m_idle, &QTimer::timeout, this, [this] {
            m_socket->abort();
            m_socket->deleteLater();
        });
        m_idle.start();
    }

    // A refusal in the catalogue's own words, then the connection closes.
    static void refuse(QTcpSocket* socket, const WebOptions& options, int status,
                       const QString& message) {
        socket->write(
            closingAnswer(WebCatalogue::plainError(options.libraryName, status, message)));
        socket->disconnectFromHost();
    }

private:
    void inspect() {
        if (m_refused) {
            m_socket->readAll();
            return;
        }
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        qsizetype at = 0;
        while (at < fresh.size()) {
            if (m_bodyLeft > 0) {
                const qsizetype skipped = qMin<qint64>(m_bodyLeft, fresh.size() - at);
                m_bodyLeft -= skipped;
                at += skipped;
                continue;
            }
            const qsizetype before = m_head.size();
            const qsizetype taken = qMin(fresh.size() - at, m_options.requestLimit + 1 - before);
            m_head += fresh.mid(at, taken);
            const qsizetype end = m_head.indexOf("\r\n\r\n", qMax<qsizetype>(0, before - 3));
            if (end < 0) {
                at += taken;
                if (m_head.size() > m_options.requestLimit)
                    return stop(413);
                if (const int fault = requestLineFault(m_head))
                    return stop(fault);
                continue;
            }
            at += end + 4 - before;
            const QByteArray head = m_head.left(end + 4);
            m_head.clear();
            if (const int fault = headFault(head))
                return stop(fault);
            m_idle.start(); // a whole request: the client gets its time anew
        }
    }

    // What is wrong with the request line, once it is whole: 400, 405 or 0.
    static int requestLineFault(const QByteArray& head) {
        const qsizetype lineEnd = head.indexOf("\r\n");
        if (lineEnd < 0)
            return 0;
        static const QRegularExpression line("^([A-Z]+) [\\x21-\\x7e]+ HTTP/1\\.[01]$");
        const auto match = line.match(QString::fromLatin1(head.left(lineEnd)));
        if (!match.hasMatch())
            return 400;
        return match.captured(1) == "GET" || match.captured(1) == "HEAD" ? 0 : 405;
    }

    // What is wrong with a whole request head (400, 405, 413 or 0); sets the body to skip.
    int headFault(const QByteArray& head) {
        if (const int fault = requestLineFault(head))
            return fault;
        qint64 length = 0;
        for (const QByteArray& header : head.mid(head.indexOf("\r\n") + 2).split('\n')) {
            const QByteArray text = header.endsWith('\r') ? header.chopped(1) : header;
            for (const char c : text)
                if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f)
                    return 400;
            const qsizetype colon = text.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = text.left(colon).trimmed().toLower();
            const QByteArray value = text.mid(colon + 1).trimmed();
            if (name == "transfer-encoding")
                return 413; // a body of unknown length
            if (name != "content-length")
                continue;
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0)
                return 400;
            if (length > m_options.requestLimit - head.size())
                return 413;
        }
        m_bodyLeft = length;
        return 0;
    }

    static QString message(int status) {
        switch (status) {
        case 405:
            return "Каталог только показывает страницы: допустимы запросы GET и HEAD.";
        case 413:
            return "Запрос слишком велик.";
        default:
            return "Запрос не понят.";
        }
    }

    void stop(int status) {
        m_refused = true;
        m_socket->readAll(); // the HTTP server gets nothing of this request
        refuse(m_socket, m_options, status, message(status));
    }

    QTcpSocket* m_socket;
    const WebOptions& m_options;
    QTimer m_idle;
    QByteArray m_head;     // the current request's head so far
    qint64 m_bodyLeft = 0; // bytes of the current request's body still to come
    bool m_refused = false;
};

// Accepts from the shared listening socket for one serving thread, counting
// the connections of all of them, and hands each to the thread holding the
// fewest.
class GuardServer : public QTcpServer {
public:
    GuardServer(const WebOptions& options, std::shared_ptr<std::atomic<int>> open,
                std::shared_ptr<ConnectionSpread> spread)
        : m_options(options), m_open(std::move(open)), m_spread(std::move(spread)) {
        m_spread->join(this);
    }
    ~GuardServer() override { m_spread->leave(this); }

protected:
    void incomingConnection(qintptr handle) override {
        if (m_open->fetch_add(1) >= m_options.connections) {
            m_open->fetch_sub(1);
            auto* socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(handle)) {
                delete socket;
                return;
            }
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(m_options.idleTimeout, socket, &QObject::deleteLater);
            RequestGuard::refuse(socket, m_options, 503,
                                 "Сейчас открыто слишком много соединений. Повторите через "
                                 "несколько секунд.");
            return;
        }
        GuardServer* taker = m_spread->take(this);
        if (taker == this)
            adopt(handle);
        else
            QMetaObject::invokeMethod(taker, [taker, handle] {
                taker->adopt(handle);
                Q_EMIT taker->newConnection();
            });
    }

private:
    // Serves a connection counted in m_open and in the spread for this thread.
    void adopt(qintptr handle) {
        auto* socket = new QTcpSocket(this);
        connect(socket, &QObject::destroyed, [open = m_open, spread = m_spread, this] {
            open->fetch_sub(1);
            spread->release(this);
        });
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        new RequestGuard(socket, m_options);
        addPendingConnection(socket);
    }

    const WebOptions& m_options;
    std::shared_ptr<std::atomic<int>> m_open;
    std::shared_ptr<ConnectionSpread> m_spread;
};

// One serving thread's HTTP server and connection to the library, made and
// destroyed in that thread.
class Worker : public QObject {
public:
    Worker(const WebOptions& options, std::shared_ptr<std::atomic<int>> open,
           std::shared_ptr<ConnectionSpread> spread, int listener)
        : m_options(options) {
        m_http = new QHttpServer(this);
        auto* guard = new GuardServer(m_options, std::move(open), std::move(spread));
        guard->setSocketDescriptor(listener);
        m_http->bind(guard);
        m_http->setMissingHandler(
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                answer(request, std::move(responder));
            });
    }

private:
    WebReply reply(const QHttpServerRequest& request) {
        try {
            if (!m_catalogue)
                m_catalogue = std::make_unique<WebCatalogue>(
                    m_options.startFolder, m_options.libraryName, m_options.busyTimeout);
        } catch (const DatabaseError& error) {
            std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
            return WebCatalogue::plainError(
                m_options.libraryName, 503,
                "Каталог сейчас недоступен. Повторите через несколько секунд.");
        }
        return m_catalogue->answer(request.url());
    }

    void answer(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        const auto method = request.method();
        const bool head = method == QHttpServerRequest::Method::Head;
        const WebReply answer =
            head || method == QHttpServerRequest::Method::Get
                ? reply(request)
                : WebCatalogue::plainError(m_options.libraryName, 405,
                                           "Допустимы только запросы GET и HEAD.");
        responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
        for (const auto& [name, value] : SecurityHeaders)
            responder.writeHeader(name, value);
        if (answer.status == 405)
            responder.writeHeader("Allow", "GET, HEAD");
        responder.writeHeader("Content-Type", answer.contentType);
        responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
        responder.writeBody(head ? QByteArray() : answer.body);
    }

    const WebOptions& m_options;
    QHttpServer* m_http;
    std::unique_ptr<WebCatalogue> m_catalogue;
};

// Twice the cores: a connection keeps its thread, so with no more threads
// than cores, busy clients beyond that count would share threads and wait for
// each other's searches while the system shares the cores evenly among threads.
int serveThreads(int wanted) {
    return wanted > 0 ? wanted : qBound(2, 2 * QThread::idealThreadCount(), 32);
}

} // namespace

WebServer::WebServer(const WebOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_open(std::make_shared<std::atomic<int>>(0)),
      m_spread(std::make_shared<ConnectionSpread>()) {}

WebServer::~WebServer() {
    stop();
}

bool WebServer::start(QString* error) {
    try {
        ReadOnlyLibrary check(m_options.startFolder, m_options.busyTimeout);
    } catch (const DatabaseError& failure) {
        *error = "Каталог не открыт: " + failure.message();
        return false;
    }
    m_listener = std::make_unique<QTcpServer>();
    m_listener->setMaxPendingConnections(m_options.connections);
    if (!m_listener->listen(m_options.address, m_options.port)) {
        *error = QString("Не удалось открыть адрес %1:%2: %3")
                     .arg(m_options.address.toString())
                     .arg(m_options.port)
                     .arg(m_listener->errorString());
        return false;
    }
    // The serving threads accept; this socket only listens.
    m_listener->pauseAccepting();
    for (int i = 0; i < serveThreads(m_options.threads); ++i) {
        auto* thread = new QThread;
        const int listener = ::dup(int(m_listener->socketDescriptor()));
        // Started and finished are emitted in the new thread: the worker lives and dies there.
        QObject::connect(
            thread, &QThread::started, thread,
            [this, thread, listener] {
                auto* worker = new Worker(m_options, m_open, m_spread, listener);
                QObject::connect(thread, &QThread::finished, worker, [worker] { delete worker; });
            },
            Qt::DirectConnection);
        thread->start();
        m_threads.push_back(thread);
    }
    return true;
}

quint16 WebServer::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

void WebServer::stop() {
    for (QThread* thread : m_threads) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    m_threads.clear();
    m_listener.reset();
}

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool parseListen(const QString& text, WebOptions& options) {
    static const QRegularExpression form("^\\[?([^\\[\\]]+?)\\]?:([0-9]{1,5})$");
    const auto match = form.match(text);
    const QHostAddress address(match.captured(1));
    const int port = match.captured(2).toInt();
    if (!match.hasMatch() || address.isNull() || port < 1 || port > 65535)
        return false;
    options.address = address;
    options.port = quint16(port);
    return true;
}

int serveCatalogue(const WebOptions& options) {
    if (::pipe(signalPipe) != 0) {
        std::perror("pipe");
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });

    WebServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "Каталог «%s» открыт по адресу http://%s:%u/\n",
                 options.libraryName.toLocal8Bit().constData(),
                 options.address.toString().toLocal8Bit().constData(), unsigned(server.port()));
    QCoreApplication::exec();
    server.stop();
    std::fprintf(stderr, "Каталог закрыт.\n");
    return 0;
}
