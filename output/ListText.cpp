/*
 * Helpers for printed lists: one writes the heading through a LineWriter, the other flattens a
 * field's text so that a stored break cannot split a row.
 */
#include "output/ListText.h"
#include "text/LineFile.h"
#include "text/opstring.h"
#include <algorithm>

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

QString oneLine(QString text) {
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; };
    // Text without breaks goes back as it came, with no second string built.
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString joined;
    joined.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i])) {
            joined += text[i];
            continue;
        }
        joined += u' ';
        // Swallows the rest of the run: "a\r\n\tb" gives "a b", while ordinary blanks stay as they
        // are.
        while (i + 1 < text.size() && isBreak(text[i + 1]))
            ++i;
    }
    return joined;
}
