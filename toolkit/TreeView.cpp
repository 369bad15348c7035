#include "toolkit/TreeView.h"
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>

namespace {

// A node whose hint is its whole name, which may be wider than the view.
class Node : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    QVariant data(int column, int role) const override {
        return QTreeWidgetItem::data(column, role == Qt::ToolTipRole ? Qt::DisplayRole : role);
    }
};

} // namespace

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    // A node deeper than the view is wide would otherwise get no room at
    // all, and the keyboard could not make it current.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setReadOnly(false);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { emit changed(current); });
}

QTreeWidgetItem* TreeView::selected() const {
    return currentItem();
}

void TreeView::setSelected(QTreeWidgetItem* node) {
    setCurrentItem(node);
}

int TreeView::absoluteIndex(const QTreeWidgetItem* node) const {
    if (!node)
        return -1;
    // Everything before the node in pre-order: for the node and each of its
    // ancestors, the earlier siblings with their sub-trees, plus the ancestor itself.
    int index = 0;
    // With roots A (children B and C) and D, C gets 1 for B and 1 for A, so 2; D gets 1 + 2 for
    // the sub-tree of A, so 3.
    for (const QTreeWidgetItem* at = node; at; at = at->parent()) {
        const QTreeWidgetItem* parent = at->parent();
        // The casts only satisfy Qt's signatures, which take non-const pointers; the item is not
        // modified.
        const int place = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(at))
                                 : indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(at));
        for (int i = 0; i < place; ++i) {
            const QTreeWidgetItem* sibling = parent ? parent->child(i) : topLevelItem(i);
            index += 1 + descendantCount(sibling);
        }
        if (parent)
            index += 1;
    }
    return index;
}

QTreeWidgetItem* TreeView::nodeAt(int absoluteIndex) const {
    if (absoluteIndex < 0)
        return nullptr;
    // Counts the nodes still to pass before the wanted one, starting from the first child of
    // parent.
    int left = absoluteIndex;
    QTreeWidgetItem* parent = nullptr;
    // Skip whole sub-trees until the one holding the index, then descend into it.
    for (;;) {
        const int children = parent ? parent->childCount() : topLevelItemCount();
        bool descended = false;
        for (int i = 0; i < children; ++i) {
            QTreeWidgetItem* node = parent ? parent->child(i) : topLevelItem(i);
            if (left == 0)
                return node;
            const int size = 1 + descendantCount(node);
            // The index lies below node, and node itself uses up one. For index 2 with A (children
            // B and C), the size 3 leads into A with left 1, B lowers it to 0, and C is returned.
            if (left < size) {
                left -= 1;
                parent = node;
                descended = true;
                break;
            }
            left -= size;
        }
        // Only the top level can run out, as a descent is made only into a sub-tree that holds the
        // index; the index is then nodeCount() or more.
        if (!descended)
            return nullptr;
    }
}

int TreeView::nodeCount() const {
    int count = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        count += 1 + descendantCount(topLevelItem(i));
    return count;
}

// Leaves out the node itself, which is why callers add 1 for a whole sub-tree.
int TreeView::descendantCount(const QTreeWidgetItem* node) const {
    if (!node)
        return 0;
    int count = node->childCount();
    for (int i = 0; i < node->childCount(); ++i)
        count += descendantCount(node->child(i));
    return count;
}

QTreeWidgetItem* TreeView::addChild(QTreeWidgetItem* parent, const QString& text) {
    QTreeWidgetItem* node = newNode(text);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

QTreeWidgetItem* TreeView::insertBefore(QTreeWidgetItem* node, const QString& text) {
    if (!node)
        return addChild(nullptr, text);
    QTreeWidgetItem* created = newNode(text);
    // Inserting at the node's own index moves it and its later siblings one place down.
    if (QTreeWidgetItem* parent = node->parent())
        parent->insertChild(parent->indexOfChild(node), created);
    else
        insertTopLevelItem(indexOfTopLevelItem(node), created);
    return created;
}

// Qt drops the selection without telling when a sub-tree holding the
// selected node goes; selecting the sub-tree's top first makes the removal
// move the selection to a neighbour, with changed().
void TreeView::deleteNode(QTreeWidgetItem* node) {
    if (!node)
        return;
    if (isBelow(currentItem(), node))
        setCurrentItem(node);
    // The destructor of a QTreeWidgetItem takes it out of its tree and deletes its children, so
    // nothing has to be detached first.
    delete node;
}

void TreeView::deleteChildren(QTreeWidgetItem* node) {
    if (!node)
        return;
    // The node itself stays, so a selection from below ends up on it.
    if (isBelow(currentItem(), node))
        setCurrentItem(node);
    // takeChildren() hands over ownership of the detached items, so they must be deleted here.
    qDeleteAll(node->takeChildren());
}

// Strictly below: a node is not below itself, and a null node is below nothing.
bool TreeView::isBelow(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* at = node ? node->parent() : nullptr; at; at = at->parent())
        if (at == ancestor)
            return true;
    return false;
}

QTreeWidgetItem* TreeView::lastChild(const QTreeWidgetItem* node) const {
    return node && node->childCount() > 0 ? node->child(node->childCount() - 1) : nullptr;
}

void TreeView::clearNodes() {
    clear();
}

void TreeView::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    // The triggers govern only the user's clicks and keys. editItem() opens an editor whatever
    // they are, so editNode() has to test m_readOnly itself.
    setEditTriggers(readOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void TreeView::editNode(QTreeWidgetItem* node) {
    if (node && !m_readOnly)
        editItem(node);
}

// Qt brings the row into sight, but sideways only the column's start, which
// leaves a deep node's name out of sight: its own start is brought in, with
// the branch mark before it, and as much of its name as the view can show.
void TreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTreeWidget::scrollTo(index, hint);
    if (!index.isValid())
        return;
    const int left = visualRect(index).left();
    const int start = left - indentation();
    const int end = left + sizeHintForIndex(index).width();
    int shift = std::max(0, end - viewport()->width());
    if (start - shift < 0)
        shift = start;
    if (shift != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shift);
}

void TreeView::setNameRule(std::function<QString(const QString&)> rule) {
    m_nameRule = std::move(rule);
}

void TreeView::commitData(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && m_nameRule)
        line->setText(m_nameRule(line->text()));
    QTreeWidget::commitData(editor);
}

QTreeWidgetItem* TreeView::newNode(const QString& text) {
    auto* node = new Node(QStringList{text});
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}
