#pragma once
#include <QList>
#include <QString>

// A catalogue server as the librarian lists it: its name, its address
// ("host:port/database" for Z39.50, "http://host:port/path" for SRU), the
// format of its records (MARC21, UNIMARC or RUSMARC) and their character set
// ("" for what each record names).
struct CatalogueServer {
    QString name;
    QString address;
    QString format = "MARC21";
    QString characterSet;

    bool sru() const;
    bool operator==(const CatalogueServer&) const = default;
};

// The list of servers in the file catalogues.conf of the start folder: one
// server a line, its four values separated by tabs, code page 1251, CR LF.
// Lines starting with "#" are comments. The file is replaced whole on saving,
// so a failed save leaves the old list.
namespace CatalogueServers {

QString fileIn(const QString& startFolder);
// The servers of the file; none when there is no file yet. A line that is
// no server raises FileError naming the file and the line.
QList<CatalogueServer> load(const QString& file);
void save(const QString& file, const QList<CatalogueServer>& servers);

// The formats and character sets a server may be given.
QStringList formats();
QStringList characterSets();

} // namespace CatalogueServers
