// The report designer's text report of five columns over a service list of
// every book: from loading the list as the report item of the menu does to
// the report file closed, against SQLite reading the same rows and the same
// bytes written with plain buffered C++ output.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "data/DAT.h"
#include "output/Freport.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Times the report designer on two jobs: writing a text report of 100,000 books and opening a
// layout of 16,000 columns. For the report, every book is put in the service list, the window
// writes book.rep, and those bytes are cut into lines that the SQLite baseline writes again while
// reading the same rows. Both sides thus produce identical output, and the comparison covers only
// the work of getting there. The report is measured once and its figures serve two registered
// measurements, a ratio and an absolute time.
const int ListedBooks = 100000;
// Selects the same books as loadList, but with the plain table name, since it goes straight to
// SQLite.
const char* ListSelection =
    "SELECT * FROM dBOOK WHERE NUMBERB IN (SELECT distinct NUMBER FROM DLIST WHERE TYP=1)";

struct ReportFigures {
    double program = 0; // seconds
    double sqlite = 0;
};

// Runs through the program's own Query class, not a DirectConnection.
void execute(const QString& sql) {
    Query statement;
    statement.setSql(sql);
    statement.execSQL();
}

// Needs the TYP=1 rows that measureReport puts in DLIST. The closing quote after dLIST.db is added
// here, so DataPath has to bring the opening one.
void loadList() {
    ListKind = 1;
    DataM->QLIST->close();
    DataM->QLIST->setSql("SELECT * FROM dBOOK WHERE NUMBERB IN (SELECT distinct NUMBER FROM " +
                         DataPath + "dLIST.db" + "'" + "WHERE TYP=1)");
    DataM->QLIST->open();
}

// Returns the best time of list load and report click together, and hands back the report's bytes
// in written. The scripted dialogs must already be installed, because the cast below relies on
// them.
double programReport(QByteArray& written) {
    TReport window;
    dialogs().showModal(window);
    window.Edit1->setText("Книги библиотеки");
    for (int option = 0; option < 3; ++option)
        window.CheckListBox1->setChecked(option, true);
    const QList<std::pair<QString, int>> columns{
        {"NUMBERB", 60}, {"NAMEB", 240}, {"AVTOR", 160}, {"YEARB", 40}, {"CODD", 60}};
    window.StringGrid1->setColCount(int(columns.size()));
    // Grid row 0 holds the field and row 1 its heading: "NAMEB" gets the heading "nameb" and a
    // width of 240.
    for (int column = 0; column < columns.size(); ++column) {
        window.StringGrid1->setCell(column, 0, columns[column].first);
        window.StringGrid1->setCell(column, 1, columns[column].first.toLower());
        window.StringGrid1->setColWidth(column, columns[column].second);
    }
    auto& shown = static_cast<ScriptedDialogs&>(dialogs());
    // These two separate times are only printed; the figure returned comes from the combined runs
    // below.
    const double load = bestSeconds(5, [] { loadList(); });
    const double click = bestSeconds(5, [&] { window.BitBtn12->click(); });
    std::fprintf(stderr, "  list load %.3f s, report %.3f s\n", load, click);
    const double seconds = bestSeconds(5, [&] {
        loadList();
        window.BitBtn12->click();
    });
    // Scripted dialogs collect error messages instead of stopping on them, so a failed report
    // shows up only here.
    check(shown.errors.isEmpty(), "report failed: " + shown.errors.join("; ").toStdString());
    check(DataM->QLIST->recordCount() == ListedBooks,
          "list holds " + std::to_string(DataM->QLIST->recordCount()));
    QFile file("book.rep");
    check(file.open(QIODevice::ReadOnly), "no report file");
    written = file.readAll();
    DataM->QLIST->close();
    window.close();
    return seconds;
}

// Every row read with all its values, as the list holds them, and for each its report line written.
void directReport(DirectConnection& direct, const QList<QByteArray>& lines) {
    // Binary mode keeps the "\r\n" ends as they are, which the byte comparison in measureReport
    // needs.
    std::FILE* out = std::fopen("direct.rep", "wb");
    check(out != nullptr, "cannot create direct.rep");
    qsizetype line = 0;
    const auto put = [&] {
        const QByteArray& bytes = lines[line++];
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    };
    // Lines are taken strictly in order: four of heading, one for each row read, then whatever is
    // left, here a single closing line. The text never depends on the row's values, so SQLite's
    // row order does not matter.
    for (int heading = 0; heading < 4; ++heading)
        put();
    sqlite3_stmt* select = direct.prepare(ListSelection);
    const int columns = sqlite3_column_count(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
        // The values are dropped; fetching them is the cost being measured. Everything that is not
        // text, NULL included, is read as an integer.
        for (int c = 0; c < columns; ++c)
            if (sqlite3_column_type(select, c) == SQLITE_TEXT)
                sqlite3_column_text(select, c);
            else
                sqlite3_column_int64(select, c);
        put();
    }
    sqlite3_finalize(select);
    while (line < lines.size())
        put();
    // Buffered bytes may reach the disk only at fclose, so a write error can first appear here.
    check(std::fclose(out) == 0, "cannot write direct.rep");
}

// The order matters: the list is filled before the window loads it, and the window's report must
// exist before the baseline can write its lines.
ReportFigures measureReport() {
    execute("insert into DLIST select 1, NUMBERB, CODD, NAMEB from DBOOK");
    installScriptedDialogs();
    ReportFigures figures;
    QByteArray written;
    figures.program = programReport(written);
    setDialogs(nullptr);

    // The report's lines with their ends, as the direct writer puts them.
    QList<QByteArray> lines;
    // Each piece keeps its line end: "ab\r\ncd\r\n" gives pieces at 0 to 4 and 4 to 8. The text
    // has to end in "\r\n" for the loop to finish.
    for (qsizetype start = 0; start < written.size();) {
        const qsizetype end = written.indexOf("\r\n", start) + 2;
        lines.append(written.mid(start, end - start));
        start = end;
    }
    // Four heading lines, 100,000 books and one closing line make 100,005.
    check(lines.size() == 4 + ListedBooks + 1, "report lines: " + std::to_string(lines.size()));
    DirectConnection direct;
    figures.sqlite = bestSeconds(5, [&] { directReport(direct, lines); });
    QFile direct_file("direct.rep");
    check(direct_file.open(QIODevice::ReadOnly) && direct_file.readAll() == written,
          "direct bytes differ");
    direct_file.close();
    QFile::remove("direct.rep");
    QFile::remove("book.rep");
    execute("delete from DLIST where TYP=1");
    std::fprintf(
        stderr, "  %d books, %lld bytes: program %.3f s, SQLite + buffered writes %.3f s\n",
        ListedBooks, static_cast<long long>(written.size()), figures.program, figures.sqlite);
    return figures;
}

// The static is set on the first call, so the ratio and the time come from the same runs. If
// measuring throws, the next call tries again.
const ReportFigures& reportFigures() {
    static const ReportFigures figures = measureReport();
    return figures;
}

// A layout of many columns opened in the designer, as "Открыть" does.
double wideLayoutMilliseconds() {
    const int columns = 16000;
    // A four-line head, then three lines for each column: 12 bytes plus 16,000 times 10 make
    // 160,012.
    QByteArray bytes = "n\r\nn\r\nn\r\nT\r\n";
    for (int c = 0; c < columns; ++c)
        bytes += "F\r\nt\r\n10\r\n";
    QFile file("wide.rpt");
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
          "cannot write wide.rpt");
    // Closed now so that the whole layout is on disk before the window opens it.
    file.close();
    installScriptedDialogs();
    auto& shown = static_cast<ScriptedDialogs&>(dialogs());
    TReport window;
    dialogs().showModal(window);
    const double seconds = bestSeconds(3, [&] {
        // Each run opens the file anew, so each queues its own answer for the file dialog.
        shown.fileAnswers.push_back(QDir::current().absoluteFilePath("wide.rpt"));
        window.BitBtn5->click();
    });
    check(window.StringGrid1->columnCount() == columns,
          "columns opened: " + std::to_string(window.StringGrid1->columnCount()));
    window.close();
    setDialogs(nullptr);
    QFile::remove("wide.rpt");
    return seconds * 1000;
}

const bool registeredWideLayout = addMeasurement(
    {"report layout of 16000 columns opened", 2000, [] { return wideLayoutMilliseconds(); }, "ms"});

const bool registeredRatio =
    addMeasurement({"text report of five columns over a service list of 100000 books", 1.5,
                    [] { return reportFigures().program / reportFigures().sqlite; }});
// Shares its name with the ratio above, so a name filter on the command line picks both; the unit
// tells them apart in the output.
const bool registeredTime =
    addMeasurement({"text report of five columns over a service list of 100000 books", 1000,
                    [] { return reportFigures().program * 1000; }, "ms"});

} // namespace
