#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

class TreeView;

// A classification file: one line per heading in pre-order, each line the
// heading's depth in TABs, its name and CR LF, in code page 1251; an empty
// tree is an empty file.
struct Heading {
    int depth = 0;
    QString name;
    bool operator==(const Heading&) const = default;
};
using Headings = QList<Heading>; // in pre-order: item k has position number k

// A name typed or pasted for a heading as the heading keeps it: each run of
// control characters (line breaks, TABs, ...) one blank, no blanks at either
// end. A line break would end the heading's line in the file, and a leading
// TAB or blank would read back as a deeper level.
QString headingName(const QString& typed);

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

// The tree's nodes as headings, and a tree made of headings (replacing every
// node; all branches collapsed).
Headings headingsOf(const TreeView& tree);
void fillTree(TreeView& tree, const Headings& headings);
