// Table files of our own format (SQLite) from outside, opened as the import
// window opens them (attached) and as on a server (read whole): every row
// and value read, or an error; no value above the cap.
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/ResultSet.h"
#include "data/Sqlite.h"
#include "data/foreign/ForeignTable.h"
#include "fuzz/FuzzSupport.h"
#include <QDir>
#include <QFile>

namespace {

Database& database() {
    static Database* made = [] {
        auto* db = new Database;
        db->setDatabaseName("FUZZ");
        db->setStartFolder(scratchPath("library"));
        db->open();
        return db;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Database& db = database();
    const QString file = scratchPath("T.db");
    for (const char* journal : {"-journal", "-wal", "-shm"})
        QFile::remove(file + journal);
    writeFile(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        Table table;
        table.setDatabaseName("FUZZ");
        table.setTableName(file);
        table.open();
        for (int r = 0; r < table.recordCount(); ++r)
            for (int c = 0; c < table.fieldCount(); ++c) {
                const QVariant value = table.valueAt(r, c);
                check(value.toByteArray().size() <= ForeignValueLimit, "no value above the cap");
            }
    } catch (const DatabaseError&) {
    }
    try {
        Dataset::Result result;
        ForeignTable::readOwnFormat(file, QString(), result);
    } catch (const DatabaseError&) {
    }
    check(!db.inScope(), "no transaction stays open");
    return 0;
}
