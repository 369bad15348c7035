#pragma once
#include <QStringList>

class LineWriter;

// The heading every printed list begins with: each title line centred in a
// width one more than the rules, a rule of underscores, the column header
// (its pieces one after another), a rule of tildes.
void writeListHeading(LineWriter& out, const QStringList& titles, const QStringList& header,
                      int ruleLength);
