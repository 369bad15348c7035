/*
 * Sends one search to several library catalogues at once, over Z39.50 or SRU through YAZ's ZOOM,
 * and collects the records without blocking the event loop. start() opens a connection per server
 * and queues its search; a timer then drives poll(), which moves the network work along and passes
 * ended searches to finish() or fail(). Servers, states and connections are parallel lists sharing
 * one index, so an entry is replaced in place and not erased while a search runs. A server's state
 * is written before its serverFinished() goes out, and finished() follows once no server is
 * pending.
 */
#include "zclient/CatalogueSearch.h"
#include "data/DatabaseError.h"
#include "zclient/Isbn.h"
#include <QRegularExpression>
#include <poll.h>
#include <yaz/zoom.h>

namespace {

// Bib-1 use attributes and the CQL indexes of the same searches.
const char* useAttribute(CatalogueSearch::Kind kind) {
    switch (kind) {
    case CatalogueSearch::Kind::Isbn:
        return "7";
    case CatalogueSearch::Kind::Title:
        return "4";
    case CatalogueSearch::Kind::Author:
        return "1003";
    case CatalogueSearch::Kind::AnyWord:
        return "1016";
    }
    // Reached only by a value outside the enumeration, which then searches like AnyWord.
    return "1016";
}

const char* cqlIndex(CatalogueSearch::Kind kind) {
    switch (kind) {
    case CatalogueSearch::Kind::Isbn:
        return "bath.isbn";
    case CatalogueSearch::Kind::Title:
        return "dc.title";
    case CatalogueSearch::Kind::Author:
        return "dc.creator";
    case CatalogueSearch::Kind::AnyWord:
        return "cql.anywhere";
    }
    return "cql.anywhere";
}

// The typed text reaches a query only as a quoted term.
QString quoted(const QString& term) {
    QString escaped = term;
    // Backslashes go first: done second, this would double the ones just put before quotes. The
    // term a"b becomes "a\"b".
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

// An ISBN in both its forms; any other term word by word.
QStringList termsOf(CatalogueSearch::Kind kind, const QString& term) {
    if (kind == CatalogueSearch::Kind::Isbn) {
        // A form that comes back empty is dropped, so the list holds two terms, one or none, and
        // with none the query text is empty.
        const Isbn::Forms forms = Isbn::forms(term);
        QStringList both;
        for (const QString& form : {forms.isbn10, forms.isbn13})
            if (!form.isEmpty())
                both << form;
        return both;
    }
    return term.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

} // namespace

// Owns the two ZOOM handles of one server. Both destroy calls accept null, so an empty Connection
// can stand in for a closed one.
struct CatalogueSearch::Connection {
    ZOOM_connection connection = nullptr;
    ZOOM_resultset results = nullptr;
    ~Connection() {
        ZOOM_resultset_destroy(results);
        ZOOM_connection_destroy(connection);
    }
};

CatalogueSearch::CatalogueSearch(QObject* parent) : QObject(parent) {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

// Defined here because destroying the connections needs the complete Connection type.
CatalogueSearch::~CatalogueSearch() = default;

// Prefix notation puts an operator before its two operands, so every term but the last is preceded
// by one: the title words war peace give @and @attr 1=4 "war" @attr 1=4 "peace". ISBN forms are
// joined with @or, since a record may carry just one of them.
QString CatalogueSearch::pqf(Kind kind, const QString& term) {
    const QStringList terms = termsOf(kind, term);
    const QString op = kind == Kind::Isbn ? "@or " : "@and ";
    QString query;
    for (int i = 0; i < terms.size(); ++i)
        query += (i + 1 < terms.size() ? op : QString()) + "@attr 1=" + useAttribute(kind) + ' ' +
                 quoted(terms[i]) + ' ';
    return query.trimmed();
}

// The same search in infix form: war peace as a title gives dc.title="war" and dc.title="peace".
QString CatalogueSearch::cql(Kind kind, const QString& term) {
    QStringList parts;
    for (const QString& word : termsOf(kind, term))
        parts << QString(cqlIndex(kind)) + '=' + quoted(word);
    return parts.join(kind == Kind::Isbn ? " or " : " and ");
}

void CatalogueSearch::start(const QList<CatalogueServer>& servers, Kind kind, const QString& term) {
    cancel();
    m_servers = servers;
    m_found.clear();
    m_states.assign(size_t(servers.size()), ServerState{false, false, 0, "поиск…"});
    for (const CatalogueServer& server : servers) {
        auto c = std::make_unique<Connection>();
        ZOOM_options options = ZOOM_options_create();
        // Makes connect and search below return at once; their work is done later, as poll() takes
        // events.
        ZOOM_options_set(options, "async", "1");
        // Asks for the records along with the search, so that finish() can read them without
        // another request.
        ZOOM_options_set(options, "count", QByteArray::number(MaxRecords).constData());
        // ZOOM counts whole seconds, so the milliseconds are rounded up past their value: 2500
        // gives 3. poll() applies the exact limit itself.
        ZOOM_options_set(options, "timeout", QByteArray::number(timeout / 1000 + 1).constData());
        if (server.sru()) {
            ZOOM_options_set(options, "sru", "get");
            ZOOM_options_set(options, "schema", "marcxml");
        } else {
            ZOOM_options_set(options, "preferredRecordSyntax",
                             server.format == "MARC21"    ? "usmarc"
                             : server.format == "RUSMARC" ? "rusmarc"
                                                          : "unimarc");
            ZOOM_options_set(options, "elementSetName", "F");
        }
        c->connection = ZOOM_connection_create(options);
        // Drops only this function's hold on the options; the connection keeps its own.
        ZOOM_options_destroy(options);
        ZOOM_connection_connect(c->connection, server.address.toUtf8().constData(), 0);
        ZOOM_query query = ZOOM_query_create();
        if (server.sru())
            ZOOM_query_cql(query, cql(kind, term).toUtf8().constData());
        else
            ZOOM_query_prefix(query, pqf(kind, term).toUtf8().constData());
        c->results = ZOOM_connection_search(c->connection, query);
        ZOOM_query_destroy(query);
        m_connections.push_back(std::move(c));
    }
    m_elapsed.start();
    m_timer.start();
    // With no servers, finished() is emitted from inside this call, so a receiver must be
    // connected before start().
    if (servers.isEmpty()) {
        m_timer.stop();
        emit finished();
    }
}

// Closes the connections without emitting finished(). States and records gathered so far stay
// until the next start().
void CatalogueSearch::cancel() {
    m_timer.stop();
    m_connections.clear();
}

bool CatalogueSearch::running() const {
    return m_timer.isActive();
}

// ZOOM leaves the sockets to its caller: their readiness, asked without
// waiting, is handed back to it, then its events are taken until none is left.
void CatalogueSearch::poll() {
    std::vector<pollfd> sockets;
    std::vector<size_t> indexes;
    for (size_t i = 0; i < m_connections.size(); ++i) {
        ZOOM_connection c = m_connections[i]->connection;
        if (m_states[i].done)
            continue;
        // Runs queued work first, since it can open the socket, change what the connection waits
        // for or even end the search.
        takeEvents(i);
        if (m_states[i].done)
            continue;
        const int socket = ZOOM_connection_get_socket(c);
        const int mask = ZOOM_connection_get_mask(c);
        if (socket < 0 || mask == 0)
            continue;
        short events = 0;
        if (mask & ZOOM_SELECT_READ)
            events |= POLLIN;
        if (mask & ZOOM_SELECT_WRITE)
            events |= POLLOUT;
        sockets.push_back({socket, events, 0});
        // Servers skipped above leave gaps: if server 0 is done, sockets[0] belongs to server 1
        // and indexes[0] is 1.
        indexes.push_back(i);
    }
    if (!sockets.empty() && ::poll(sockets.data(), nfds_t(sockets.size()), 0) > 0) {
        for (size_t k = 0; k < sockets.size(); ++k) {
            const short ready = sockets[k].revents;
            if (ready == 0)
                continue;
            int mask = 0;
            // A hang-up is passed on as readable, so that ZOOM reads what is left and meets the
            // end of the stream.
            if (ready & (POLLIN | POLLHUP))
                mask |= ZOOM_SELECT_READ;
            if (ready & POLLOUT)
                mask |= ZOOM_SELECT_WRITE;
            if (ready & (POLLERR | POLLNVAL))
                mask |= ZOOM_SELECT_EXCEPT;
            ZOOM_connection_fire_event_socket(m_connections[indexes[k]]->connection, mask);
            takeEvents(indexes[k]);
        }
    }
    // One deadline, counted from start(), covers all servers; those already done keep their
    // results.
    const bool late = m_elapsed.elapsed() >= timeout;
    bool all = true;
    for (size_t i = 0; i < m_states.size(); ++i) {
        if (!m_states[i].done && late)
            fail(i, "нет ответа");
        all = all && m_states[i].done;
    }
    if (all) {
        // Stopped before the signal, so running() is already false for its receivers.
        m_timer.stop();
        emit finished();
    }
}

void CatalogueSearch::takeEvents(size_t index) {
    ZOOM_connection c = m_connections[index]->connection;
    // The done test must come first: fail() destroys the connection c points to, and this test
    // ends the loop before c is used again.
    while (!m_states[index].done && ZOOM_connection_process(c))
        if (ZOOM_connection_last_event(c) == ZOOM_EVENT_END)
            finish(index);
}

void CatalogueSearch::fail(size_t index, const QString& status) {
    m_states[index] = {true, true, 0, status};
    // An empty Connection keeps the slot, so the indexes of the other servers still hold.
    m_connections[index] = std::make_unique<Connection>(); // closes it
    emit serverFinished(int(index));
}

void CatalogueSearch::finish(size_t index) {
    Connection& c = *m_connections[index];
    const char* message = nullptr;
    const char* info = nullptr;
    const int error = ZOOM_connection_error(c.connection, &message, &info);
    if (error == ZOOM_ERROR_TIMEOUT) {
        fail(index, "нет ответа");
        return;
    }
    if (error != ZOOM_ERROR_NONE) {
        // The text is copied into a QString before fail() frees the connection and what ZOOM keeps
        // with it.
        QString text = error == ZOOM_ERROR_CONNECT ? QString("не удалось соединиться")
                                                   : QString::fromUtf8(message);
        if (info && *info)
            text += QString(" (%1)").arg(QString::fromUtf8(info));
        fail(index, "ошибка: " + text);
        return;
    }
    const CatalogueServer& server = m_servers[int(index)];
    const int hits = int(ZOOM_resultset_size(c.results));
    // The state reports the server's full hit count, though at most MaxRecords records are read.
    const int shown = std::min(hits, MaxRecords);
    for (int i = 0; i < shown; ++i) {
        // Looks only at records already received and gives null for one that is not there, so it
        // never waits on the network.
        ZOOM_record record = ZOOM_resultset_record_immediate(c.results, size_t(i));
        if (!record)
            continue;
        int length = 0;
        const char* raw = ZOOM_record_get(record, "raw", &length);
        if (!raw || length <= 0)
            continue;
        Found found{int(index), {}, {}};
        try {
            found.marc =
                MarcFile::readData(QByteArray(raw, length), server.name, server.characterSet);
        } catch (const DatabaseError&) {
            continue; // a record the reader refuses is left out, the others shown
        }
        if (found.marc.rows.empty())
            continue;
        found.text = MarcFile::lines(QByteArray(raw, length), found.marc.used);
        m_found.push_back(std::move(found));
    }
    // Set after the records are stored, so a receiver of serverFinished() finds them in place.
    // Hits are reported even if no record could be read.
    m_states[index] = {true, false, hits, QString("найдено: %1").arg(hits)};
    emit serverFinished(int(index));
}
