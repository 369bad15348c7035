/*
 * Reads and writes the list of catalogue servers as tab-separated text and tells SRU addresses
 * from Z39.50 ones by their prefix. Loading checks each server line against the formats offered
 * here, so a format has to be in that list before a file using it can be read. Saving writes the
 * fields in the order loading expects.
 */
#include "zclient/CatalogueServers.h"
#include "data/foreign/MarcFile.h"
#include "text/LineFile.h"
#include <QDir>
#include <QFileInfo>

bool CatalogueServer::sru() const {
    return address.startsWith("http://", Qt::CaseInsensitive) ||
           address.startsWith("https://", Qt::CaseInsensitive);
}

namespace CatalogueServers {

QString fileIn(const QString& startFolder) {
    return QDir(startFolder).filePath("catalogues.conf");
}

QList<CatalogueServer> load(const QString& file) {
    QList<CatalogueServer> servers;
    if (!QFileInfo::exists(file))
        return servers;
    LineReader reader(file);
    // Blank and comment lines are counted too, so the number in the error is the line's place in
    // the file.
    for (int number = 1; !reader.eof(); ++number) {
        const QString line = reader.readLine();
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QStringList values = line.split('\t');
        // Splitting keeps empty fields, so a server without a character set still needs its third
        // tab. The format must match exactly, case included.
        if (values.size() != 4 || values[0].trimmed().isEmpty() || values[1].trimmed().isEmpty() ||
            !formats().contains(values[2]))
            throw FileError(QString("Неверная строка %1 в файле %2")
                                .arg(number)
                                .arg(QDir::toNativeSeparators(file)));
        servers.push_back({values[0], values[1], values[2], values[3]});
    }
    return servers;
}

void save(const QString& file, const QList<CatalogueServer>& servers) {
    LineWriter writer(file, LineWriter::Mode::ReplaceWhole, LineWriter::Messages::NamingTheFile);
    writer.writeLine("# Серверы каталогов: название, адрес, формат, кодировка (через табуляцию)");
    for (const CatalogueServer& server : servers)
        writer.writeLine(
            QStringList({server.name, server.address, server.format, server.characterSet})
                .join('\t'));
    writer.close();
}

QStringList formats() {
    return {"MARC21", "UNIMARC", "RUSMARC"};
}

// The empty entry comes first and stands for the set each record names.
QStringList characterSets() {
    return QStringList("") + MarcFile::characterSets();
}

} // namespace CatalogueServers
