/*
 * Checks a tree whose nodes are addressed by their position in a walk from top to bottom, parents
 * before their children. Each test starts from the same five nodes and edits, selects or expands
 * them through the tree, then compares the walk, the selection or the reported changes. The tree
 * owns the nodes, so a pointer to a deleted node, or to one below it, must not be used again.
 */
#include "toolkit/TreeView.h"
#include <gtest/gtest.h>

namespace {

// Root A with B (holding C) and D, then root E: positions 0 to 4.
class TreeViewTest : public testing::Test {
protected:
    void SetUp() override {
        a = tree.addChild(nullptr, "A");
        b = tree.addChild(a, "B");
        c = tree.addChild(b, "C");
        // D is added after C but to A, so it comes behind the whole branch of B.
        d = tree.addChild(a, "D");
        e = tree.addChild(nullptr, "E");
    }
    QStringList walk() const {
        QStringList names;
        // Reads by position up to nodeCount(), so a wrong count or position shows up in the names.
        for (int i = 0; i < tree.nodeCount(); ++i)
            names << tree.nodeAt(i)->text(0);
        return names;
    }
    TreeView tree;
    QTreeWidgetItem *a, *b, *c, *d, *e;
};

TEST_F(TreeViewTest, AbsoluteIndexIsThePreOrderPosition) {
    const QList<QTreeWidgetItem*> order{a, b, c, d, e};
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_EQ(tree.absoluteIndex(order[i]), i);
        EXPECT_EQ(tree.nodeAt(i), order[i]);
    }
    EXPECT_EQ(tree.nodeAt(5), nullptr);
    EXPECT_EQ(tree.absoluteIndex(nullptr), -1);
    // Counts B, C and D, thus the nodes at every depth, while lastChild() looks at direct children
    // only.
    EXPECT_EQ(tree.descendantCount(a), 3);
    EXPECT_EQ(tree.lastChild(a), d);
    EXPECT_EQ(tree.lastChild(c), nullptr);
}

TEST_F(TreeViewTest, StructuralEdits) {
    tree.addChild(a, "TEXT");
    EXPECT_EQ(walk(), (QStringList{"A", "B", "C", "D", "TEXT", "E"}));
    tree.insertBefore(c, "before C");
    // A node put before a root becomes a root itself, which makes three with A and E.
    tree.insertBefore(a, "first root");
    EXPECT_EQ(walk(), (QStringList{"first root", "A", "B", "before C", "C", "D", "TEXT", "E"}));
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    // B stays, while C and the node put before it go; c is dangling from here on.
    tree.deleteChildren(b);
    EXPECT_EQ(walk(), (QStringList{"first root", "A", "B", "D", "TEXT", "E"}));
    tree.deleteNode(a);
    EXPECT_EQ(walk(), (QStringList{"first root", "E"}));
}

TEST_F(TreeViewTest, ChangeFollowsTheSelectionAlsoWhenTheSelectedNodeGoes) {
    QList<QTreeWidgetItem*> changes;
    QObject::connect(&tree, &TreeView::changed, [&](QTreeWidgetItem* node) { changes << node; });
    tree.setSelected(c);
    EXPECT_EQ(tree.selected(), c);
    tree.deleteNode(b);
    // The list is indexed below, so the test stops here if it is too short. Which node takes over
    // the selection is left open: it only has to exist and be the one reported last.
    ASSERT_GE(changes.size(), 2);
    EXPECT_EQ(changes[0], c);
    EXPECT_NE(tree.selected(), nullptr);
    EXPECT_EQ(tree.selected(), changes.last());
}

TEST_F(TreeViewTest, DeletingChildrenAroundTheSelectionSelectsTheirParent) {
    QList<QTreeWidgetItem*> changes;
    QObject::connect(&tree, &TreeView::changed, [&](QTreeWidgetItem* node) { changes << node; });
    tree.setSelected(c);
    // The selected C is a grandchild of A, so the selection has to climb to the node that stays,
    // not move on to E.
    tree.deleteChildren(a);
    EXPECT_EQ(tree.selected(), a);
    EXPECT_EQ(changes.last(), a);
}

TEST_F(TreeViewTest, ReadOnlyRefusesInPlaceEditing) {
    tree.show();
    tree.setReadOnly(true);
    tree.editNode(b);
    EXPECT_FALSE(tree.editingNode());
    // The same call on the same node now opens the editor, so the refusal above came from the
    // read-only flag alone.
    tree.setReadOnly(false);
    tree.editNode(b);
    EXPECT_TRUE(tree.editingNode());
}

TEST_F(TreeViewTest, ExpandAndCollapseAll) {
    tree.expandAll();
    EXPECT_TRUE(a->isExpanded());
    EXPECT_TRUE(b->isExpanded());
    tree.collapseAll();
    EXPECT_FALSE(a->isExpanded());
    EXPECT_FALSE(b->isExpanded());
}

} // namespace
