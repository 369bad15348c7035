#pragma once
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>
#include <memory>

// Debian's chromium, headless, driven through its DevTools protocol over a
// WebSocket: pages opened, text typed and links clicked as a user would, the
// page read back. Each instance has a fresh profile of its own and no network
// beyond what it is sent to.
class Chromium {
public:
    static bool installed();
    Chromium();  // starts the browser; check error() before use
    ~Chromium(); // ends it
    QString error() const { return m_error; }

    void open(const QString& url);                         // and waits for the page's load
    void typeInto(const QString& id, const QString& text); // focuses the field, types the text
    void pressEnter();                                     // and waits for the next page
    void click(const QString& selector);            // the element's centre; waits for the next page
    QJsonValue evaluate(const QString& expression); // a value read from the page
    QString text(const QString& selector);          // the element's text, empty when none
    QString url();

private:
    QJsonObject call(const QString& method, const QJsonObject& params = {});
    void waitForLoad();
    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    QString m_error;
    int m_next = 0;
    QList<QJsonObject> m_messages;
    int m_loads = 0;
};
