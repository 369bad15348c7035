// Statement texts: the adapter names every parameter SQLite binds, so an
// unset one is always the error "No value for parameter".
#include "data/StatementAdapter.h"
#include "fuzz/FuzzSupport.h"
#include <sqlite3.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList names = StatementAdapter::parameterNames(text, "/nonexistent/dat");
    // Built on the first input and shared by later ones; texts are prepared but not stepped, so a
    // text that names a table not in this empty database is refused below.
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        sqlite3_open(":memory:", &opened);
        return opened;
    }();
    const QByteArray sql = text.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) !=
            SQLITE_OK ||
        !statement)
        return 0;
    for (int k = 1; k <= sqlite3_bind_parameter_count(statement); ++k) {
        const char* name = sqlite3_bind_parameter_name(statement, k);
        // A bare "?" has no name, and "?3", "@a" and "$a" keep their first character here, so only
        // the colon form is compared.
        if (!name || name[0] != ':')
            continue;
        bool named = false;
        // The colon is dropped and case ignored: ":Name" matches a known "name".
        for (const QString& known : names)
            named = named || known.compare(QString::fromUtf8(name + 1), Qt::CaseInsensitive) == 0;
        check(named, "every parameter SQLite binds is named");
    }
    sqlite3_finalize(statement);
    return 0;
}
