#include "data/Backup.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/FolderSwap.h"
#include "data/Sqlite.h"
#include "text/TextFile.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cstdio>
#include <cstring>

namespace {

const QString filesTable = "ORNA_FILES";
const int SqliteLengthLimit = 1000000000; // SQLite's own default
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
        QDirIterator files(start.filePath(folder), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw DatabaseError(QString("Cannot open file %1").arg(native(path)));
            const QByteArray data = file.readAll();
            insert.reset();
            insert.bindText(1, start.relativeFilePath(path));
            if (sqlite3_bind_blob64(insert.get(), 2, data.constData(), sqlite3_uint64(data.size()),
                                    SQLITE_TRANSIENT) != SQLITE_OK)
                throwSqliteError(db); // never a file stored empty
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

QString textAt(sqlite3_stmt* statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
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

int countOf(sqlite3* db, const QString& sql) {
    Statement statement(db, utf8(sql));
    return statement.step() ? sqlite3_column_int(statement.get(), 0) : 0;
}

// The columns of an ordinary table of the snapshot, upper case, in order;
// anything else of that name (none, a virtual table, generated or hidden
// columns) is refused. Views and triggers are refused before.
QStringList ordinaryColumns(sqlite3* db, const QString& table) {
    Statement found(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1"
                        " COLLATE NOCASE");
    found.bindText(1, table);
    if (!found.step())
        throw DatabaseError(QString("нет таблицы %1").arg(table));
    if (textAt(found.get(), 0).trimmed().startsWith("CREATE VIRTUAL", Qt::CaseInsensitive))
        throw DatabaseError(QString("таблица %1 виртуальная").arg(table));
    Statement info(db, utf8("PRAGMA table_xinfo(" + quoteIdentifier(table) + ')'));
    QStringList names;
    while (info.step()) {
        if (sqlite3_column_int(info.get(), 6) != 0)
            throw DatabaseError(QString("столбец %1 таблицы %2 вычисляется или скрыт")
                                    .arg(textAt(info.get(), 1), table));
        names << textAt(info.get(), 1).toUpper();
    }
    return names;
}

void checkColumns(sqlite3* db, const QString& table, const QStringList& expected) {
    if (ordinaryColumns(db, table) != expected)
        throw DatabaseError(QString("столбцы таблицы %1 не те").arg(table));
}

// Keys are whole numbers, each once: the program's key column takes no other.
void checkKey(sqlite3* db, const TableDef& table) {
    for (const ColumnDef& column : table.columns) {
        if (!column.primaryKey)
            continue;
        const QString key = quoteIdentifier(column.name);
        const QString from = " FROM " + quoteIdentifier(table.name);
        if (countOf(db, "SELECT count(*)" + from + " WHERE typeof(" + key + ") <> 'integer'") != 0)
            throw DatabaseError(
                QString("в таблице %1 есть ключ %2, не целое число").arg(table.name, column.name));
        if (countOf(db, "SELECT count(*) - count(DISTINCT " + key + ')' + from) != 0)
            throw DatabaseError(
                QString("в таблице %1 ключ %2 повторяется").arg(table.name, column.name));
    }
}

// The files of ORNA_FILES: texts naming places inside clas or rep, none
// both a file and the folder of another.
void checkUserFiles(sqlite3* db) {
    checkColumns(db, filesTable, {"PATH", "DATA"});
    Statement paths(db, utf8("SELECT PATH, typeof(PATH) FROM " + filesTable));
    QSet<QString> files;
    QSet<QString> folders;
    while (paths.step()) {
        const QString path = textAt(paths.get(), 0);
        if (textAt(paths.get(), 1) != "text" || !safeUserPath(path))
            throw DatabaseError(QString("недопустимый путь файла %1").arg(path));
        if (files.contains(path))
            throw DatabaseError(QString("файл %1 записан дважды").arg(path));
        files.insert(path);
        for (qsizetype slash = path.indexOf('/'); slash >= 0; slash = path.indexOf('/', slash + 1))
            folders.insert(path.left(slash));
    }
    for (const QString& path : std::as_const(files))
        if (folders.contains(path))
            throw DatabaseError(QString("путь %1 назван и файлом, и папкой").arg(path));
}

// Everything restoreLibrary reads, checked before anything is written.
void checkSnapshot(sqlite3* db) {
    Statement integrity(db, "PRAGMA integrity_check");
    if (!integrity.step() || textAt(integrity.get(), 0) != "ok")
        throw DatabaseError("файл повреждён");
    Statement others(db, "SELECT type, name FROM sqlite_master WHERE type IN ('view', 'trigger')");
    if (others.step())
        throw DatabaseError(
            QString("в файле есть %1 %2")
                .arg(textAt(others.get(), 0) == "view" ? "представление" : "триггер",
                     textAt(others.get(), 1)));
    for (const TableDef& table : libraryTables()) {
        QStringList expected;
        for (const ColumnDef& column : table.columns)
            expected << column.name.toUpper();
        checkColumns(db, table.name, expected);
        checkKey(db, table);
    }
    if (hasTable(db, "main", "sqlite_sequence")) {
        checkColumns(db, "sqlite_sequence", {"NAME", "SEQ"});
        if (countOf(db, "SELECT count(*) FROM sqlite_sequence WHERE typeof(seq) <> 'integer'") != 0)
            throw DatabaseError("в таблице sqlite_sequence не числа");
    }
    checkUserFiles(db);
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

// The snapshot as SQLite opens a file only to read it (no journal of its
// own is ever rolled back into it).
QString readOnlyUri(const QString& file) {
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           "?mode=ro";
}

// A key given by the table is never given again, also after a restore: the
// sequence goes on from the larger of the snapshot's and the rows' own.
void keepKeySequence(sqlite3* db, const QString& table) {
    if (!hasTable(db, "snapshot", "sqlite_sequence") || !hasTable(db, "main", "sqlite_sequence"))
        return;
    Statement kept(db, "SELECT max(seq) FROM snapshot.sqlite_sequence WHERE name = ?1"
                       " COLLATE NOCASE");
    kept.bindText(1, table);
    if (!kept.step() || sqlite3_column_type(kept.get(), 0) == SQLITE_NULL)
        return;
    const qint64 seq = sqlite3_column_int64(kept.get(), 0);
    Statement update(db, "UPDATE main.sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
    update.bindText(1, table);
    update.bindInt(2, seq);
    update.step();
    if (sqlite3_changes(db) != 0)
        return;
    Statement insert(db, "INSERT INTO main.sqlite_sequence VALUES (?1, ?2)");
    insert.bindText(1, table);
    insert.bindInt(2, seq);
    insert.step();
}

// The table made from the program's own definition, the snapshot's rows
// copied into it column by column.
void restoreTable(const QString& snapshotFile, const QString& file, const TableDef& table) {
    Connection target(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
    execSql(target.get(), "PRAGMA synchronous=FULL");
    attach(target.get(), readOnlyUri(snapshotFile), "snapshot");
    const QString name = quoteIdentifier(table.name);
    QStringList columns;
    for (const ColumnDef& column : table.columns)
        columns << quoteIdentifier(column.name);
    execSql(target.get(), "BEGIN");
    execSql(target.get(), utf8("CREATE TABLE main." + name + ' ' + tableColumns(table)));
    for (const QString& index : indexStatements(table, "main"))
        execSql(target.get(), utf8(index));
    execSql(target.get(), utf8("INSERT INTO main." + name + " (" + columns.join(", ") +
                               ") SELECT " + columns.join(", ") + " FROM snapshot." + name));
    keepKeySequence(target.get(), table.name);
    execSql(target.get(), "COMMIT");
    execSql(target.get(), "DETACH DATABASE snapshot");
}

void removeFolder(const QString& folder) {
    QDir dir(folder);
    if (dir.exists() && !dir.removeRecursively())
        throw DatabaseError(QString("Не удалось удалить папку %1").arg(native(folder)));
}

void makeFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw DatabaseError(QString("Не удалось создать папку %1").arg(native(folder)));
}

void writeWholeFile(const QString& path, const QByteArray& data, const QString& shownPath) {
    makeFolder(QFileInfo(path).absolutePath());
    if (!replaceFileWhole(path, data))
        throw DatabaseError(QString("Не удалось создать файл %1").arg(native(shownPath)));
}

// A copy of a folder with everything in it, empty folders too.
void copyFolder(const QString& from, const QString& to) {
    makeFolder(to);
    if (!QFileInfo(from).isDir())
        return;
    const QDir source(from);
    QDirIterator entries(from,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        if (entries.fileInfo().isDir() && !entries.fileInfo().isSymLink())
            makeFolder(target);
        else if (!QFile::copy(path, target))
            throw DatabaseError(QString("Не удалось скопировать файл %1").arg(native(path)));
    }
}

// The folder clas or rep as the restore leaves it, built in staging: its
// present files with the snapshot's files of that folder over them.
void buildUserFolder(sqlite3* snapshot, const QDir& start, const QString& folder,
                     const QString& staging) {
    copyFolder(start.filePath(folder), staging);
    Statement files(snapshot, utf8("SELECT PATH, DATA FROM " + filesTable +
                                   " WHERE substr(PATH, 1, ?2) = ?1 ORDER BY PATH"));
    files.bindText(1, folder + '/');
    files.bindInt(2, folder.size() + 1);
    while (files.step()) {
        const QString path = textAt(files.get(), 0);
        const QByteArray data(static_cast<const char*>(sqlite3_column_blob(files.get(), 1)),
                              sqlite3_column_bytes(files.get(), 1));
        writeWholeFile(QDir(staging).filePath(path.mid(folder.size() + 1)), data,
                       start.filePath(path));
    }
}

bool holdsFilesOf(sqlite3* snapshot, const QString& folder) {
    Statement files(snapshot,
                    utf8("SELECT 1 FROM " + filesTable + " WHERE substr(PATH, 1, ?2) = ?1"));
    files.bindText(1, folder + '/');
    files.bindInt(2, folder.size() + 1);
    return files.step();
}

// QDir::rename fails when the target exists, so callers must have cleared that name.
void rename(const QString& from, const QString& to) {
    if (!QDir().rename(from, to))
        throw DatabaseError(
            QString("Не удалось переименовать папку %1 в %2").arg(native(from), native(to)));
}

// The folders a restore builds beside the ones they replace, removed when it
// ends however it ends; a staging folder swapped in then names the replaced one.
class Staging {
public:
    Staging() = default;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging() {
        for (const QString& folder : std::as_const(m_folders))
            QDir(folder).removeRecursively();
    }

    // A fresh empty folder, whatever a killed restore left there.
    QString add(const QString& folder) {
        m_folders << folder;
        removeFolder(folder);
        makeFolder(folder);
        return folder;
    }
    void keep(const QString& folder) { m_folders.removeAll(folder); }

private:
    QStringList m_folders;
};

} // namespace

void backupLibrary(const QString& startFolder, const QString& snapshotFile) {
    FolderSwap::undoInterrupted(startFolder);
    if (!QFileInfo(QDir(startFolder).filePath("dat")).isDir())
        throw DatabaseError(
            QString("В папке %1 нет библиотеки (папки dat)").arg(native(startFolder)));
    Database library;
    library.setStartFolder(startFolder);
    library.setTables(libraryTables());
    library.open();
    sqlite3* db = library.handle();
    sqlite3_busy_timeout(db, 10000);
    // The snapshot holds whole files of any size; this connection reads no
    // foreign file, so SQLite's own limit replaces the cap for those.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, SqliteLengthLimit);
    execSql(db, "ATTACH DATABASE ':memory:' AS snapshot");
    // The write locks of all eight files at once: another program's commit is
    // either wholly before the snapshot or wholly after it.
    execSql(db, "BEGIN IMMEDIATE");
    try {
        for (const TableDef& table : libraryTables())
            copyTable(db, table.name, "snapshot", table.name);
        execSql(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    copyUserFiles(db, startFolder, "snapshot");
    writeSchema(db, "snapshot", snapshotFile);
    execSql(db, "DETACH DATABASE snapshot");
}

void restoreLibrary(const QString& snapshotFile, const QString& startFolder, bool force) {
    if (!QFileInfo(snapshotFile).isFile())
        throw DatabaseError(QString("Файл %1 не найден").arg(native(snapshotFile)));
    // A restore killed while swapping is undone first: its staging folders
    // may hold the library.
    FolderSwap::undoInterrupted(startFolder);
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

    // Everything is built beside the start folder's own folders, then swapped
    // in at once; a failure before leaves the start folder as it was.
    const QDir start(startFolder);
    Staging staging;
    const QString fresh = staging.add(start.filePath("dat.restoring"));
    for (const TableDef& table : libraryTables())
        restoreTable(snapshotFile, QDir(fresh).filePath(table.name + ".db"), table);
    const QString current = start.filePath("dat");
    QList<FolderSwap::Swap> swaps{{"dat.restoring", "dat"}};
    for (const QString& folder : userFolders) {
        if (!holdsFilesOf(snapshot.get(), folder))
            continue;
        const QString built = staging.add(start.filePath(folder + ".restoring"));
        buildUserFolder(snapshot.get(), start, folder, built);
        swaps.append({folder + ".restoring", folder});
    }

    const bool replacing = QFileInfo::exists(current);
    FolderSwap::swapIn(startFolder, swaps);
    if (replacing) {
        staging.keep(fresh); // fresh now names the replaced library
        const QString kept = start.filePath("dat.before-restore");
        removeFolder(kept);
        rename(fresh, kept);
    }
}
