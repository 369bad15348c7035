#pragma once
#include "text/ClassificationText.h"

class TreeView;

// A name typed or pasted for a heading as the heading keeps it: each run of
// control characters (line breaks, TABs, ...) one blank, no blanks at either
// end. A line break would end the heading's line in the file, and a leading
// TAB or blank would read back as a deeper level.
QString headingName(const QString& typed);

// The tree's nodes as headings, and a tree made of headings (replacing every
// node; all branches collapsed).
Headings headingsOf(const TreeView& tree);
void fillTree(TreeView& tree, const Headings& headings);
