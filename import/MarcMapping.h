#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

// How a book column is fed from the columns of a MARC record ("245a",
// "008"): a mapping cell names one column or several, with the text that
// joins their values between them and alternatives after "|":
// "245a 245b" (joined by a blank), "100a; 700a", "260c | 264c" (the first
// that has a value), "008/35-37" (positions of a control field).
class MarcCell {
public:
    explicit MarcCell(const QString& text);
    // The columns the terms read, one per term, in order.
    const QStringList& columns() const { return m_columns; }
    // The value for a record whose term values valueOf(term) gives.
    QString value(const std::function<QString(int term)>& valueOf) const;

private:
    struct Term {
        int column;    // index into m_columns
        int from = -1; // positions of a control field, from 0; -1 the whole value
        int to = -1;
        QString joiner; // put before the value when a value precedes it
    };
    QStringList m_columns;
    std::vector<std::vector<Term>> m_alternatives;
};

namespace MarcMapping {

// The book columns the twelve mapping rows feed, in the rows' order.
struct BookColumn {
    const char* column; // of DBOOK
    bool integer;
    int width; // characters a text is cut at (the old tables' character fields); 0 no bound
};
extern const BookColumn BookColumns[12];

// A book's values from one MARC record (columns and their values as the MARC
// reader gives them) by the usual cells of its format: numbers taken out of
// their texts, texts cut at their width, "" and 0 where the record has nothing.
std::vector<std::pair<QString, QVariant>> bookOf(const QStringList& columns,
                                                 const QStringList& values);

// Whether the mapping cell is one MarcCell understands.
bool isCell(const QString& text);

// The twelve mapping cells of the import window filled with the usual
// fields of the format the columns show (MARC 21 when they hold 245,
// UNIMARC or RUSMARC when they hold 200 but no 245), each keeping only the
// columns there are; "" where none is.
QStringList usualCells(const QStringList& columns);

// The whole number a year or a page count holds: "[c1974]" 1974, "xii, 320
// p." 320; 0 when there is none.
int numberIn(const QString& text);

// A title or a name without the closing punctuation of its description
// ("Война и мир /" gives "Война и мир").
QString withoutClosingPunctuation(const QString& text);

} // namespace MarcMapping
