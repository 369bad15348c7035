#pragma once
#include "data/ReadOnlyLibrary.h"
#include <QByteArray>
#include <QString>
#include <QUrlQuery>

// One answer of the web catalogue, before it meets the network.
struct WebReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The pages and the JSON answers of the web catalogue over one read-only
// connection to the library (one object per serving thread). Knows nothing of
// HTTP beyond a path and its query: the front (web/WebServer.h) gives it GET
// and HEAD requests only.
//
// Paths: /  /search?…  /book/N  /clas  /clas/FILE?node=K&page=P  /style.css
//        /api/search?…  /api/book/N
// Search parameters: q (title words), author (words of the authors), code
// (the book code, exact), from and to (years), sort (title or year), page.
//
// Nothing about readers is read: only DBOOK and CLASB are opened, and a book
// shows whether it is on loan, never to whom.
class WebCatalogue {
public:
    static constexpr int PageSize = 20;
    static constexpr int LongestQuery = 200; // characters of one search field

    // Throws DatabaseError when the library cannot be opened.
    WebCatalogue(const QString& startFolder, const QString& libraryName, int busyTimeout = 5000);

    WebReply answer(const QString& path, const QUrlQuery& query);
    // The same for a request's URL: its decoded path, its query with a form's
    // "+" read as a blank.
    WebReply answer(const QUrl& url);

    // A Russian page for a status the front gives itself (405, 413, 503).
    WebReply errorPage(int status, const QString& message) const;
    static WebReply plainError(const QString& libraryName, int status, const QString& message);

private:
    struct Search;
    struct Book;
    WebReply route(const QString& path, const QUrlQuery& query);
    WebReply startPage() const;
    WebReply searchPage(const QUrlQuery& query, bool json);
    WebReply bookPage(const QString& number, bool json);
    WebReply classificationsPage();
    WebReply headingPage(const QString& file, const QUrlQuery& query);

    QString m_folder;
    QString m_library;
    ReadOnlyLibrary m_reader;
};
