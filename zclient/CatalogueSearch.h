#pragma once
#include "data/foreign/MarcFile.h"
#include "zclient/CatalogueServers.h"
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

// A search of several catalogue servers at once through YAZ's ZOOM, Z39.50
// and SRU alike, driven by a timer from the event loop (ZOOM's socket
// interface, asked without waiting) so the window stays responsive. Each server has its own
// timeout; a server that fails gets its own state while the others' records stay. Records are read
// with the MARC reader, in the server's character set or the one each record names.
class CatalogueSearch : public QObject {
    Q_OBJECT
public:
    enum class Kind { Isbn, Title, Author, AnyWord };
    static constexpr int MaxRecords = 50;

    struct Found {
        int server;             // index in the list searched
        MarcFile::Records marc; // one row
        QString text;           // the whole record, a field a line
    };
    struct ServerState {
        bool done = false;
        bool failed = false;
        int hits = 0;   // the count the server found
        QString status; // "найдено: N", "нет ответа", "ошибка: ..."
    };

    explicit CatalogueSearch(QObject* parent = nullptr);
    ~CatalogueSearch() override;

    // Milliseconds each server has to answer.
    int timeout = 10000;

    // Starts a search of the servers, ending the one that runs. An ISBN term
    // is searched in both its forms; other terms by each word.
    void start(const QList<CatalogueServer>& servers, Kind kind, const QString& term);
    void cancel();
    bool running() const;
    const std::vector<Found>& found() const { return m_found; }
    const std::vector<ServerState>& states() const { return m_states; }

    // The queries a server is sent: Bib-1 PQF for Z39.50, CQL for SRU.
    static QString pqf(Kind kind, const QString& term);
    static QString cql(Kind kind, const QString& term);

signals:
    void serverFinished(int server);
    void finished();

private:
    struct Connection;
    void poll();
    void takeEvents(size_t index);
    void finish(size_t index);
    void fail(size_t index, const QString& status);

    QList<CatalogueServer> m_servers;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<Found> m_found;
    std::vector<ServerState> m_states;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};
