#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// A table for a spreadsheet set to Russian: UTF-8 with a byte-order mark,
// fields separated by semicolons, CR LF after every row; a field holding a
// semicolon, a quote or a line break is quoted, its quotes doubled (RFC
// 4180). Whole numbers are written as numbers, dates as dd.mm.yyyy, anything
// else as its text.
QByteArray csvBytes(const QList<QVariantList>& rows);

// Writes the table to the file as a whole: into a temporary file beside it,
// put in place only when everything was written, so a failure leaves an
// earlier file as it was. Throws FileError naming the file.
void writeCsvFile(const QString& path, const QList<QVariantList>& rows);
