#pragma once
#include "text/ClassificationText.h"

class TreeView;

// The tree's nodes as headings, and a tree made of headings (replacing every
// node; all branches collapsed).
Headings headingsOf(const TreeView& tree);
void fillTree(TreeView& tree, const Headings& headings);
