#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// A classification file: one line per heading in pre-order, each line the
// heading's depth in TABs, its name and CR LF, in code page 1251; an empty
// tree is an empty file.
struct Heading {
    int depth = 0;
    QString name;
    bool operator==(const Heading&) const = default;
};
using Headings = QList<Heading>; // in pre-order: item k has position number k

// The headings of a file's bytes. Lines end at CR LF, a lone CR or a lone LF;
// a NUL ends the text. Each leading TAB or blank is one level. The first line
// is a root heading whatever its level; a later line may go at most one level
// below the heading before it, else FileError
// "Invalid level (L) for item "name"".
Headings parseClassification(const QByteArray& bytes);
QByteArray classificationBytes(const Headings& headings);

// FileError "Cannot open file <path>" when the file cannot be read.
Headings readClassification(const QString& path);
// Replaces the file atomically (a temporary file in the same folder renamed
// over it), so a failed write leaves the old file whole; FileError
// "Cannot create file <path>".
void writeClassification(const QString& path, const Headings& headings);
