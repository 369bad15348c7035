/*
 * Turns a table of variants into CSV bytes and puts them in a file in one step: each value becomes
 * text first, then is quoted if it needs it, and the finished bytes replace the target whole.
 */
#include "output/CsvFile.h"
#include "text/TextFile.h"
#include <QDate>

namespace {

QString fieldText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString("dd.MM.yyyy");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

// Text without special characters passes through bare; otherwise a"b becomes "a""b".
QString quoted(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

} // namespace

// With no rows the result is the byte-order mark alone.
QByteArray csvBytes(const QList<QVariantList>& rows) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QVariantList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                line += u';';
            line += quoted(fieldText(row[i]));
        }
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

void writeCsvFile(const QString& path, const QList<QVariantList>& rows) {
    const FileReplacement replaced = replaceFileWhole(path, csvBytes(rows));
    if (replaced.failure == FileReplacement::Opening)
        throw FileError(QString("Cannot open file \"%1\". %2").arg(path, replaced.reason));
    // Opening was handled above, so this covers a failure at any later stage.
    if (!replaced)
        throw FileError(QString("Cannot write file \"%1\". %2").arg(path, replaced.reason));
}
