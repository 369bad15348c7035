// dBase and FoxPro tables with their memo files: every record and value read,
// or an error naming the file; no file left open either way.
#include "data/DatabaseError.h"
#include "data/ResultSet.h"
#include "data/foreign/ForeignTable.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int descriptors = openDescriptors();
    const TableAndMemo files = splitTableAndMemo(data, size);
    // The memo file's kind follows the table's version byte; both names are written.
    const QString table = writeTableAndMemo(files, "T", "DBF", "DBT");
    writeTableAndMemo(files, "T", "DBF", "FPT");
    try {
        Dataset::Result result;
        ForeignTable::read(table, QString(), result);
    } catch (const DatabaseError& error) {
        check(error.message().contains("T.DBF") || error.message().contains("T.DBT") ||
                  error.message().contains("T.FPT"),
              "an error names the file");
    }
    check(openDescriptors() == descriptors, "no file stays open");
    return 0;
}
