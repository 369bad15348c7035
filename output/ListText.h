#pragma once
#include <QString>
#include <QStringList>

class LineWriter;

// The heading every printed list begins with: each title line centred in a
// width one more than the rules, a rule of underscores, the column header
// (its pieces one after another), a rule of tildes.
void writeListHeading(LineWriter& out, const QStringList& titles, const QStringList& header,
                      int ruleLength);

// A field's text on one line: each run of line breaks and tabs in it (a
// title or a memo stored with them) is one blank, so that every row of a
// list is one line ended by CR LF.
QString oneLine(QString text);
