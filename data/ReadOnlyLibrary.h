#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

struct sqlite3;
namespace Server {
class Connection;
}

// A connection to the library of a start folder that can only read, for
// programs beside the desk such as the web catalogue. On the local files the
// table files of dat are opened read-only (never created, never switched to
// another journal; the connection's own main database is in memory), with
// the program's case-folding LIKE. On a server (Server::setting) every
// transaction is READ ONLY, and the session's default too.
//
// Reads run through read(): one transaction, so everything one answer reads
// comes from one moment however the desk writes beside it. A file another
// program is committing is waited for up to the busy timeout; then the
// DatabaseError is busy(). One connection per thread: the object is not
// shared.
class ReadOnlyLibrary {
public:
    // Throws DatabaseError when a table file is missing or the server is not reached.
    explicit ReadOnlyLibrary(const QString& startFolder, int busyTimeout = 5000);
    ~ReadOnlyLibrary();
    ReadOnlyLibrary(const ReadOnlyLibrary&) = delete;
    ReadOnlyLibrary& operator=(const ReadOnlyLibrary&) = delete;

    bool onServer() const;

    // Rows of a selection with parameters $1, $2, ... (qint64 or QString
    // values; each used once, in order). Cells: integers as qint64 on the
    // local files, text on the server; NULL as a null QVariant.
    using Row = QVariantList;
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual QList<Row> select(const QString& sql, const QVariantList& values = {}) = 0;
    };
    // Runs work inside one read-only transaction; what work throws passes on.
    void read(const std::function<void(Reader&)>& work);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
