#pragma once
#include <QTreeWidget>
#include <functional>

// Tree of named nodes in one column, as the classification window uses it.
// The column is as wide as its rows need and scrolls sideways; the current
// node is kept in sight, and a node's whole name is its hint.
// A node's absolute index is its place, from 0, in a depth-first pre-order
// walk of the whole tree, expanded or not. Node names are edited in place
// (a click on the selected node, F2, or editNode) unless the tree is
// read-only; a rule set by setNameRule makes each name typed in place into
// the name the node keeps. changed(node) whenever the selected node changes (nullptr when
// none is left). Nodes cannot be dragged.
class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);

    QTreeWidgetItem* selected() const;
    void setSelected(QTreeWidgetItem* node);

    int absoluteIndex(const QTreeWidgetItem* node) const;   // -1 for nullptr
    QTreeWidgetItem* nodeAt(int absoluteIndex) const;       // nullptr when out of range
    int nodeCount() const;                                  // every node of the tree
    int descendantCount(const QTreeWidgetItem* node) const; // nodes below, at all depths

    // New last child of parent, or new last root node with parent nullptr.
    QTreeWidgetItem* addChild(QTreeWidgetItem* parent, const QString& text);
    // New node immediately before node, as its sibling (a root node before a root node).
    QTreeWidgetItem* insertBefore(QTreeWidgetItem* node, const QString& text);
    void deleteNode(QTreeWidgetItem* node); // with everything below it
    void deleteChildren(QTreeWidgetItem* node);
    QTreeWidgetItem* lastChild(const QTreeWidgetItem* node) const; // nullptr without children
    void clearNodes();
    // A node not yet in any tree, editable like the tree's own: for building a
    // large tree apart and adding its roots at once (addTopLevelItems).
    static QTreeWidgetItem* newNode(const QString& text);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void editNode(QTreeWidgetItem* node); // opens in-place editing; nothing when read-only
    void setNameRule(std::function<QString(const QString&)> rule);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    bool editingNode() const { return state() == QAbstractItemView::EditingState; }

signals:
    void changed(QTreeWidgetItem* node);

protected:
    void commitData(QWidget* editor) override;

private:
    static bool isBelow(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor);
    bool m_readOnly = false;
    std::function<QString(const QString&)> m_nameRule;
};
