// The import of a 100,000-record dBase table with memos, written here, from
// opening the table in the import window to the last record stored, against
// SQLite inserting the same rows directly in one transaction.
#include "Bench.h"
#include "LibraryBuilder.h"
#include "data/DAT.h"
#include "import/inputf.h"
#include "support/DbfWriter.h"
#include "support/MarcWriter.h"
#include "toolkit/Controls.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// Times the import window storing 100,000 books and returns the result as a ratio. One measurement
// sets a dBase table against direct SQLite inserts, the other a MARC file against the dBase
// import. Both generate their books, write the input files to a temporary folder, then drive the
// window's click handlers with scripted dialog answers. Imported rows are recognised only by
// number, from one past the library's highest, and that range is deleted again before the results
// are checked.
const int ImportCount = 100000;

// Fifteen columns but fourteen parameters: Numberg is the literal 0, the value of a book that is
// on the shelf and not lent.
const char* const InsertSql =
    "insert into dbook(Numberb,Nameb,Avtor,Yearb,Pablicy, Volume,Codd,Dataw,LANG,PRIMAB1,"
    "Numberg,ANNOT, PEREPL, KOD2, KODM) values(:NUM,:NAM,:AVT,:YER,:PAB,:VOL,:COD,:DAT,:LAN,"
    ":PRIM1,0,:ANN,:PER,:KOD2,:KODM)";

// Each book's annotation, a memo for every record.
QString annotationOf(const BookRow& book) {
    // The table, the MARC file, the direct inserts and the final check share this text, so all
    // sides store the same memo. The fallback uses the generated book.number, not the NUMBERB
    // given on import.
    return book.annotation.isEmpty() ? "Аннотация книги " + QString::number(book.number)
                                     : book.annotation;
}

// The foreign table: the mapped book columns in the library's own code page.
void writeTable(const QString& file, const QList<BookRow>& books) {
    // addRecord takes its values by position, so their order below has to follow this field list.
    DbfWriter writer({{"TITLE", 'C', 80},
                      {"AUTHOR", 'C', 40},
                      {"YEAR", 'N', 4},
                      {"PUBLISHER", 'C', 40},
                      {"PAGES", 'N', 5},
                      {"CODE", 'C', 10},
                      {"LANG", 'C', 10},
                      {"ANNOT", 'M'}},
                     0xC9);
    // Windows-1251 takes one byte a character, so a width of 80 holds 80 Cyrillic letters; in
    // UTF-8 they would need 160 bytes.
    QStringEncoder cp1251("windows-1251");
    const auto bytes = [&](const QString& text) { return QByteArray(cp1251(text)); };
    for (const BookRow& book : books)
        writer.addRecord({bytes(book.title), bytes(book.author), QByteArray::number(book.year),
                          bytes(book.publisher), QByteArray::number(book.volume), bytes(book.code),
                          bytes(book.lang), bytes(annotationOf(book))});
    writer.write(file);
}

// The same books as MARC 21 records in UTF-8: what a supplier sends.
void writeMarc(const QString& file, const QList<BookRow>& books) {
    // The file is closed, and its buffer flushed, when out goes out of scope, so it is complete
    // before the import opens it.
    QFile out(file);
    check(out.open(QIODevice::WriteOnly), "cannot write the MARC file");
    // Year and pages carry extra characters here: 1999 goes out as "c1999" and 320 pages as "320
    // p.", so the import has to find the number inside the text.
    for (const BookRow& book : books)
        out.write(
            marcRecord({MarcField::data("020", {{'a', book.code.toUtf8()}}),
                        MarcField::data("041", {{'a', book.lang.toUtf8()}}),
                        MarcField::data("100", {{'a', book.author.toUtf8()}}),
                        MarcField::data("245", {{'a', book.title.toUtf8()}}),
                        MarcField::data("260", {{'b', book.publisher.toUtf8()},
                                                {'c', "c" + QByteArray::number(book.year)}}),
                        MarcField::data("300", {{'a', QByteArray::number(book.volume) + " p."}}),
                        MarcField::data("520", {{'a', annotationOf(book).toUtf8()}})}));
}

// The name includes its colon, as sqlite3_bind_parameter_index expects. SQLITE_TRANSIENT makes
// SQLite copy the bytes, which is needed because utf8 is gone when this returns, before the
// statement is stepped.
void bindText(sqlite3_stmt* statement, const char* name, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, name), utf8.constData(),
                      int(utf8.size()), SQLITE_TRANSIENT);
}

// SQLite alone: the rows the import stores, with the same values.
void insertDirect(DirectConnection& direct, const QList<BookRow>& books, int first) {
    // One transaction around all the rows keeps SQLite from committing, and syncing to disk, once
    // for each insert.
    direct.exec("BEGIN");
    sqlite3_stmt* statement = direct.prepare(InsertSql);
    const QString today = ::today().toString(Qt::ISODate);
    // Rows are numbered upwards from first, not by book.number, so they fall in the range that the
    // caller's removeImported deletes.
    int number = first;
    for (const BookRow& book : books) {
        sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":NUM"), number++);
        bindText(statement, ":NAM", book.title);
        bindText(statement, ":AVT", book.author);
        sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":YER"), book.year);
        bindText(statement, ":PAB", book.publisher);
        sqlite3_bind_int(statement, sqlite3_bind_parameter_index(statement, ":VOL"), book.volume);
        bindText(statement, ":COD", book.code);
        bindText(statement, ":DAT", today);
        bindText(statement, ":LAN", book.lang);
        bindText(statement, ":PRIM1", QString(""));
        bindText(statement, ":ANN", annotationOf(book));
        bindText(statement, ":PER", QString(""));
        bindText(statement, ":KOD2", QString(""));
        bindText(statement, ":KODM", QString(""));
        check(sqlite3_step(statement) == SQLITE_DONE, sqlite3_errmsg(direct.handle()));
        // A stepped statement refuses new bindings until it is reset, so the next book depends on
        // this.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    direct.exec("COMMIT");
}

// The title click passes only a field name; the row it is meant for is the grid's current one, so
// the cell has to be selected first.
void mapField(Tfinp& window, int row, const QString& field) {
    window.StringGrid1->setCurrentCell(row, 0);
    window.DBGrid1TitleClick(field);
}

// The open dialog makes the table's folder the current one, as the program's
// file handling expects; the measurements after this one write their files
// in the library's folder again.
struct CurrentFolderKept {
    // Read at construction, so the object must exist before the open dialog runs. The destructor
    // also restores the folder when an exception ends the measurement.
    const QString folder = QDir::currentPath();
    ~CurrentFolderKept() { QDir::setCurrent(folder); }
};

// Times the SQLite inserts first, then the window, both into the same number range of the same
// dbook table. One window serves all three runs.
double importTable() {
    const CurrentFolderKept currentFolder;
    QTemporaryDir folder;
    const QString file = folder.filePath("books.dbf");
    const QList<BookRow> books = makeBooks(1, ImportCount);
    writeTable(file, books);
    // With a highest number of 100000, first is 100001 and the last imported book is 200000, which
    // is first + ImportCount - 1.
    const int first = scalar("select max(numberb) from dbook").toInt() + 1;

    ScriptedDialogs& script = installScriptedDialogs();
    Tfinp window;
    window.show();
    DirectConnection direct;
    // Deletes by number alone, so it clears the direct inserts and the window's imports alike, and
    // nothing else may add books above first meanwhile.
    const auto removeImported = [&] {
        direct.exec(
            ("delete from DBOOK where NUMBERB >= " + QByteArray::number(first)).constData());
    };
    const double sqlite = bestSeconds(
        3, [&] { insertDirect(direct, books, first); }, removeImported);
    bool mapped = false;
    const double program = bestSeconds(
        3,
        [&] {
            script.fileAnswers.push_back(file);
            window.BitBtn2Click();
            // The mapping is made in the first run only and stays in the window for the later
            // ones, so only that run's time includes it.
            if (!mapped) {
                const QStringList fields{"TITLE",     "AUTHOR", "CODE", "YEAR",
                                         "PUBLISHER", "PAGES",  "LANG"};
                // Grid rows count from 1 and the list from 0: row 4 takes fields[3], "YEAR". The
                // annotation belongs to row 12, so it is mapped apart from these seven.
                for (int row = 1; row <= 7; ++row)
                    mapField(window, row, fields[row - 1]);
                mapField(window, 12, "ANNOT");
                mapped = true;
            }
            window.BitBtn3Click();
        },
        removeImported);
    // The count needs the last run's rows still in the table, which is why the cleanup is called
    // explicitly only after both queries.
    const int stored =
        scalar("select count(*) from dbook where numberb >= " + QString::number(first)).toInt();
    const QString last = scalar("select annot from dbook where numberb = " +
                                QString::number(first + ImportCount - 1))
                             .toString();
    removeImported();
    window.BitBtn1Click();
    // The rows are deleted and the scripted dialogs taken out before the checks, so a failed check
    // leaves neither behind for the next measurement.
    setDialogs(nullptr);
    check(stored == ImportCount, "the import stored " + std::to_string(stored) + " rows");
    check(last == annotationOf(books.last()), "the last annotation differs");
    std::fprintf(stderr, "  %d records: program %.3f s, SQLite %.3f s\n", ImportCount, program,
                 sqlite);
    return program / sqlite;
}

// The same books from a MARC file, its mapping filled by the window, against
// the dBase table's import through the same window.
double importMarc() {
    // Times both formats through the same window code, the dBase file first, and returns MARC time
    // over dBase time.
    const CurrentFolderKept currentFolder;
    QTemporaryDir folder;
    const QString dbf = folder.filePath("books.dbf");
    const QString marc = folder.filePath("books.mrc");
    const QList<BookRow> books = makeBooks(1, ImportCount);
    writeTable(dbf, books);
    writeMarc(marc, books);
    const int first = scalar("select max(numberb) from dbook").toInt() + 1;
    DirectConnection direct;
    const auto removeImported = [&] {
        direct.exec(
            ("delete from DBOOK where NUMBERB >= " + QByteArray::number(first)).constData());
    };
    ScriptedDialogs& script = installScriptedDialogs();
    // Each run gets a new window, so no mapping carries over from the run before. Making, showing
    // and destroying the window therefore count in the time of both formats.
    auto importOnce = [&](const QString& file, const QStringList& mapping) {
        return bestSeconds(
            3,
            [&] {
                Tfinp window;
                window.show();
                script.fileAnswers.push_back(file);
                window.BitBtn2Click();
                // The position in the list is the grid row: the twelfth entry, ANNOT, goes to row
                // 12. Empty entries leave their row alone, and an empty list skips the loop, so
                // the window's own mapping stands.
                for (int row = 1; row <= mapping.size(); ++row)
                    if (!mapping[row - 1].isEmpty())
                        mapField(window, row, mapping[row - 1]);
                window.BitBtn3Click();
            },
            removeImported);
    };
    const double dbase = importOnce(dbf, {"TITLE", "AUTHOR", "CODE", "YEAR", "PUBLISHER", "PAGES",
                                          "LANG", "", "", "", "", "ANNOT"});
    const double fromMarc = importOnce(marc, {}); // the usual fields of MARC 21
    // The year is the value checked because the MARC file holds it with a letter in front; a
    // matching number shows that it was parsed.
    const QString year = scalar("select yearb from dbook where numberb = " +
                                QString::number(first + ImportCount - 1))
                             .toString();
    removeImported();
    setDialogs(nullptr);
    check(year == QString::number(books.last().year),
          "the last year differs: " + year.toStdString());
    std::fprintf(stderr, "  %d records: MARC %.3f s, dBase %.3f s\n", ImportCount, fromMarc, dbase);
    return fromMarc / dbase;
}

// Initialising these constants registers the measurements before main starts; the functions run
// later, once main has built the library. The 2 is the target printed beside the ratio.
const bool registered =
    addMeasurement({"import of a 100000-record dBase table with memos", 2, importTable});
const bool marcRegistered = addMeasurement(
    {"import of 100000 MARC records against the same books from dBase", 2, importMarc});

} // namespace
