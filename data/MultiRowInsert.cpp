/*
 * Splits a single-row parameterised INSERT into a fixed head and a row template, then repeats the
 * template to build a statement for many rows. multiRowInsert() does the parsing and rejects
 * whatever doesn't fit; sql() then only joins text. Both rely on renumbered(), which shifts the
 * parameters of a row or, with offset 0, just finds the highest number.
 */
#include "data/MultiRowInsert.h"

namespace {

// The end (the closing quote) of the literal or quoted name at i, -1 when unterminated.
qsizetype quotedEnd(const QString& sql, qsizetype i) {
    const QChar quote = sql[i];
    for (qsizetype k = i + 1; k < sql.size(); ++k) {
        if (sql[k] != quote)
            continue;
        // A doubled quote is an escaped one, so both are passed over: for 'O''Brien' from 0 the
        // result is 9, not 2.
        if (k + 1 < sql.size() && sql[k + 1] == quote) {
            ++k;
            continue;
        }
        return k;
    }
    return -1;
}

bool isQuote(QChar c) {
    return c == '\'' || c == '"';
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// The parameter numbers of the text, renumbered by offset; the highest in *highest.
QString renumbered(const QString& text, int offset, int* highest = nullptr) {
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (isQuote(text[i])) {
            // Needs a closed literal, since -1 here would send i back to the start.
            // multiRowInsert() has matched the quotes before it passes text on.
            const qsizetype end = quotedEnd(text, i);
            out += text.mid(i, end + 1 - i);
            i = end + 1;
        } else if (text[i] == '$' && i + 1 < text.size() && text[i + 1].isDigit()) {
            qsizetype end = i + 1;
            // Takes the whole run of digits, so $12 is not read as $1 followed by a 2.
            while (end < text.size() && text[end].isDigit())
                ++end;
            const int number = text.mid(i + 1, end - i - 1).toInt();
            if (highest)
                *highest = qMax(*highest, number);
            out += '$' + QString::number(number + offset);
            i = end;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Whether the text holds a parameter outside its literals.
bool hasParameter(const QString& text) {
    int highest = 0;
    renumbered(text, 0, &highest);
    return highest > 0;
}

} // namespace

QString MultiRowInsert::sql(int rows) const {
    QString out = head;
    for (int row = 0; row < rows; ++row) {
        if (row > 0)
            out += ',';
        // With 3 parameters, row 1 turns ($1,$2,$3) into ($4,$5,$6). With rows at 0 only the head
        // comes back, which is no complete statement.
        out += renumbered(tuple, row * parameters);
    }
    return out;
}

std::optional<MultiRowInsert> multiRowInsert(const QString& sql) {
    const QString text = sql.trimmed();
    if (!text.startsWith("insert", Qt::CaseInsensitive))
        return std::nullopt;
    // The VALUES keyword outside literals and brackets, then one bracketed row.
    int depth = 0;
    qsizetype values = -1;
    for (qsizetype i = 0; i < text.size() && values < 0; ++i) {
        const QChar c = text[i];
        if (isQuote(c)) {
            i = quotedEnd(text, i);
            if (i < 0)
                return std::nullopt;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && text.mid(i, 6).compare("values", Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !isWordChar(text[i - 1])) &&
                   (i + 6 == text.size() || !isWordChar(text[i + 6]))) {
            // The checks on both neighbours keep a name like my_values from matching, and a column
            // called values is passed over inside its brackets.
            values = i + 6;
        }
    }
    if (values < 0)
        return std::nullopt;
    qsizetype open = values;
    while (open < text.size() && text[open].isSpace())
        ++open;
    if (open == text.size() || text[open] != '(')
        return std::nullopt;
    qsizetype close = -1;
    // Counting depth finds the bracket that closes the row itself: ($1, coalesce($2, 0)) ends at
    // the last one.
    depth = 0;
    for (qsizetype i = open; i < text.size() && close < 0; ++i) {
        if (isQuote(text[i])) {
            i = quotedEnd(text, i);
            if (i < 0)
                return std::nullopt;
        } else if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0) {
            close = i;
        }
    }
    if (close < 0)
        return std::nullopt;
    QString rest = text.mid(close + 1).trimmed();
    if (rest.endsWith(';'))
        rest.chop(1);
    const QString head = text.left(values);
    // The head is written once for all rows and never renumbered, so a parameter in it can't vary
    // by row.
    if (!rest.trimmed().isEmpty() || hasParameter(head))
        return std::nullopt;
    MultiRowInsert insert{head + ' ', text.mid(open, close + 1 - open), 0};
    // Run for the highest number, not the count of uses: ($1, $2, $1) gives 2, so the next row
    // starts at $3.
    renumbered(insert.tuple, 0, &insert.parameters);
    if (insert.parameters == 0)
        return std::nullopt; // constants only: nothing gained
    return insert;
}
