#include "classification/ClassificationFile.h"
#include "text/TextFile.h"
#include "toolkit/TreeView.h"
#include <QFile>
#include <QSaveFile>

namespace {

// The lines of the text before its first NUL; a line end at the very end
// starts no further line.
QList<QByteArrayView> splitLines(QByteArrayView text) {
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

bool isControl(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

} // namespace

QString headingName(const QString& typed) {
    QString name;
    name.reserve(typed.size());
    bool inRun = false;
    for (const QChar c : typed) {
        if (isControl(c)) {
            if (!inRun)
                name += u' ';
            inRun = true;
            continue;
        }
        inRun = false;
        name += c;
    }
    qsizetype first = 0;
    while (first < name.size() && name[first] == u' ')
        ++first;
    qsizetype end = name.size();
    while (end > first && name[end - 1] == u' ')
        --end;
    return name.sliced(first, end - first);
}

Headings parseClassification(const QByteArray& bytes) {
    Headings headings;
    for (QByteArrayView line : splitLines(bytes)) {
        const qsizetype level = leadingBlanks(line);
        const QString name = decode1251(line.sliced(level).toByteArray());
        if (headings.isEmpty()) {
            headings.append({0, name});
            continue;
        }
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
    if (file.error() != QFileDevice::NoError)
        throw FileError("Cannot open file " + path);
    return parseClassification(bytes);
}

void writeClassification(const QString& path, const Headings& headings) {
    QSaveFile file(path);
    const QByteArray bytes = classificationBytes(headings);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileError("Cannot create file " + path);
}

Headings headingsOf(const TreeView& tree) {
    Headings headings;
    // Pre-order without recursion: a deep tree must not exhaust the stack.
    QList<QTreeWidgetItem*> pending;
    for (int i = tree.topLevelItemCount() - 1; i >= 0; --i)
        pending.append(tree.topLevelItem(i));
    QList<int> depths(pending.size(), 0);
    while (!pending.isEmpty()) {
        const QTreeWidgetItem* node = pending.takeLast();
        const int depth = depths.takeLast();
        headings.append({depth, node->text(0)});
        for (int i = node->childCount() - 1; i >= 0; --i) {
            pending.append(node->child(i));
            depths.append(depth + 1);
        }
    }
    return headings;
}

void fillTree(TreeView& tree, const Headings& headings) {
    tree.clearNodes();
    QList<QTreeWidgetItem*> roots;
    QList<QTreeWidgetItem*> path; // path[k]: the latest node at depth k
    for (const Heading& heading : headings) {
        QTreeWidgetItem* node = TreeView::newNode(heading.name);
        path.resize(heading.depth);
        if (heading.depth == 0)
            roots.append(node);
        else
            path.last()->addChild(node);
        path.append(node);
    }
    tree.addTopLevelItems(roots);
}
