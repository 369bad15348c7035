/*
 * Puts a list's opening lines on a LineWriter; the header pieces share one row because only
 * endLine ends it.
 */
#include "output/ListHeading.h"
#include "text/LineFile.h"
#include "text/opstring.h"

void writeListHeading(LineWriter& out, const QStringList& titles, const QStringList& header,
                      int ruleLength) {
    for (const QString& title : titles)
        out.writeLine(Center(title, ruleLength + 1));
    out.writeLine(Replicate('_', ruleLength));
    for (const QString& piece : header)
        out.write(piece);
    out.endLine();
    out.writeLine(Replicate('~', ruleLength));
}
