// The print dialog writing its file: 100,000 loans standing in QLB, and a
// service list of 50,000 books, against SQLite reading the same rows and
// plain buffered C++ writing the same bytes.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "data/DAT.h"
#include "output/pr1.h"
#include "toolkit/ScriptedDialogs.h"
#include <QFile>
#include <QPushButton>
#include <QStringEncoder>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace {

// Times the print dialog's button against a hand-written loop that reads the same rows through
// SQLite and writes the same file, for a loan list and for a service list. Each direct writer
// builds the whole file in one string, writes it in one call and returns it, so that measure can
// compare it byte for byte with what the dialog wrote. Both sides use one file name, so the dialog
// runs first and its output is read back before the direct writer replaces it. Each list is
// measured once, on first use, and its ratio and its milliseconds come from that one run.
const int Loans = 100000;
const int ListBooks = 50000;
const char* const PrintFile = "text";

// --- The same bytes, written without the program.

// UTF-8 to code page 1251 for the library's Russian and ASCII texts; at most
// `limit` characters. Returns the characters appended.
int appendText(std::string& out, const unsigned char* text, int limit) {
    // Counts characters, not bytes, because the columns are measured in characters. A null
    // pointer, which SQLite gives for a NULL value, appends nothing and returns 0.
    int count = 0;
    for (const unsigned char* p = text; p && *p && count < limit; ++count) {
        if (*p < 0x80) {
            out += char(*p++);
            continue;
        }
        // Takes every character outside ASCII as two bytes, which holds for Cyrillic. The bytes D0
        // 96 give (0x10 << 6) | 0x16 = 0x416, written below as 0xC0 + 6 = 0xC6.
        const unsigned code = (unsigned(p[0] & 0x1F) << 6) | unsigned(p[1] & 0x3F);
        p += 2;
        if (code >= 0x410 && code <= 0x44F)
            out += char(0xC0 + code - 0x410);
        else if (code == 0x401)
            out += char(0xA8);
        else if (code == 0x451)
            out += char(0xB8);
        else
            out += '?';
    }
    return count;
}

void padRight(std::string& out, const unsigned char* text, int limit, int width) {
    const int count = appendText(out, text, limit);
    // Only fills up; a text longer than the width is cut by the limit alone.
    if (count < width)
        out.append(std::size_t(width - count), ' ');
}

void padLeftNumber(std::string& out, sqlite3_stmt* row, int column, int width) {
    char digits[24];
    // to_chars writes no terminating zero, so the length comes from the end pointer. 24 characters
    // hold any 64-bit number, which needs 20 at most with its sign.
    const auto end =
        std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(row, column)).ptr;
    const int length = int(end - digits);
    // A number wider than the column is written whole, and width 0 means no padding. With width 9,
    // loan 42 becomes seven blanks and "42".
    if (length < width)
        out.append(std::size_t(width - length), ' ');
    out.append(digits, end);
}

// "YYYY-MM-DD" as the Russian short date, padded to ten.
void appendDate(std::string& out, sqlite3_stmt* row, int column) {
    const auto* date = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    // A NULL or a text of another length becomes ten blanks, so the columns after it stay in line.
    if (!date || std::strlen(date) != 10) {
        out.append(10, ' ');
        return;
    }
    // Day, month and year are taken from offsets 8, 5 and 0: "2024-03-05" becomes "05.03.2024".
    out.append(date + 8, 2).append(1, '.').append(date + 5, 2).append(1, '.').append(date, 4);
}

// The heading lines, once per file.
std::string cp1251(const QString& text) {
    // The loan heading holds "№", three bytes in UTF-8, which appendText does not decode; Qt's
    // encoder handles it.
    QStringEncoder encoder("windows-1251");
    return QByteArray(encoder.encode(text)).toStdString();
}

void appendHeading(std::string& out, const QString& title, const QString& header) {
    // Centres the title in 85 characters. A title of 18 gets 42 - 9 = 33 blanks before it and 85 -
    // 33 - 18 = 34 after. It may have at most 85 characters, or a blank count would turn negative.
    const int left = 85 / 2 - int(title.size()) / 2;
    out.append(std::size_t(left), ' ').append(cp1251(title));
    out.append(std::size_t(85 - left - int(title.size())), ' ').append("\r\n");
    out.append(84, '_').append("\r\n").append(cp1251(header)).append("\r\n");
    out.append(84, '~').append("\r\n");
}

int columnOf(sqlite3_stmt* statement, const char* name) {
    // Compares without regard to case, so "NUMBERG" finds a column declared as numberG. The
    // callers look columns up once, before their row loop.
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
        if (sqlite3_stricmp(sqlite3_column_name(statement, c), name) == 0)
            return c;
    throw std::runtime_error(std::string("no column ") + name);
}

// Every value of the row read, as the program's result set reads it.
void readRow(sqlite3_stmt* row) {
    // The values are dropped; fetching them makes the direct side pay for columns that the file
    // does not show.
    for (int c = 0; c < sqlite3_column_count(row); ++c)
        if (sqlite3_column_type(row, c) == SQLITE_TEXT)
            sqlite3_column_text(row, c);
        else
            sqlite3_column_int64(row, c);
}

void writeDirect(const std::string& bytes) {
    // Binary mode keeps each "\r\n" as it is; text mode on Windows would add another "\r". An
    // existing file is emptied, so repeated runs do not add up.
    std::FILE* file = std::fopen(PrintFile, "wb");
    check(file != nullptr, "cannot create the print file");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and so that an
    // error in flushing the last buffer is noticed too.
    check(std::fclose(file) == 0 && written, "cannot write the print file");
}

std::string loansDirect(DirectConnection& direct) {
    // The same selection and range as in searchLoans. Neither has an ORDER BY, so the byte
    // comparison also relies on both reading the rows in the same order.
    sqlite3_stmt* row = direct.prepare("select * from dGIVE where numberG between ? and ?");
    sqlite3_bind_int(row, 1, 1);
    sqlite3_bind_int(row, 2, Loans);
    std::string out;
    appendHeading(out, "Список выдач книг ",
                  "№ выдачи |№ книги |№ читателя|Дата выдачи |Дата приемки|  Примечание");
    const int loan = columnOf(row, "NUMBERG"), book = columnOf(row, "NUMBERB"),
              reader = columnOf(row, "NUMBERP"), issued = columnOf(row, "DATAG"),
              returned = columnOf(row, "DATAT"), note = columnOf(row, "PRIMAG");
    while (sqlite3_step(row) == SQLITE_ROW) {
        readRow(row);
        padLeftNumber(out, row, loan, 9);
        out += '|';
        padLeftNumber(out, row, book, 8);
        out += '|';
        padLeftNumber(out, row, reader, 10);
        out += "| ";
        appendDate(out, row, issued);
        out += " | ";
        appendDate(out, row, returned);
        out += " |";
        // The last column: cut at 15 characters and not padded.
        appendText(out, sqlite3_column_text(row, note), 15);
        out += "\r\n";
    }
    sqlite3_finalize(row);
    writeDirect(out);
    return out;
}

std::string booksDirect(DirectConnection& direct) {
    sqlite3_stmt* row = direct.prepare("SELECT * FROM dBOOK WHERE NUMBERB IN (SELECT distinct "
                                       "NUMBER FROM dLIST WHERE TYP=1)");
    std::string out;
    appendHeading(
        out, "Список выбранных Книг",
        "    №| Код    |     Название книги                 |     Автора               | Год ");
    const int number = columnOf(row, "NUMBERB"), code = columnOf(row, "CODD"),
              title = columnOf(row, "NAMEB"), author = columnOf(row, "AVTOR"),
              year = columnOf(row, "YEARB");
    while (sqlite3_step(row) == SQLITE_ROW) {
        readRow(row);
        padLeftNumber(out, row, number, 5);
        out += '|';
        // The limit of 1 << 30 leaves the code uncut in practice, while title and author are cut
        // to their column widths.
        padRight(out, sqlite3_column_text(row, code), 1 << 30, 7);
        out += " |";
        padRight(out, sqlite3_column_text(row, title), 35, 35);
        out += " |";
        padRight(out, sqlite3_column_text(row, author), 25, 25);
        out += " |";
        padLeftNumber(out, row, year, 0);
        out += "\r\n";
    }
    sqlite3_finalize(row);
    writeDirect(out);
    return out;
}

// --- The program.

QByteArray printFile() {
    QFile file(PrintFile);
    check(file.open(QIODevice::ReadOnly), "no print file");
    return file.readAll();
}

struct Figures {
    double program = 0;
    double sqlite = 0;
};

// "Печать" pressed with file output, the list ready as the caller leaves it.
Figures measure(int kind, const std::function<std::string(DirectConnection&)>& direct, int rows) {
    installScriptedDialogs();
    Figures figures;
    QByteArray programBytes;
    {
        TFPRN dialog;
        // Selects the list to print, 3 for the loans and 1 for the service list as the callers
        // below pass it, and is set before the dialog is shown.
        PrintKind = kind;
        dialogs().showModal(dialog);
        figures.program = bestSeconds(7, [&] { dialog.Button1->click(); });
        programBytes = printFile();
        dialog.close();
    }
    setDialogs(nullptr);
    PrintKind = 0;
    // Four heading lines and one line per row: 100,000 loans make 100,004 line ends. This also
    // shows that the seven clicks replaced the file instead of appending to it.
    check(programBytes.count("\r\n") == rows + 4,
          "program wrote " + std::to_string(programBytes.count("\r\n")) + " lines");

    // Opened outside the timing; preparing the statement, reading the rows and writing the file
    // are inside it.
    DirectConnection connection;
    std::string directBytes;
    figures.sqlite = bestSeconds(7, [&] { directBytes = direct(connection); });
    check(QByteArray::fromStdString(directBytes) == programBytes, "the two files differ");
    QFile::remove(PrintFile);
    std::fprintf(stderr, "  %d rows, %lld bytes: dialog %.3f s, SQLite and C++ %.3f s\n", rows,
                 qint64(programBytes.size()), figures.program, figures.sqlite);
    return figures;
}

// The loans as the loan search leaves them in QLB. The search itself is not
// part of the print; its time is shown beside it.
void searchLoans() {
    Query& loans = *DataM->QLB;
    loans.setSql("select * from dGIVE where numberG between :n1 and :n2");
    loans.paramByName("n1").setAsInteger(1);
    loans.paramByName("n2").setAsInteger(Loans);
    loans.open();
}

const Figures& loanFigures() {
    static const Figures figures = [] {
        // Besides giving the time shown, this call fills QLB: the last of its runs leaves the
        // loans open for the dialog. Without it there would be nothing to print.
        std::fprintf(stderr, "  the search filling QLB with %d loans: %.3f s\n", Loans,
                     bestSeconds(3, searchLoans));
        const Figures measured = measure(3, loansDirect, Loans);
        DataM->QLB->close();
        return measured;
    }();
    return figures;
}

const Figures& bookFigures() {
    static const Figures figures = [] {
        QList<ListRow> rows;
        // Lists the even book numbers from 2 to 100,000 under type 1, the type that booksDirect
        // selects.
        for (int n = 1; n <= ListBooks; ++n)
            rows << ListRow{1, n * 2, {}, {}};
        addListRows(rows);
        const Figures measured = measure(1, booksDirect, ListBooks);
        // DLIST belongs to the library shared by all measurements, so the rows added here are
        // taken out again.
        Query clear;
        clear.setSql("delete from DLIST");
        clear.execSQL();
        return measured;
    }();
    return figures;
}

// Only registers the functions during static initialisation; nothing is timed until main runs a
// measurement. If a measurement throws, its static figures stay unset and the next call measures
// again.
const bool registered =
    addMeasurement({"print file of 100000 loans in QLB", 1.5,
                    [] { return loanFigures().program / loanFigures().sqlite; }}) &&
    addMeasurement({"print file of 100000 loans in QLB", 1000,
                    [] { return loanFigures().program * 1e3; }, "ms"}) &&
    addMeasurement({"print file of a service list of 50000 books", 1.5,
                    [] { return bookFigures().program / bookFigures().sqlite; }}) &&
    addMeasurement({"print file of a service list of 50000 books", 1000,
                    [] { return bookFigures().program * 1e3; }, "ms"});

} // namespace
