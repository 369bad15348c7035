// Writes the seed corpora of the harnesses, made from the formats by the
// program's own writers, and the inputs that once found a fault:
//   orna_fuzz_seeds FOLDER  ->  FOLDER/<harness>/seed-*, FOLDER/<harness>/fault-*
#include "classification/ClassificationFile.h"
#include "data/Backup.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/foreign/MarcFile.h"
#include "fuzz/FuzzSupport.h"
#include "support/DbfWriter.h"
#include "support/MarcWriter.h"
#include "support/ParadoxWriter.h"
#include "zclient/CatalogueServers.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
extern "C" {
#include <paradox.h>
}

namespace {

// Set by main before the first seed is written, since put builds its paths from it.
QString out;
// Shared by the functions below for files on their way to becoming seeds. Several names in it are
// reused, so the bytes must be read back before the next file of that name is made.
QTemporaryDir work;

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the harness's folder when needed and replaces a seed of the same name. A failed write
// aborts the program through writeFile.
void put(const QString& harness, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(out + '/' + harness);
    writeFile(out + '/' + harness + '/' + name, bytes);
}

// Runs one or more statements separated by semicolons, creating the database file if there is
// none. The first failing statement ends the program with status 1. The connection is closed on
// return, so the caller can read the finished file's bytes.
void exec(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), message);
        std::exit(1);
    }
    sqlite3_close(db);
}

// The bytes of an SQLite file made by the statements.
QByteArray sqliteFile(const QString& sql) {
    // The same name serves every call. Without the removal, the second CREATE TABLE T would meet
    // the table of the first call and fail.
    const QString file = work.filePath("made.db");
    QFile::remove(file);
    exec(file, sql);
    return readAll(file);
}

void dbaseSeeds() {
    DbfWriter books(
        {{"NUMBER", 'N', 6}, {"TITLE", 'C', 30}, {"GIVEN", 'D'}, {"HERE", 'L'}, {"NOTE", 'M'}});
    books.addRecord({"1", "War and peace", "20240110", "T", "a long memo"});
    books.addRecord({"2", "\xC0\xE7\xE1\xF3\xEA\xE0", "", "F", ""});
    books.addRecord({"3", "deleted", "19991231", "?", "x"}, true);
    const QString path = work.filePath("B.DBF");
    books.write(path);
    // The memo file is looked for as B.dbt beside the table, so this name has to match what the
    // writer makes of B.DBF.
    put("dbf", "seed-memo", joinTableAndMemo(readAll(path), readAll(work.filePath("B.dbt"))));

    DbfWriter plain({{"CODE", 'C', 8}, {"PRICE", 'N', 8, 2}});
    plain.addRecord({"A-1", "12.50"});
    plain.write(work.filePath("P.DBF"));
    // With an empty memo nothing follows the table in the input, and splitTableAndMemo reports no
    // memo file at all.
    put("dbf", "seed-plain", joinTableAndMemo(readAll(work.filePath("P.DBF")), {}));

    // A memo block number whose offset overflows: a C field of 20 turned into a memo field.
    DbfWriter wide({{"NOTE", 'C', 20}});
    // The 18 digits still fit a signed 64-bit integer, whose limit is about 9.22e18, but
    // multiplied by a block size of 512 they no longer do.
    wide.addRecord({"999999999999999999"});
    wide.write(work.filePath("W.DBF"));
    QByteArray table = readAll(work.filePath("W.DBF"));
    table[0] = char(0x83);
    // The first field's descriptor follows the 32-byte header and has its type at byte 11.
    // Changing the type alone keeps the field's 20 bytes and so the record length.
    table[32 + 11] = 'M';
    put("dbf", "fault-memo-block-overflow", joinTableAndMemo(table, QByteArray(1024, '\0')));

    // A table whose only field holds Visual FoxPro's null flags, no column
    // of the user's: its rows are rows of no columns.
    QByteArray flags(32, '\0');
    flags[0] = 0x03;
    flags[4] = 2;  // records
    // 65 is the 32-byte header, one descriptor of 32 bytes and the 0x0D that ends the descriptors.
    flags[8] = 65; // header length
    flags[10] = 2; // record length: the deletion mark and the flags
    QByteArray field("_NULLFLAGS", 10);
    field.resize(32, '\0');
    field[11] = '0';
    field[16] = 1;
    // The length 5 is given because the data holds zero bytes, at which a plain string would end:
    // two records of a space and a zero byte, then the end mark 0x1A.
    put("dbf", "fault-no-columns",
        joinTableAndMemo(flags + field + "\x0D" + QByteArray(" \0 \0\x1A", 5), {}));
}

// Each record is the raw bytes of its fields joined in field order, so its size must be the sum of
// their lengths. Every call overwrites X.DB and returns its contents.
QByteArray paradox(const std::vector<ParadoxField>& fields,
                   const std::vector<QByteArray>& records) {
    const QString path = work.filePath("X.DB");
    writeParadoxTable(path, fields, records);
    return readAll(path);
}

// 17 bytes of a positive BCD number with two decimals: 12.34.
QByteArray bcd1234() {
    // After the first byte, which gives sign and decimals, come 16 bytes of two digits each. The
    // last two hold the digits 1234, and two decimals make that 12.34.
    QByteArray bytes(17, '\0');
    bytes[0] = char(0x82);
    bytes[15] = char(0x12);
    bytes[16] = char(0x34);
    return bytes;
}

void paradoxSeeds() {
    const QByteArray blank4(4, '\0');
    // The fields take 4 + 2 + 8 + 8 + 4 + 4 + 1 = 31 bytes, so the second record's 31 zero bytes
    // leave every field blank.
    put("paradox", "seed-numbers",
        joinTableAndMemo(
            paradox({{"L", pxfLong, 4},
                     {"S", pxfShort, 2},
                     {"N", pxfNumber, 8},
                     {"C", pxfCurrency, 8},
                     {"D", pxfDate, 4},
                     {"T", pxfTime, 4},
                     {"B", pxfLogical, 1}},
                    {paradoxLong(7) + paradoxShort(-3) + paradoxDouble(2.5) + paradoxDouble(9.99) +
                         paradoxLong(730120) + paradoxLong(3600000) + QByteArray(1, '\x81'),
                     QByteArray(31, '\0')}),
            {}));
    // Names are filled with zero bytes to the field's 20, which puts the 4-byte number after them
    // at its place. The second name has bytes above 0x7F, so reading it depends on the code page.
    put("paradox", "seed-alpha",
        joinTableAndMemo(
            paradox({{"NAME", pxfAlpha, 20}, {"CODE", pxfAutoInc, 4}},
                    {QByteArray("Tolstoy").leftJustified(20, '\0') + paradoxLong(1),
                     QByteArray("\xD2\xEE\xEB\xF1\xF2\xEE\xE9").leftJustified(20, '\0') +
                         paradoxLong(2)}),
            {}));
    // A memo of 30 bytes in a block of its own beside a short one in the record.
    QByteArray memo(8192, '\0');
    // The first 4096 bytes stay zero and pass as the file's header block. The memo's block starts
    // at 4096 with type 2, its length at byte 3 and its text at byte 9, where ParadoxMemo::read
    // looks for them.
    memo[4096] = 2;
    memo[4096 + 3] = 30;
    memo.replace(4096 + 9, 30, QByteArray(30, 'm'));
    // A field of 20 bytes has a leader of 10, then the pointer. Bytes FF 10 00 00 are the offset
    // 0x10FF: block 4096, index FF for a block of its own. The length 30 exceeds the leader, so
    // the memo file is read. The short memo's 6 bytes fit the leader, so its zero offset is not
    // used.
    QByteArray longMemo(20, '\0');
    longMemo[10] = char(0xFF);
    longMemo[11] = char(0x10);
    longMemo[14] = 30;
    QByteArray shortMemo("inline", 6);
    shortMemo.resize(20, '\0');
    shortMemo[14] = 6;
    put("paradox", "seed-memo",
        joinTableAndMemo(paradox({{"M", pxfMemoBLOb, 20}}, {longMemo, shortMemo}), memo));

    // A blank is stored as four zero bytes. Stored numbers have their sign bit flipped, so taken
    // as a number the blank would be -2147483648.
    put("paradox", "fault-blank-long",
        joinTableAndMemo(paradox({{"L", pxfLong, 4}, {"A", pxfAutoInc, 4}}, {blank4 + blank4}),
                         {}));
    // The field holds a double, here far beyond the range of a 64-bit integer, so converting it to
    // one has no defined result.
    put("paradox", "fault-timestamp-out-of-range",
        joinTableAndMemo(paradox({{"T", pxfTimestamp, 8}}, {paradoxDouble(3.6838e279)}), {}));
    put("paradox", "fault-bcd-decimals",
        joinTableAndMemo(paradox({{"B", pxfBCD, 17, 2}}, {bcd1234()}), {}));
    // The value is the same as in the seed before, with two decimals in its own first byte, while
    // the field is declared with 17, so the two disagree.
    put("paradox", "fault-bcd-17-decimals",
        joinTableAndMemo(paradox({{"B", pxfBCD, 17, 17}}, {bcd1234()}), {}));
    // One byte, and not none, because an empty memo would mean no memo file. The record points to
    // block 4096, but ParadoxMemo already refuses a file this short.
    put("paradox", "fault-empty-memo-file",
        joinTableAndMemo(paradox({{"M", pxfMemoBLOb, 20}}, {longMemo}), QByteArray(1, '\0')));
}

void ownTableSeeds() {
    // The second row has NULLs beside an empty text, two values a reader has to tell apart.
    put("own_table", "seed-table",
        sqliteFile(
            "CREATE TABLE T (N INTEGER, NAME TEXT, D DATE, B BOOLEAN, M CLOB);"
            "INSERT INTO T VALUES (1, 'Книга', '2024-01-10', 1, 'memo'), (2, NULL, NULL, 0, '');"));
    // AUTOINCREMENT makes SQLite add its own sqlite_sequence table, so the file holds an index and
    // a second table besides T.
    put("own_table", "seed-indexed",
        sqliteFile("CREATE TABLE T (K INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT);"
                   "CREATE INDEX T_V ON T (V); INSERT INTO T (V) VALUES ('a'), ('b');"));
    // Such a table has no rowid column, so a query that names rowid fails on it.
    put("own_table", "fault-without-rowid",
        sqliteFile("CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT) WITHOUT ROWID;"
                   "INSERT INTO T VALUES (1, 'a'), (2, 'b');"));
    // The generated column is virtual, the default, so its blob is computed when read and not
    // stored. The file stays small while reading all eight rows asks for 8 times 500 million
    // bytes, each blob within SQLite's default limit of a billion.
    put("own_table", "fault-generated-zeroblob",
        sqliteFile("CREATE TABLE T (A INTEGER, B BLOB AS (zeroblob(500000000)));"
                   "INSERT INTO T (A) VALUES (1), (2), (3), (4), (5), (6), (7), (8);"));
}

void classificationSeeds() {
    put("lbr", "seed-tree",
        classificationBytes(
            {{0, "Наука"}, {1, "Математика"}, {2, "Алгебра"}, {1, "Физика"}, {0, "Искусство"}}));
    // Mixes CRLF, CR and LF line ends, a space before a tab and a zero byte within a line. The
    // size comes from sizeof, less the closing zero, because counting up to the first zero byte
    // would cut the text after E.
    static const char lineEnds[] = "A\r\n\tB\r \tC\n\t\tD\r\n E\0F\r\n";
    put("lbr", "seed-line-ends", QByteArray(lineEnds, sizeof lineEnds - 1));
    put("lbr", "seed-empty", "");
}

void layoutSeeds() {
    // Three one-letter lines and a title are followed by three lines for each column: field,
    // heading and width. The next seed keeps this shape but has a word where the width belongs.
    put("rpt", "seed-two-columns",
        "n\r\nx\r\nn\r\n\xD1\xEF\xE8\xF1\xEE\xEA\r\nNUMBERB\r\n\xCD\xEE\xEC\r\n60\r\nNAMEB\r\n"
        "\xCD\xE0\xE7\r\n240\r\n");
    put("rpt", "seed-bad-width", "x\r\nx\r\nx\r\nT\r\nA\r\na\r\nwide\r\n");
    QByteArray wide = "n\r\nn\r\nn\r\nT\r\n";
    // Each column adds 10 bytes, so the file is about 160 kB: small as an input, yet very wide as
    // a layout.
    for (int c = 0; c < 16000; ++c)
        wide += "F\r\nt\r\n10\r\n";
    put("rpt", "fault-16000-columns", wide);
}

void snapshotSeeds() {
    const QString start = work.filePath("library");
    QDir().mkpath(start + "/clas");
    QDir().mkpath(start + "/rep");
    writeFile(start + "/clas/udc.lbr", "A\r\n\tB\r\n");
    writeFile(start + "/rep/books.rpt", "x\r\nn\r\nn\r\nT\r\n");
    {
        // The block destroys the Database before the statements below change its files through
        // connections of their own.
        Database library;
        library.setStartFolder(start);
        library.setTables(libraryTables());
        library.open();
    }
    // The INSERTs rely on tables made while the library was open. On a missing file exec would
    // start an empty database, and the INSERT would end the program.
    exec(start + "/dat/DBOOK.db",
         "INSERT INTO DBOOK (NUMBERB, NAMEB) VALUES (1, 'Книга'), (2, 'Том')");
    exec(start + "/dat/DKPRZB.db", "INSERT INTO DKPRZB (TEXT, TYP) VALUES ('автор', 1)");
    const QString snapshot = work.filePath("library.orna");
    backupLibrary(start, snapshot);
    put("snapshot", "seed-library", readAll(snapshot));

    // The first table has to be DBOOK: the fault without rowid rebuilds DBOOK from these names,
    // and INSERT with SELECT * matches columns by position, not by name.
    QStringList columns;
    for (const ColumnDef& column : libraryTables().first().columns)
        columns << column.name;
    // The first makes clas/x both a file and the folder of clas/x/y. The second puts a view in
    // place of the table, whose recursion has no end: each row's path is one letter longer than
    // the last. The third needs NUMBERB filled and unique, as the rows 1 and 2 are. The last edits
    // the stored definition of sqlite_sequence, which SQLite permits only with writable_schema on,
    // so that its column name becomes nbme.
    const QList<std::pair<QString, QString>> faults = {
        {"fault-file-and-folder",
         "DELETE FROM ORNA_FILES; INSERT INTO ORNA_FILES VALUES ('clas/udc.lbr', 'replaced'), "
         "('clas/x', 'a'), ('clas/x/y', 'b')"},
        {"fault-recursive-view",
         "DROP TABLE ORNA_FILES; CREATE VIEW ORNA_FILES AS WITH RECURSIVE p(PATH, DATA) AS "
         "(SELECT 'clas/a', x'00' UNION ALL SELECT PATH || 'a', DATA FROM p) SELECT * FROM p"},
        {"fault-without-rowid",
         "ALTER TABLE DBOOK RENAME TO OLD; CREATE TABLE DBOOK (" + columns.join(", ") +
             ", PRIMARY KEY (NUMBERB)) WITHOUT ROWID; INSERT INTO DBOOK SELECT * FROM OLD; "
             "DROP TABLE OLD"},
        {"fault-sequence-definition",
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = replace(sql, '(name,', "
         "'(nbme,') WHERE name = 'sqlite_sequence'"},
    };
    // Each fault starts from a fresh copy, so faults do not add up and the good snapshot stays as
    // it was. QFile::copy does not overwrite, so the fault names must differ.
    for (const auto& [name, sql] : faults) {
        const QString changed = work.filePath(name + ".orna");
        QFile::copy(snapshot, changed);
        exec(changed, sql);
        put("snapshot", name, readAll(changed));
    }
}

void statementSeeds() {
    // Colons inside quotes, brackets and comments are not parameters: in seed-literals only :n1
    // is. The zero byte needs the explicit length 15, or the text would end after :a. In the last
    // text SQLite's own tokenizer takes :a(x) and :b::c as single names, while the space after :d
    // ends that one.
    const QList<std::pair<QString, QByteArray>> texts = {
        {"seed-select", "SELECT * FROM 'dat\\dBOOK' WHERE NUMBERB=:N and NAMEB like :Title"},
        {"seed-insert", "INSERT INTO dat\\dGIVE (NUMBERG, NUMBERB) VALUES (:G, :B) -- :comment"},
        {"seed-literals", "select ':x' a, \":y\" from T where A=:n1 /* :w */ and B=[:z]"},
        {"fault-parameter-beyond-ascii", "SELECT * FROM DBOOK WHERE NUMBERB = :№"},
        {"fault-parameter-nul", QByteArray("SELECT :a\0 , :b", 15)},
        {"fault-parameter-tcl-form", "SELECT :a(x), :b::c, :d (e)"},
    };
    for (const auto& [name, text] : texts)
        put("statement", name, text);
}

// The first byte of a MARC input: the file's kind (bit 0: MARCXML) and the
// character set chosen (the rest: 0 for what the records name, else the
// number of the set in MarcFile::characterSets() counted from 1).
QByteArray marcInput(bool xml, int set, const QByteArray& file) {
    // Set 3 of a plain MARC file gives 3 * 2 = 6, and MARCXML with no set chosen gives 1. The set
    // has seven bits, so its number must stay below 128.
    return QByteArray(1, char((set << 1) | (xml ? 1 : 0))) + file;
}

// A literal is split after \xE2 because the letter e that follows is a hex digit and would be read
// as part of the escape.
void marcSeeds() {
    const QByteArray utf8 = marcRecord(
        {MarcField::control("001", "ocm1"),
         MarcField::control("008", "740101s1974    ru            000 0 rus d"),
         MarcField::data("020", {{'a', "9785170902611"}}),
         MarcField::data("100", {{'a', "Толстой, Лев"}}),
         MarcField::data("245", {{'a', "Война и мир"}, {'b', "роман"}}),
         MarcField::data("260", {{'b', "Наука"}, {'c', "[c1974]"}}),
         MarcField::data("300", {{'a', "xii, 320 p."}}), MarcField::data("700", {{'a', "Первый"}}),
         MarcField::data("700", {{'a', "Второй"}})});
    // MARC-8: an acute before its letter, and Cyrillic through its escape.
    const QByteArray marc8 =
        marcRecord({MarcField::data("100", {{'a', "Caf\xE2"
                                                  "e"}}),
                    MarcField::data("245", {{'a', "\x1B(N\xF7\xCF\xCA\xCE\xC1\x1B(B and peace"}})},
                   ' ');
    const QByteArray cp1251 = marcRecord(
        {unimarcGeneral("89"),
         MarcField::data("200", {{'a', "\xC2\xEE\xE9\xED\xE0"}, {'e', "\xF0\xEE\xEC\xE0\xED"}}),
         MarcField::data("210", {{'c', "\xCD\xE0\xF3\xEA\xE0"}, {'d', "1974"}}),
         MarcField::data("700", {{'a', "\xD2\xEE\xEB\xF1\xF2\xEE\xE9"}})},
        ' ');
    const QByteArray rusmarc =
        marcRecord({unimarcGeneral("50"), MarcField::data("200", {{'a', "Анна Каренина"}}),
                    MarcField::data("215", {{'a', "864 с."}})},
                   ' ');
    // Two records back to back, so the reader has to find the second from where the first ends.
    put("marc", "seed-marc21-utf8", marcInput(false, 0, utf8 + utf8));
    put("marc", "seed-marc21-marc8", marcInput(false, 0, marc8));
    // The records name different character sets, so the set has to be taken from each record and
    // not once for the file. A line end stands between them.
    put("marc", "seed-unimarc-cp1251", marcInput(false, 0, cp1251 + "\r\n" + rusmarc));
    const QStringList sets = MarcFile::characterSets();
    // Set numbers count from 1 because 0 leaves the choice to the records. The two records are in
    // different encodings, so whichever set is chosen, at least one of them is read in a set it
    // was not written in. The set names become file names.
    for (int s = 0; s < sets.size(); ++s)
        put("marc", "seed-chosen-" + sets[s], marcInput(false, s + 1, cp1251 + marc8));
    const QByteArray collection =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n"
        "<record><leader>00000nam a2200000   4500</leader>"
        "<controlfield tag=\"001\">x1</controlfield>"
        "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Война</subfield>"
        "<subfield code=\"b\">и мир</subfield></datafield>"
        "<datafield tag=\"700\" ind1=\" \" ind2=\" \"><subfield code=\"a\">A</subfield>"
        "</datafield></record>\n"
        "<record><leader>00000nam a2200000   4500</leader>"
        "<datafield tag=\"200\" ind1=\" \" ind2=\" \"><subfield code=\"a\">T</subfield>"
        "</datafield></record>\n</collection>\n";
    // The two records carry different fields, one with 245 and 700 and the other with just 200.
    put("marc", "seed-marcxml-collection", marcInput(true, 0, collection));
    // A single record as the root, with no collection and no namespace. Its text is in single
    // bytes, as the XML declaration says, not in UTF-8.
    put("marc", "seed-marcxml-record",
        marcInput(true, 0,
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?><record>"
                  "<leader>00000nam  2200000   4500</leader><datafield tag=\"245\" ind1=\"0\" "
                  "ind2=\"0\"><subfield code=\"a\">\xCA\xED\xE8\xE3\xE0</subfield>"
                  "</datafield></record>"));
    // The first five characters, where a record has its length in digits, are letters.
    put("marc", "seed-not-marc", marcInput(false, 0, "plain text, not a record\n"));
    // A leader giving 8-byte indicators and subfield codes: YAZ reads past the
    // record when shown whole unchecked.
    QByteArray wideCodes = cp1251;
    // Leader bytes 10 and 11 give the lengths of the indicators and of the subfield codes. Two
    // characters replace two, so the record's length and field offsets still hold.
    wideCodes.replace(10, 2, "88");
    put("marc", "fault-leader-code-lengths", marcInput(false, 3, wideCodes));
    // MARC-8 combining marks ending subfields and one as a subfield's code:
    // YAZ's MARC-8 reader takes the code for the start of a longer
    // character, steps over the field's end and reads past the record.
    put("marc", "fault-marc8-trailing-marks",
        marcInput(false, 0,
                  marcRecord({MarcField::data("245", {{'a', "Title\xE2"}, {'b', "x\xEB\xF2"}}),
                              MarcField::data("700", {{'a', "A"}, {'\xF1', "\xEE\xE9"}})},
                             ' ')));
    // An escape with no set after it at a subfield's end: YAZ's MARC-8
    // decoder reads past the text and counts the bytes left below zero.
    put("marc", "fault-marc8-cut-escape",
        marcInput(false, 1,
                  marcRecord({MarcField::data("245", {{'a', "\xF0\xEE\x1B\xE0\xED"}})}, ' ')));
}

void cataloguesSeeds() {
    const QString file = work.filePath("catalogues.conf");
    CatalogueServers::save(file, {{"Локальный", "localhost:2100/Default", "MARC21", ""},
                                  {"РГБ", "http://localhost:8080/sru", "RUSMARC", "cp1251"},
                                  {"U", "z.example:210/db", "UNIMARC", "utf-8"}});
    put("catalogues_conf", "seed-three", readAll(file));
    // Written by hand for what a person's editing may leave: LF line ends, a comment, an empty
    // line, a line of blanks, and a last line with an empty character set and no line end.
    put("catalogues_conf", "seed-lf-and-comments",
        "# comment\n\nA\tb:1/c\tMARC21\tmarc-8\n  \t\nB\thttp://x\tUNIMARC\t");
    // MARC is none of the three format names used in the seeds above.
    put("catalogues_conf", "seed-bad-format", "A\tb:1/c\tMARC\t\r\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orna_fuzz_seeds FOLDER\n");
        return 2;
    }
    out = QString::fromLocal8Bit(argv[1]);
    // Everything under the given folder is deleted first, so no seed of an earlier run remains;
    // the folder must hold nothing else worth keeping.
    QDir(out).removeRecursively();
    // These calls do not depend on one another's results, so their order is free once out is set.
    dbaseSeeds();
    paradoxSeeds();
    ownTableSeeds();
    classificationSeeds();
    layoutSeeds();
    snapshotSeeds();
    statementSeeds();
    marcSeeds();
    cataloguesSeeds();
    return 0;
}
