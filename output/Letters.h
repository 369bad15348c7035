#pragma once
#include <QDate>
#include <QList>
#include <QString>

class QPrinter;

// Letters to readers, one or more A4 pages each, drawn through Qt's PDF
// writer (the text in DejaVu Sans, embedded, so Cyrillic stays readable on
// any machine) or on the program's printer.

struct HeldBook {
    int number = 0;
    QString code;
    QString title;
    QString authors;
    QDate issued;
    int days = 0; // past the loan period
};

// A reminder to a reader who keeps books past the loan period.
struct ReminderLetter {
    QString name;
    QString job;
    QString post;
    QList<HeldBook> books;
};

// The reader a clearance slip is made for.
struct SlipReader {
    QString name;
    QString tabNumber;
    QString job;
    QString post;
};

// Where the pages go: a PDF file written anew, or the printer given.
struct PageTarget {
    QString pdfFile;             // used when printer is nullptr
    QPrinter* printer = nullptr; // the program's printer, its own page settings
};

// One letter a reader, each on a page of its own (a long list of books goes
// on over further pages, its table heading repeated). Throws FileError when
// the file or the printer cannot be opened.
void writeReminderLetters(const PageTarget& target, const QString& library, const QDate& date,
                          const QList<ReminderLetter>& letters);

// The slip saying that the reader holds no book of the library: one page.
void writeClearanceSlip(const PageTarget& target, const QString& library, const QDate& date,
                        const SlipReader& reader);
