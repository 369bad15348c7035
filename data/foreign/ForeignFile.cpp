/*
 * Gives the readers of foreign tables their common error, the loading of whole files and the
 * search for companion files.
 */
#include "data/foreign/ForeignFile.h"
#include "data/DatabaseError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

void throwDamaged(const QString& file, const QString& what) {
    throw DatabaseError("Cannot read table " + QDir::toNativeSeparators(file) + ": " + what);
}

QByteArray readWholeFile(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw DatabaseError("Cannot open file " + QDir::toNativeSeparators(file) + ": " +
                            in.errorString());
    return in.readAll();
}

QString findBeside(const QString& file, const QString& suffix) {
    const QFileInfo info(file);
    const QString wanted = info.completeBaseName() + '.' + suffix;
    const QDir dir = info.absoluteDir();
    // Listing the folder finds TABLE.DBT for table.dbf on case-sensitive file systems too; the
    // first matching entry wins.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}
