/*
 * Turns a classification tree into a flat list of depths and names, and builds a tree back from
 * such a list. The list is in pre-order, so a heading's index in it is the position at which TKLAS
 * inserts and removes. Names are cleaned separately, by headingName.
 */
#include "classification/ClassificationFile.h"
#include "toolkit/TreeView.h"

namespace {

bool isControl(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

} // namespace

// Ordinary blanks inside a name are kept. TAB, A, CR, LF, B first becomes " A B", and the trim
// leaves "A B".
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
        // Pushed last to first, so the first child is popped next.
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
        // Leaves the parent last: with A, B, C on the path, depth 1 keeps A. So the first depth
        // must be 0, and none may exceed the one before by more than 1.
        path.resize(heading.depth);
        if (heading.depth == 0)
            roots.append(node);
        else
            path.last()->addChild(node);
        path.append(node);
    }
    tree.addTopLevelItems(roots);
}
