#include "classification/ClassificationFile.h"
#include "toolkit/TreeView.h"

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
