// Paradox tables with their memo files: every record and value read, or an
// error naming the file; no file left open either way (pxlib released on
// every path); no 4-byte number read as -2147483648, which the format cannot
// hold (its bytes are those of a blank field).
#include "data/DatabaseError.h"
#include "data/ResultSet.h"
#include "data/foreign/ForeignTable.h"
#include "data/foreign/ParadoxFile.h"
#include "fuzz/FuzzSupport.h"
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int descriptors = openDescriptors();
    const QString table = writeTableAndMemo(splitTableAndMemo(data, size), "T", "DB", "MB");
    try {
        ParadoxFile file(table);
        std::vector<RawValue> values;
        for (int r = 0; r < file.recordCount(); ++r) {
            file.read(r, values);
            for (size_t c = 0; c < values.size(); ++c)
                if (values[c].kind == RawValue::Integer &&
                    file.columns()[c].type == FieldType::Integer)
                    check(values[c].integer != std::numeric_limits<qint32>::min(),
                          "a blank number reads as blank");
        }
        Dataset::Result result;
        ForeignTable::read(table, QString(), result);
    } catch (const DatabaseError& error) {
        check(error.message().contains("T.DB") || error.message().contains("T.MB"),
              "an error names the file");
    }
    check(openDescriptors() == descriptors, "no file stays open");
    return 0;
}
