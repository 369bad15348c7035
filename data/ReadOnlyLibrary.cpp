#include "data/ReadOnlyLibrary.h"
#include "data/DatabaseError.h"
#include "data/Like.h"
#include "data/Server.h"
#include "data/Sqlite.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QUrl>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The tables a reader of the catalogue needs; the readers' and loans' tables
// are never opened.
const char* const CatalogueTables[] = {"DBOOK", "CLASB"};

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// A hot journal left by a program killed in a commit can only be rolled back
// by a writer: the desk does so when it next opens the file. Until then the
// file is as good as busy.
[[noreturn]] void throwReadError(sqlite3* db) {
    const int extended = sqlite3_extended_errcode(db);
    if (extended == SQLITE_READONLY_ROLLBACK || extended == SQLITE_READONLY_RECOVERY)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), SQLITE_BUSY, extended);
    throwSqliteError(db);
}

// A writer of another program about to commit a table file. SQLite shares one
// lock per file among all connections of a process, so while any reading
// thread of this process holds its shared lock, the next one gets it without
// asking the system, and the writer's PENDING lock, which should stop new
// readers, never does: a busy catalogue would starve the desk. So each read
// first waits while another process holds the PENDING byte (the write lock
// SQLite's file format places at offset 0x40000000), letting the reads under
// way finish and the commit through.
class WriterWatch {
public:
    explicit WriterWatch(const QString& file) {
        static QMutex mutex;
        // One descriptor per file for the process's life: closing any
        // descriptor of a file drops every lock the process holds on it.
        static QHash<QString, int> descriptors;
        const QMutexLocker lock(&mutex);
        if (!descriptors.contains(file))
            descriptors.insert(file, ::open(QFile::encodeName(file).constData(), O_RDONLY));
        m_fd = descriptors.value(file);
    }

    bool writerWaiting() const {
        if (m_fd < 0)
            return false;
        struct flock probe = {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000000; // SQLite's PENDING byte
        probe.l_len = 1;
        return ::fcntl(m_fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
    }

private:
    int m_fd = -1;
};

class LocalReader : public ReadOnlyLibrary::Reader {
public:
    explicit LocalReader(sqlite3* db) : m_db(db) {}
    QList<ReadOnlyLibrary::Row> select(const QString& sql, const QVariantList& values) override {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, utf8(sql).constData(), -1, &raw, nullptr) != SQLITE_OK)
            throwReadError(m_db);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        for (int i = 0; i < values.size(); ++i) {
            const int index =
                sqlite3_bind_parameter_index(raw, QByteArray("$" + QByteArray::number(i + 1)));
            if (index == 0)
                continue;
            const QVariant& value = values.at(i);
            if (value.typeId() == QMetaType::QString) {
                const QByteArray text = utf8(value.toString());
                sqlite3_bind_text(raw, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(raw, index, value.toLongLong());
            }
        }
        QList<ReadOnlyLibrary::Row> rows;
        const int columns = sqlite3_column_count(raw);
        for (;;) {
            const int step = sqlite3_step(raw);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                throwReadError(m_db);
            ReadOnlyLibrary::Row row;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(raw, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(raw, c)));
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                default:
                    row << QVariant(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(raw, c)),
                        sqlite3_column_bytes(raw, c)));
                }
            }
            rows << row;
        }
        return rows;
    }

private:
    sqlite3* m_db;
};

class ServerReader : public ReadOnlyLibrary::Reader {
public:
    explicit ServerReader(Server::Connection& connection) : m_connection(connection) {}
    QList<ReadOnlyLibrary::Row> select(const QString& sql, const QVariantList& values) override {
        std::vector<Server::Value> bound;
        for (const QVariant& value : values)
            bound.push_back({value, value.typeId() == QMetaType::QString ? FieldType::Text
                                                                         : FieldType::Integer});
        const Server::Result result = m_connection.exec(sql, bound);
        QList<ReadOnlyLibrary::Row> rows;
        for (int r = 0; r < result.rows(); ++r) {
            ReadOnlyLibrary::Row row;
            for (int c = 0; c < result.columns(); ++c)
                row << (result.isNull(r, c) ? QVariant() : QVariant(result.text(r, c)));
            rows << row;
        }
        return rows;
    }

private:
    Server::Connection& m_connection;
};

} // namespace

struct ReadOnlyLibrary::Impl {
    QString conninfo; // empty: the local files
    int busyTimeout = 5000;
    sqlite3* db = nullptr;
    std::vector<WriterWatch> writers;
    std::unique_ptr<Server::Connection> server;

    // Waits, at most the busy timeout, while another program is committing.
    void letWritersThrough() const {
        QElapsedTimer clock;
        clock.start();
        for (const WriterWatch& writer : writers)
            while (writer.writerWaiting() && clock.elapsed() < busyTimeout)
                QThread::usleep(500);
    }

    void openLocal(const QString& startFolder);
    Server::Connection& connection();
};

void ReadOnlyLibrary::Impl::openLocal(const QString& startFolder) {
    const QDir data(QDir(startFolder).filePath("dat"));
    // The connection's own main database is in memory: nothing is made on disk.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK)
        throw DatabaseError("out of memory");
    sqlite3_busy_timeout(db, busyTimeout);
    execSql(db, "PRAGMA query_only=1");
    // A search's found rows are kept and ordered in memory: SQLite would
    // otherwise spill them to temporary files once they outgrow its cache.
    execSql(db, "PRAGMA temp_store=MEMORY");
    registerLike(db);
    for (const char* table : CatalogueTables) {
        // Table files are named without regard to case, as the desk names them.
        const QStringList found = data.entryList({QString(table) + ".db"}, QDir::Files);
        if (found.isEmpty())
            throw DatabaseError(QString("Нет таблицы %1 в папке %2")
                                    .arg(table, QDir::toNativeSeparators(data.path())));
        writers.emplace_back(data.absoluteFilePath(found.first()));
        const QString uri =
            QUrl::fromLocalFile(data.absoluteFilePath(found.first())).toString(QUrl::FullyEncoded) +
            "?mode=ro";
        Statement attach(db, "ATTACH DATABASE ?1 AS " + utf8(quoteIdentifier(table)));
        attach.bindText(1, uri);
        attach.step();
        // Pages read straight from the file's mapping, which every connection of the
        // process shares with the system's cache, instead of a copy per connection.
        execSql(db, "PRAGMA " + utf8(quoteIdentifier(table)) + ".mmap_size=1073741824");
    }
}

Server::Connection& ReadOnlyLibrary::Impl::connection() {
    if (!server) {
        server = std::make_unique<Server::Connection>(conninfo);
        server->run("SET default_transaction_read_only = on");
        server->setLockTimeout(busyTimeout);
    }
    return *server;
}

ReadOnlyLibrary::ReadOnlyLibrary(const QString& startFolder, int busyTimeout)
    : d(std::make_unique<Impl>()) {
    d->busyTimeout = busyTimeout;
    if (const std::optional<QString> server = Server::setting(startFolder)) {
        d->conninfo = *server;
        d->connection();
        return;
    }
    try {
        d->openLocal(startFolder);
    } catch (...) {
        sqlite3_close(d->db);
        throw;
    }
}

ReadOnlyLibrary::~ReadOnlyLibrary() {
    if (d->db)
        sqlite3_close(d->db);
}

bool ReadOnlyLibrary::onServer() const {
    return !d->conninfo.isEmpty();
}

void ReadOnlyLibrary::read(const std::function<void(Reader&)>& work) {
    if (!onServer()) {
        d->letWritersThrough();
        execSql(d->db, "BEGIN");
        try {
            LocalReader reader(d->db);
            work(reader);
        } catch (...) {
            sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        execSql(d->db, "COMMIT");
        return;
    }
    try {
        Server::Connection& connection = d->connection();
        connection.run("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        try {
            ServerReader reader(connection);
            work(reader);
        } catch (...) {
            connection.rollback();
            throw;
        }
        connection.commit();
    } catch (const DatabaseError&) {
        // A session the server dropped is made anew for the next read.
        d->server.reset();
        throw;
    }
}
