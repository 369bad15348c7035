/*
 * Runs a headless chromium process and drives one of its pages through the DevTools protocol. The
 * constructor starts the browser, reads the port it chose, finds the page's WebSocket address over
 * HTTP and connects; a step that fails leaves a text in m_error and ends the constructor. Later
 * commands go through call, which numbers a request and waits for the answer with that number.
 * Meanwhile the socket's handler puts answers into m_messages and counts finished page loads in
 * m_loads.
 */
#include "Chromium.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <unistd.h>

namespace {

const int Patience = 15000; // ms for any one step

// Checks done about every 20 ms and runs the event loop in between, because a plain sleep would
// keep the awaited socket messages from being delivered. It returns the same way on success and
// when Patience runs out, so a caller that must know tests its condition again.
void waitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < Patience) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// GET of a DevTools HTTP endpoint, such as /json/list.
QByteArray devToolsGet(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray bytes;
    // The request asks for the connection to be closed, which ends this loop; if it stays open,
    // three seconds of silence do.
    while (socket.waitForReadyRead(3000))
        bytes += socket.readAll();
    return bytes.mid(bytes.indexOf("\r\n\r\n") + 4);
}

} // namespace

bool Chromium::installed() {
    return !QStandardPaths::findExecutable("chromium").isEmpty();
}

Chromium::Chromium() {
    // Debugging port 0 lets chromium pick a free port, so instances running side by side do not
    // collide.
    QStringList arguments = {"--headless",
                             "--disable-gpu",
                             "--disable-quic",
                             "--no-first-run",
                             "--disable-background-networking",
                             "--disable-component-update",
                             "--disable-sync",
                             "--remote-debugging-port=0",
                             "--window-size=1200,900",
                             "--user-data-dir=" + m_profile.path()};
    if (::geteuid() == 0) // chromium's sandbox refuses to run as root
        arguments << "--no-sandbox";
    arguments << "about:blank";
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_process.start(QStandardPaths::findExecutable("chromium"), arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = "chromium did not start";
        return;
    }
    // The browser writes the port it chose into its profile.
    const QString portFile = m_profile.filePath("DevToolsActivePort");
    // Waits for content, not mere existence, as the file may be created before it is filled. The
    // size of a missing file is 0 as well.
    waitUntil([&] { return QFile(portFile).size() > 0; });
    QFile file(portFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = "chromium wrote no DevTools port";
        return;
    }
    // The port stands alone on the first line; what follows is not needed.
    const quint16 port = quint16(file.readLine().trimmed().toUInt());
    QString page;
    // The page may turn up later than the port, so the list is fetched anew on each check. An
    // answer that does not parse gives an empty array and simply leads to another try.
    waitUntil([&] {
        for (const QJsonValue& target :
             QJsonDocument::fromJson(devToolsGet(port, "/json/list")).array())
            if (target["type"].toString() == "page")
                page = target["webSocketDebuggerUrl"].toString();
        return !page.isEmpty();
    });
    if (page.isEmpty()) {
        m_error = "chromium shows no page";
        return;
    }
    // Connected before the socket opens so that no message is missed. Answers carry an id and are
    // kept for call; of the events, which have none, only finished loads are counted.
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& message) {
        const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
        if (object["method"].toString() == "Page.loadEventFired")
            ++m_loads;
        else if (object.contains("id"))
            m_messages << object;
    });
    QUrl pageUrl(page);
    pageUrl.setHost("127.0.0.1"); // the loopback chromium listens on, whatever name it gives
    pageUrl.setPort(port);
    m_socket.setProxy(QNetworkProxy::NoProxy);
    m_socket.open(pageUrl);
    waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_error = "no DevTools connection to " + page + ": " + m_socket.errorString();
        return;
    }
    // Chromium reports page events only once the Page domain is enabled. Without this m_loads
    // would stay at 0 and each wait for a load would run its full time.
    call("Page.enable");
}

Chromium::~Chromium() {
    m_socket.close();
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Its helper processes may write into the profile a moment longer.
    QThread::msleep(300);
    // Removal fails while files are still appearing, so it is tried up to 30 times, 100 ms apart.
    for (int attempt = 0; attempt < 30 && !m_profile.remove(); ++attempt)
        QThread::msleep(100);
}

// Answers are matched by id, not by order of arrival, and taken out of m_messages once found. A
// timeout or an error reply gives an empty object, so callers then read empty values.
QJsonObject Chromium::call(const QString& method, const QJsonObject& params) {
    const int id = ++m_next;
    m_socket.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}})
            .toJson(QJsonDocument::Compact)));
    QJsonObject answer;
    waitUntil([&] {
        for (qsizetype i = 0; i < m_messages.size(); ++i)
            if (m_messages[i]["id"].toInt() == id) {
                answer = m_messages.takeAt(i);
                return true;
            }
        return false;
    });
    return answer["result"].toObject();
}

void Chromium::waitForLoad() {
    const int before = m_loads;
    waitUntil([&] { return m_loads > before; });
}

void Chromium::open(const QString& url) {
    // Read before navigating, because the load can finish while call is still waiting for its own
    // answer; a count taken afterwards would miss it. pressEnter and click keep the same order.
    const int before = m_loads;
    call("Page.navigate", {{"url", url}});
    waitUntil([&] { return m_loads > before; });
}

QJsonValue Chromium::evaluate(const QString& expression) {
    // returnByValue makes chromium send the value itself instead of a handle to it. The answer
    // nests one result in another; call has already unwrapped the outer one.
    return call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}})["result"]
        .toObject()["value"];
}

// The selector is written as a one-element JSON array and loses its brackets, which leaves a
// quoted and escaped JavaScript string: [\"#count\"] becomes \"#count\".
QString Chromium::text(const QString& selector) {
    return evaluate(QString("(document.querySelector(%1) || {}).textContent || ''")
                        .arg(QString::fromUtf8(
                                 QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
                                 .mid(1)
                                 .chopped(1)))
        .toString();
}

QString Chromium::url() {
    return evaluate("location.href").toString();
}

// insertText puts the whole text in at the focus, so Cyrillic needs no key codes. The id goes into
// the script unescaped and must hold no quote or backslash.
void Chromium::typeInto(const QString& id, const QString& text) {
    evaluate(QString("document.getElementById('%1').focus()").arg(id));
    call("Input.insertText", {{"text", text}});
}

void Chromium::pressEnter() {
    const int before = m_loads;
    // The carriage return as text makes the key press count as typed input, which is what submits
    // a form.
    const QJsonObject key{
        {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13}, {"text", "\r"}};
    QJsonObject down = key;
    down["type"] = "keyDown";
    call("Input.dispatchKeyEvent", down);
    QJsonObject up = key;
    up["type"] = "keyUp";
    call("Input.dispatchKeyEvent", up);
    waitUntil([&] { return m_loads > before; });
}

void Chromium::click(const QString& selector) {
    const QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    // Mouse events take viewport coordinates, so the element is scrolled into view before it is
    // measured. With its left edge at 100 and a width of 40 the click lands at x = 120. No match
    // gives null, hence an empty object, and the method returns without clicking.
    const QJsonObject box =
        evaluate(
            QString("(() => { const e = document.querySelector(%1); if (!e) return null; "
                    "e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect(); "
                    "return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()")
                .arg(quoted))
            .toObject();
    if (box.isEmpty())
        return;
    const int before = m_loads;
    for (const char* type : {"mousePressed", "mouseReleased"})
        call("Input.dispatchMouseEvent", {{"type", type},
                                          {"x", box["x"]},
                                          {"y", box["y"]},
                                          {"button", "left"},
                                          {"clickCount", 1}});
    waitUntil([&] { return m_loads > before; });
}
