// The catalogue server list: an error naming the file and the line, or a
// list that, written back, reads again the same.
#include "fuzz/FuzzSupport.h"
#include "text/TextFile.h"
#include "zclient/CatalogueServers.h"
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = scratchPath("catalogues.conf");
    writeFile(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QList<CatalogueServer> servers;
    try {
        servers = CatalogueServers::load(file);
    } catch (const FileError& error) {
        static const QRegularExpression line("строка [1-9][0-9]* ");
        const QString message = QString::fromUtf8(error.what());
        check(message.contains("catalogues.conf") && message.contains(line),
              "an error names the file and the line");
        return 0;
    }
    const QString again = scratchPath("again.conf");
    CatalogueServers::save(again, servers);
    check(CatalogueServers::load(again) == servers, "the list written back reads the same");
    return 0;
}
