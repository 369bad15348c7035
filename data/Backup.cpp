/*
 * Packs a library into a single SQLite file and builds a library back from one. Backup gathers the
 * tables inside one transaction, then the user files, in an in-memory schema named snapshot, which
 * writeSchema puts on disk. Restore goes the other way: it checks the snapshot, fills new table
 * files in dat.restoring, writes the user files and swaps the folders last, so that an earlier
 * failure leaves dat as it was. Both directions share copyTable, which works between two schemas
 * of one connection.
 */
#include "data/Backup.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Sqlite.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

const QString filesTable = "ORNA_FILES";
const QStringList userFolders = {"clas", "rep"};

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// A connection of our own, closed with its owner.
class Connection {
public:
    Connection(const QString& file, int flags) {
        if (sqlite3_open_v2(utf8(file), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString message =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : "out of memory";
            // SQLite can hand back a handle even when opening fails, and a constructor that throws
            // gets no destructor call, so the handle is closed here, after its message has been
            // copied.
            sqlite3_close_v2(m_db);
            throw DatabaseError(
                QString("Не удалось открыть файл %1: %2").arg(native(file), message));
        }
        // Waits up to 10 seconds for another program's lock before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

void attach(sqlite3* db, const QString& file, const QString& schema) {
    Statement statement(db, "ATTACH DATABASE ?1 AS " + utf8(quoteIdentifier(schema)));
    statement.bindText(1, file);
    statement.step();
}

// The definitions of a table and its indexes in a schema, the table first.
QStringList definitions(sqlite3* db, const QString& schema, const QString& table) {
    // A null sql marks an index SQLite made itself for a key or UNIQUE constraint; creating the
    // table makes it again. The sort term is 0 for the table and 1 for its indexes, which can only
    // be created after it.
    Statement statement(db, utf8("SELECT sql FROM " + quoteIdentifier(schema) +
                                 ".sqlite_master WHERE sql IS NOT NULL AND tbl_name = ?1"
                                 " COLLATE NOCASE ORDER BY type <> 'table'"));
    statement.bindText(1, table);
    QStringList found;
    while (statement.step())
        found << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
    return found;
}

// A CREATE TABLE or CREATE INDEX text made to create its object in schema.
QString inSchema(const QString& definition, const QString& schema) {
    static const QRegularExpression head(
        R"(^\s*CREATE\s+(UNIQUE\s+)?(TABLE|INDEX)\s+(IF\s+NOT\s+EXISTS\s+)?)",
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(definition);
    if (!match.hasMatch())
        throw DatabaseError("Unexpected table definition: " + definition);
    // The schema goes right before the object's name: with snapshot, CREATE INDEX "DGIVE_DATAG" ON
    // ... becomes CREATE INDEX "snapshot"."DGIVE_DATAG" ON ... The table after ON needs no schema,
    // as SQLite looks for it in the index's own.
    return definition.left(match.capturedEnd()) + quoteIdentifier(schema) + '.' +
           definition.mid(match.capturedEnd());
}

bool hasTable(sqlite3* db, const QString& schema, const QString& table) {
    Statement statement(db, utf8("SELECT 1 FROM " + quoteIdentifier(schema) +
                                 ".sqlite_master WHERE type = 'table' AND name = ?1"));
    statement.bindText(1, table);
    return statement.step();
}

// Copies a table with its indexes, rows and key sequence from one schema of a
// connection to another.
void copyTable(sqlite3* db, const QString& from, const QString& to, const QString& table) {
    const QStringList made = definitions(db, from, table);
    if (made.isEmpty())
        throw DatabaseError(QString("Нет таблицы %1").arg(table));
    for (const QString& definition : made)
        execSql(db, utf8(inSchema(definition, to)));
    const QString name = quoteIdentifier(table);
    // SELECT * fits because the target table was just made from the source's own definition, so
    // the columns stand in the same order.
    execSql(db, utf8("INSERT INTO " + quoteIdentifier(to) + '.' + name + " SELECT * FROM " +
                     quoteIdentifier(from) + '.' + name));
    // SQLite keeps sqlite_sequence only in a schema that has had an AUTOINCREMENT table, which of
    // the library's tables is DKPRZB alone.
    if (!hasTable(db, from, "sqlite_sequence") || !hasTable(db, to, "sqlite_sequence"))
        return;
    // A key given by the table is never given again, also after a restore.
    Statement drop(db, utf8("DELETE FROM " + quoteIdentifier(to) +
                            ".sqlite_sequence WHERE name = ?1 COLLATE NOCASE"));
    drop.bindText(1, table);
    drop.step();
    // The row copy has already recorded the highest key present, hence the delete before this
    // insert. With a source seq of 12 and 9 as the highest key left, the copy would record 9 and
    // give out 10 next; taking over 12 makes the next key 13.
    Statement keep(db, utf8("INSERT INTO " + quoteIdentifier(to) +
                            ".sqlite_sequence SELECT name, seq FROM " + quoteIdentifier(from) +
                            ".sqlite_sequence WHERE name = ?1 COLLATE NOCASE"));
    keep.bindText(1, table);
    keep.step();
}

void copyUserFiles(sqlite3* db, const QString& startFolder, const QString& schema) {
    execSql(db, utf8("CREATE TABLE " + quoteIdentifier(schema) + '.' + filesTable +
                     " (PATH TEXT PRIMARY KEY, DATA BLOB)"));
    Statement insert(
        db, utf8("INSERT INTO " + quoteIdentifier(schema) + '.' + filesTable + " VALUES (?1, ?2)"));
    const QDir start(startFolder);
    for (const QString& folder : userFolders) {
        // A folder that does not exist yields no files and no error. Subfolders and hidden files
        // are included.
        QDirIterator files(start.filePath(folder), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw DatabaseError(QString("Cannot open file %1").arg(native(path)));
            const QByteArray data = file.readAll();
            // SQLite accepts no new bindings on a statement that has been stepped and not reset.
            insert.reset();
            insert.bindText(1, start.relativeFilePath(path));
            // SQLite must take its own copy of the bytes, since data is gone after this pass.
            sqlite3_bind_blob(insert.get(), 2, data.constData(), int(data.size()),
                              SQLITE_TRANSIENT);
            insert.step();
        }
    }
}

// Writes a schema of a connection into a file of its own through SQLite's
// online backup, then puts the file in place whole.
void writeSchema(sqlite3* db, const QString& schema, const QString& file) {
    const QString temporary = file + ".part";
    // A failed or killed run can leave a .part file behind.
    QFile::remove(temporary);
    {
        Connection target(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", db, utf8(schema));
        // A failed init leaves its error on the destination connection, so the message is read
        // from target.
        if (!backup)
            throwSqliteError(target.get());
        const int stepped = sqlite3_backup_step(backup, -1);
        // Finishing comes before the check so that the backup object is released on failure too.
        // The step with -1 copies all pages in one call, so any result but SQLITE_DONE is an
        // error.
        sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE)
            throw DatabaseError(QString("Cannot write file %1: %2")
                                    .arg(native(file), QString::fromUtf8(sqlite3_errstr(stepped))));
    }
    // The block above has closed the file by now. std::rename replaces an existing snapshot in one
    // step, where QFile::rename would refuse; until then the previous snapshot stays intact.
    if (std::rename(QFile::encodeName(temporary), QFile::encodeName(file)) != 0) {
        QFile::remove(temporary);
        throw DatabaseError(QString("Cannot create file %1").arg(native(file)));
    }
}

QStringList columnNames(sqlite3* db, const QString& table) {
    Statement info(db, utf8("PRAGMA table_info(" + quoteIdentifier(table) + ')'));
    QStringList names;
    while (info.step())
        names << QString::fromUtf8(
                     reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)))
                     .toUpper();
    return names;
}

// A file path of the snapshot that stays inside clas or rep of the start folder.
bool safeUserPath(const QString& path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.contains('\\'))
        return false;
    const QStringList parts = path.split('/');
    // The path "clas/a/b.txt" passes. "clas" alone has one part and fails, "dat/DBOOK.db" has the
    // wrong first folder, "clas/../dat/x" contains "..", and "rep//x" or "rep/x/" contains an
    // empty part.
    return parts.size() >= 2 && userFolders.contains(parts.first()) && !parts.contains("..") &&
           !parts.contains(".") && !parts.contains("");
}

// Everything restoreLibrary relies on, checked before anything is written.
void checkSnapshot(sqlite3* db) {
    Statement integrity(db, "PRAGMA integrity_check");
    if (!integrity.step() || QString::fromUtf8(reinterpret_cast<const char*>(
                                 sqlite3_column_text(integrity.get(), 0))) != "ok")
        throw DatabaseError("файл повреждён");
    for (const TableDef& table : libraryTables()) {
        QStringList expected;
        for (const ColumnDef& column : table.columns)
            expected << column.name.toUpper();
        const QStringList found = columnNames(db, table.name);
        if (found.isEmpty())
            throw DatabaseError(QString("нет таблицы %1").arg(table.name));
        // Order counts as well as names, because restoring takes over the snapshot's own table
        // definition and with it the column order.
        if (found != expected)
            throw DatabaseError(QString("столбцы таблицы %1 не те").arg(table.name));
    }
    if (columnNames(db, filesTable) != QStringList{"PATH", "DATA"})
        throw DatabaseError(QString("нет таблицы %1").arg(filesTable));
    Statement paths(db, utf8("SELECT PATH FROM " + filesTable));
    while (paths.step()) {
        const QString path =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(paths.get(), 0)));
        // restoreUserFiles joins these paths to the start folder without looking at them again, so
        // this check has to run first.
        if (!safeUserPath(path))
            throw DatabaseError(QString("недопустимый путь файла %1").arg(path));
    }
}

QString existingTableFile(const QString& folder, const QString& table) {
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(table + ".db", Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    return {};
}

bool holdsBooks(const QString& startFolder) {
    const QString file = existingTableFile(QDir(startFolder).filePath("dat"), "DBOOK");
    if (file.isEmpty())
        return false;
    // Without the create flag, opening cannot make a new file; write access lets SQLite roll back
    // a journal left by a killed program.
    Connection books(file, SQLITE_OPEN_READWRITE);
    if (!hasTable(books.get(), "main", "DBOOK"))
        return false;
    Statement count(books.get(), "SELECT EXISTS (SELECT 1 FROM DBOOK)");
    return count.step() && sqlite3_column_int(count.get(), 0) != 0;
}

void restoreTable(const QString& snapshotFile, const QString& file, const QString& table) {
    Connection target(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Set before BEGIN, as SQLite does not change this setting inside a transaction.
    execSql(target.get(), "PRAGMA synchronous=FULL");
    attach(target.get(), snapshotFile, "snapshot");
    execSql(target.get(), "BEGIN");
    copyTable(target.get(), "snapshot", "main", table);
    execSql(target.get(), "COMMIT");
    // Comes after COMMIT because a schema still held by a transaction cannot be detached. If a
    // step above throws, closing the connection rolls the open transaction back.
    execSql(target.get(), "DETACH DATABASE snapshot");
}

// Overwrites files of the same path and leaves files the snapshot lacks where they are.
void restoreUserFiles(sqlite3* snapshot, const QString& startFolder) {
    Statement files(snapshot, utf8("SELECT PATH, DATA FROM " + filesTable));
    const QDir start(startFolder);
    while (files.step()) {
        const QString path = start.filePath(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(files.get(), 0))));
        const QByteArray data(static_cast<const char*>(sqlite3_column_blob(files.get(), 1)),
                              sqlite3_column_bytes(files.get(), 1));
        // The result is not tested here: if the folder could not be made, opening the file below
        // fails and throws.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and replaces the old one only on commit, so a
        // failed write keeps the old content.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            throw DatabaseError(QString("Cannot create file %1").arg(native(path)));
    }
}

void removeFolder(const QString& folder) {
    QDir dir(folder);
    if (dir.exists() && !dir.removeRecursively())
        throw DatabaseError(QString("Не удалось удалить папку %1").arg(native(folder)));
}

// QDir::rename fails when the target exists, so callers must have cleared that name.
void rename(const QString& from, const QString& to) {
    if (!QDir().rename(from, to))
        throw DatabaseError(
            QString("Не удалось переименовать папку %1 в %2").arg(native(from), native(to)));
}

// Puts the fresh data folder in the place of the current one in one step, so
// that a program killed during the swap leaves one whole library in dat,
// never none (a program started on a folder without dat makes an empty one).
void exchange(const QString& fresh, const QString& current) {
    // RENAME_EXCHANGE needs both folders to exist; restoreLibrary handles a missing dat before it
    // calls this.
    if (renameat2(AT_FDCWD, QFile::encodeName(fresh), AT_FDCWD, QFile::encodeName(current),
                  RENAME_EXCHANGE) != 0)
        throw DatabaseError(
            QString("Не удалось заменить папку %1 папкой %2: %3")
                .arg(native(current), native(fresh), QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

void backupLibrary(const QString& startFolder, const QString& snapshotFile) {
    // Checked first because Database::open creates a missing dat with empty tables, so a mistyped
    // folder would become a new, empty library and be backed up as such.
    if (!QFileInfo(QDir(startFolder).filePath("dat")).isDir())
        throw DatabaseError(
            QString("В папке %1 нет библиотеки (папки dat)").arg(native(startFolder)));
    Database library;
    library.setStartFolder(startFolder);
    library.setTables(libraryTables());
    library.open();
    sqlite3* db = library.handle();
    sqlite3_busy_timeout(db, 10000);
    execSql(db, "ATTACH DATABASE ':memory:' AS snapshot");
    // The write locks of all eight files at once: another program's commit is
    // either wholly before the snapshot or wholly after it.
    execSql(db, "BEGIN IMMEDIATE");
    try {
        // Database attaches each file under its table's name, so that name is both source schema
        // and table. All the copies share one schema, which works because index names start with
        // their table's name.
        for (const TableDef& table : libraryTables())
            copyTable(db, table.name, "snapshot", table.name);
        execSql(db, "COMMIT");
    } catch (...) {
        // Also reached when COMMIT fails. The result of the rollback is ignored so that the caller
        // gets the first error.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // The commit has released the table locks, which never covered clas and rep. It must also
    // precede writeSchema, since SQLite's backup refuses a source its own connection is still
    // writing to.
    copyUserFiles(db, startFolder, "snapshot");
    writeSchema(db, "snapshot", snapshotFile);
    execSql(db, "DETACH DATABASE snapshot");
}

void restoreLibrary(const QString& snapshotFile, const QString& startFolder, bool force) {
    if (!QFileInfo(snapshotFile).isFile())
        throw DatabaseError(QString("Файл %1 не найден").arg(native(snapshotFile)));
    Connection snapshot(snapshotFile, SQLITE_OPEN_READONLY);
    try {
        checkSnapshot(snapshot.get());
    } catch (const DatabaseError& error) {
        throw DatabaseError(QString("Файл %1 не является копией библиотеки: %2")
                                .arg(native(snapshotFile), error.message()));
    }
    if (!force && holdsBooks(startFolder))
        throw DatabaseError(
            QString("В папке %1 уже есть книги; чтобы заменить их, добавьте --force")
                .arg(native(startFolder)));

    const QDir start(startFolder);
    const QString fresh = start.filePath("dat.restoring");
    // Leftovers of an interrupted restore would otherwise clash with the tables created below.
    removeFolder(fresh);
    if (!QDir().mkpath(fresh))
        throw DatabaseError("Cannot create directory " + native(fresh));
    // The new files have user_version 0, so the next Database::open runs storeEmptyTextAsNull over
    // them once.
    for (const TableDef& table : libraryTables())
        restoreTable(snapshotFile, QDir(fresh).filePath(table.name + ".db"), table.name);
    restoreUserFiles(snapshot.get(), startFolder);

    const QString current = start.filePath("dat");
    if (!QFileInfo::exists(current)) {
        rename(fresh, current);
        return;
    }
    const QString kept = start.filePath("dat.before-restore");
    // Only one replaced library is kept: the one from the restore before goes now. Doing this
    // ahead of the swap means that a failed removal leaves dat untouched.
    removeFolder(kept);
    exchange(fresh, current);
    rename(fresh, kept); // fresh now names the replaced library
}
