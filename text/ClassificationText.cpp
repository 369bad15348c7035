/*
 * Converts between the bytes of a classification file and a flat list of headings. Reading goes
 * from splitLines() through leadingBlanks() to the depth check; writing builds all the bytes first
 * and then replaces the file. The tree exists only as order and depth.
 */
#include "text/ClassificationText.h"
#include "text/TextFile.h"
#include <QFile>

namespace {

// The lines of the text before its first NUL; a line end at the very end
// starts no further line.
QList<QByteArrayView> splitLines(QByteArrayView text) {
    // The returned views point into the caller's bytes, which must outlive them.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\r' && c != '\n')
            continue;
        lines << text.sliced(start, at - start);
        // Takes CR LF as one end; otherwise "a\r\nb" would give an empty line between a and b.
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    if (start < text.size())
        lines << text.sliced(start);
    return lines;
}

qsizetype leadingBlanks(QByteArrayView line) {
    qsizetype count = 0;
    while (count < line.size() && (line[count] == '\t' || line[count] == ' '))
        ++count;
    return count;
}

} // namespace

Headings parseClassification(const QByteArray& bytes) {
    Headings headings;
    for (QByteArrayView line : splitLines(bytes)) {
        const qsizetype level = leadingBlanks(line);
        const QString name = decode1251(line.sliced(level).toByteArray());
        if (headings.isEmpty()) {
            headings.append({0, name});
            continue;
        }
        // After a heading of depth 1, levels 0 to 2 are accepted and 3 throws.
        if (level > headings.last().depth + 1)
            throw FileError(QString("Invalid level (%1) for item \"%2\"").arg(level).arg(name));
        headings.append({int(level), name});
    }
    return headings;
}

QByteArray classificationBytes(const Headings& headings) {
    QByteArray bytes;
    for (const Heading& heading : headings)
        bytes += QByteArray(heading.depth, '\t') + encode1251(heading.name) + "\r\n";
    return bytes;
}

Headings readClassification(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError("Cannot open file " + path);
    const QByteArray bytes = file.readAll();
    // readAll() reports no failure itself, so a partly read file is caught only here.
    if (file.error() != QFileDevice::NoError)
        throw FileError("Cannot open file " + path);
    return parseClassification(bytes);
}

void writeClassification(const QString& path, const Headings& headings) {
    if (!replaceFileWhole(path, classificationBytes(headings)))
        throw FileError("Cannot create file " + path);
}
