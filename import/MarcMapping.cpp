/*
 * Parses mapping cells such as "100a; 700a" and reads a MARC record's values through them.
 * TermPattern defines a term for checking, trimming and parsing alike, so these agree on what a
 * cell means. A parsed cell numbers its terms and asks its caller for each term's text by that
 * number, so it knows nothing of where the values are kept. bookOf runs the whole path for one
 * record: usual cells for the columns, parsing, joining, then numbers and cut texts.
 */
#include "import/MarcMapping.h"
#include <QRegularExpression>

namespace {

// Group 1 is the column, groups 2 and 3 the positions: "008/35-37" gives "008", "35" and "37". The
// pattern isn't anchored, so globalMatch finds the terms and leaves the text between them as
// joiners.
const QRegularExpression TermPattern(R"((\d{3}[a-z0-9]?)(?:/(\d{1,2})(?:-(\d{1,2}))?)?)");

// The usual fields per row of the mapping table: title, authors, code, year,
// publisher, pages, language, special code, place code, binding, note, annotation.
const char* const Marc21[12] = {
    "245a 245b",   "100a; 700a", "020a", "260c | 264c", "260b | 264b", "300a", "041a | 008/35-37",
    "084a | 080a", "852h",       "",     "500a",        "520a"};
const char* const Unimarc[12] = {"200a : 200e", "700a; 701a",  "010a", "210d", "210c", "215a",
                                 "101a",        "686a | 675a", "899j", "",     "300a", "330a"};

// The cell with only the terms whose columns are there.
QString keepPresent(const QString& cell, const QStringList& columns) {
    QStringList alternatives;
    for (const QString& alternative : cell.split('|')) {
        QString kept;
        QString joiner;
        int end = 0;
        auto match = TermPattern.globalMatch(alternative);
        while (match.hasNext()) {
            const auto found = match.next();
            // The text before a dropped term stays in joiner, and the first kept term discards it:
            // without column 100a, "100a; 700a" becomes "700a", not "; 700a".
            joiner += alternative.mid(end, found.capturedStart() - end);
            end = int(found.capturedEnd());
            if (!columns.contains(found.captured(1)))
                continue;
            kept += (kept.isEmpty() ? QString() : joiner) + found.captured(0);
            joiner.clear();
        }
        if (!kept.isEmpty())
            alternatives << kept.trimmed();
    }
    return alternatives.join(" | ");
}

} // namespace

MarcCell::MarcCell(const QString& text) {
    for (const QString& alternative : text.split('|')) {
        std::vector<Term> terms;
        int end = 0;
        auto match = TermPattern.globalMatch(alternative);
        while (match.hasNext()) {
            const auto found = match.next();
            Term term;
            // Terms are numbered through all alternatives, so the number is also the index in
            // m_columns; the name must be appended once per term, repeats included.
            term.column = int(m_columns.size());
            const QString joiner = alternative.mid(end, found.capturedStart() - end);
            // "; " stays "; " and " : " stays " : ", while bare blanks shrink to one, the value
            // that value() tests for.
            term.joiner = joiner.trimmed().isEmpty() ? QString(" ") : joiner.trimmed() + ' ';
            if (joiner.startsWith(' ') && !joiner.trimmed().isEmpty())
                term.joiner.prepend(' ');
            if (!found.captured(2).isEmpty()) {
                term.from = found.captured(2).toInt();
                // A single position reads one character: "/35" sets both ends to 35.
                term.to = found.captured(3).isEmpty() ? term.from : found.captured(3).toInt();
            }
            m_columns << found.captured(1);
            terms.push_back(term);
            end = int(found.capturedEnd());
        }
        if (!terms.empty())
            m_alternatives.push_back(std::move(terms));
    }
}

QString MarcCell::value(const std::function<QString(int term)>& valueOf) const {
    for (const std::vector<Term>& terms : m_alternatives) {
        QString joined;
        for (const Term& term : terms) {
            QString part = valueOf(term.column);
            // Both ends count, so 35-37 takes three characters; a text too short for them gives an
            // empty part.
            if (term.from >= 0)
                part = part.mid(term.from, term.to - term.from + 1);
            part = part.trimmed();
            // An empty part drops its joiner too, so a lone 700a gets no leading "; ".
            if (part.isEmpty())
                continue;
            // A blank keeps the record's own punctuation ("Война и мир : роман");
            // a joiner of ours replaces it.
            if (!joined.isEmpty())
                joined =
                    (term.joiner == " " ? joined : MarcMapping::withoutClosingPunctuation(joined)) +
                    term.joiner;
            joined += part;
        }
        if (!joined.isEmpty())
            return MarcMapping::withoutClosingPunctuation(joined);
    }
    return {};
}

namespace MarcMapping {

// Rows run parallel to Marc21, Unimarc and the import window's grid, so an insertion or a swap
// must be made in all of them.
const BookColumn BookColumns[12] = {
    {"NAMEB", false, 255},   {"AVTOR", false, 255},  {"CODD", false, 255},    {"YEARB", true, 0},
    {"PABLICY", false, 255}, {"VOLUME", true, 0},    {"LANG", false, 255},    {"KOD2", false, 255},
    {"KODM", false, 255},    {"PEREPL", false, 255}, {"PRIMAB1", false, 255}, {"ANNOT", false, 0},
};

std::vector<std::pair<QString, QVariant>> bookOf(const QStringList& columns,
                                                 const QStringList& values) {
    const QStringList cells = usualCells(columns);
    std::vector<std::pair<QString, QVariant>> book;
    for (int row = 0; row < 12; ++row) {
        const BookColumn& target = BookColumns[row];
        const MarcCell cell(cells[row]);
        // keepPresent left only names found in columns, so indexOf finds each one; a values list
        // shorter than columns reads as empty texts.
        const QString text = cell.value(
            [&](int term) { return values.value(int(columns.indexOf(cell.columns()[term]))); });
        if (target.integer)
            book.emplace_back(target.column, numberIn(text));
        else
            book.emplace_back(target.column, target.width > 0 ? text.left(target.width) : text);
    }
    return book;
}

bool isCell(const QString& text) {
    QString rest = text;
    rest.remove(TermPattern);
    // Some term must have been removed and no letter or digit left: "245a; 700a" passes, "245a
    // TITLE" doesn't.
    return rest.size() < text.size() && !rest.contains(QRegularExpression("[\\w]"));
}

QStringList usualCells(const QStringList& columns) {
    // Columns with both title fields, or with neither, fall to MARC 21.
    const bool unimarc = columns.contains("200a") && !columns.contains("245a");
    const char* const* usual = unimarc ? Unimarc : Marc21;
    QStringList cells;
    for (int row = 0; row < 12; ++row)
        cells << keepPresent(usual[row], columns);
    return cells;
}

// A number in square brackets is one the cataloguer supplied ("[8], 320 p."
// counts 8 unnumbered pages before the 320): one outside them comes first.
int numberIn(const QString& text) {
    int first = -1;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        // isDigit also accepts digits of other scripts, which the arithmetic below can't take.
        if (!c.isDigit() || c.unicode() > '9')
            continue;
        int value = 0;
        qsizetype digits = 0;
        // Only nine digits are counted, as ten could overflow an int; the rest are skipped.
        for (; i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i)
            if (digits++ < 9)
                value = value * 10 + (text[i].unicode() - '0');
        // Steps back for the outer ++i, which would otherwise jump over the character after the
        // number, perhaps the "]" that closes the bracket.
        --i;
        if (depth == 0)
            return value;
        // Kept in case no number stands outside brackets: "[c1974]" gives 1974, while "[8], 320
        // p." goes on to 320.
        if (first < 0)
            first = value;
    }
    return first < 0 ? 0 : first;
}

QString withoutClosingPunctuation(const QString& text) {
    qsizetype end = text.size();
    // A full stop isn't in the set, so initials and abbreviations keep theirs.
    while (end > 0 && (text[end - 1].isSpace() || QStringView(u"/:;,=").contains(text[end - 1])))
        --end;
    return end == text.size() ? text : text.left(end);
}

} // namespace MarcMapping
