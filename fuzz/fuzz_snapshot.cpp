// Backup snapshots restored over a small library: a refused snapshot leaves
// the start folder as it was and no staging folder; a restored one leaves a
// library the program opens and reads whole.
#include "data/Backup.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Sqlite.h"
#include "fuzz/FuzzSupport.h"
#include <QDir>
#include <QFile>

namespace {

// A library of empty tables with a classification and a layout file.
void makeLibrary(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + "/clas");
    QDir().mkpath(folder + "/rep");
    writeFile(folder + "/clas/udc.lbr", "A\r\n\tB\r\n");
    writeFile(folder + "/rep/books.rpt", "x\r\nn\r\nn\r\nT\r\n");
    Database library;
    library.setStartFolder(folder);
    library.setTables(libraryTables());
    library.open();
}

void readWhole(const QString& folder) {
    Database library;
    library.setStartFolder(folder);
    library.setTables(libraryTables());
    library.open();
    for (const TableDef& table : libraryTables()) {
        Statement rows(library.handle(), ("SELECT rowid, * FROM " + table.name).toUtf8());
        while (rows.step()) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString start = scratchPath("start");
    static bool made = false;
    if (!made) {
        makeLibrary(start);
        made = true;
    }
    const QString snapshot = scratchPath("snapshot.orna");
    QFile::remove(snapshot + "-journal");
    writeFile(snapshot, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::vector<std::string> before = folderState(start);
    try {
        restoreLibrary(snapshot, start, true);
    } catch (const DatabaseError&) {
        check(folderState(start) == before, "a refused restore changes nothing");
        return 0;
    }
    for (const char* staging : {"dat.restoring", "clas.restoring", "rep.restoring"})
        check(!QFileInfo::exists(start + '/' + staging), "no staging folder is left");
    try {
        readWhole(start);
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        check(false, "a restored library opens and reads whole");
    }
    makeLibrary(start);
    return 0;
}
