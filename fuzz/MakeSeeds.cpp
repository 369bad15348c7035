// Writes the seed corpora of the harnesses, made from the formats by the
// program's own writers, and the inputs that once found a fault:
//   orna_fuzz_seeds FOLDER  ->  FOLDER/<harness>/seed-*, FOLDER/<harness>/fault-*
#include "classification/ClassificationFile.h"
#include "data/Backup.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "fuzz/FuzzSupport.h"
#include "support/DbfWriter.h"
#include "support/ParadoxWriter.h"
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

QString out;
QTemporaryDir work;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& harness, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(out + '/' + harness);
    writeFile(out + '/' + harness + '/' + name, bytes);
}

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
    put("dbf", "seed-memo", joinTableAndMemo(readAll(path), readAll(work.filePath("B.dbt"))));

    DbfWriter plain({{"CODE", 'C', 8}, {"PRICE", 'N', 8, 2}});
    plain.addRecord({"A-1", "12.50"});
    plain.write(work.filePath("P.DBF"));
    put("dbf", "seed-plain", joinTableAndMemo(readAll(work.filePath("P.DBF")), {}));

    // A memo block number whose offset overflows: a C field of 20 turned into a memo field.
    DbfWriter wide({{"NOTE", 'C', 20}});
    wide.addRecord({"999999999999999999"});
    wide.write(work.filePath("W.DBF"));
    QByteArray table = readAll(work.filePath("W.DBF"));
    table[0] = char(0x83);
    table[32 + 11] = 'M';
    put("dbf", "fault-memo-block-overflow", joinTableAndMemo(table, QByteArray(1024, '\0')));

    // A table whose only field holds Visual FoxPro's null flags, no column
    // of the user's: its rows are rows of no columns.
    QByteArray flags(32, '\0');
    flags[0] = 0x03;
    flags[4] = 2;  // records
    flags[8] = 65; // header length
    flags[10] = 2; // record length: the deletion mark and the flags
    QByteArray field("_NULLFLAGS", 10);
    field.resize(32, '\0');
    field[11] = '0';
    field[16] = 1;
    put("dbf", "fault-no-columns",
        joinTableAndMemo(flags + field + "\x0D" + QByteArray(" \0 \0\x1A", 5), {}));
}

QByteArray paradox(const std::vector<ParadoxField>& fields,
                   const std::vector<QByteArray>& records) {
    const QString path = work.filePath("X.DB");
    writeParadoxTable(path, fields, records);
    return readAll(path);
}

// 17 bytes of a positive BCD number with two decimals: 12.34.
QByteArray bcd1234() {
    QByteArray bytes(17, '\0');
    bytes[0] = char(0x82);
    bytes[15] = char(0x12);
    bytes[16] = char(0x34);
    return bytes;
}

void paradoxSeeds() {
    const QByteArray blank4(4, '\0');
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
    put("paradox", "seed-alpha",
        joinTableAndMemo(
            paradox({{"NAME", pxfAlpha, 20}, {"CODE", pxfAutoInc, 4}},
                    {QByteArray("Tolstoy").leftJustified(20, '\0') + paradoxLong(1),
                     QByteArray("\xD2\xEE\xEB\xF1\xF2\xEE\xE9").leftJustified(20, '\0') +
                         paradoxLong(2)}),
            {}));
    // A memo of 30 bytes in a block of its own beside a short one in the record.
    QByteArray memo(8192, '\0');
    memo[4096] = 2;
    memo[4096 + 3] = 30;
    memo.replace(4096 + 9, 30, QByteArray(30, 'm'));
    QByteArray longMemo(20, '\0');
    longMemo[10] = char(0xFF);
    longMemo[11] = char(0x10);
    longMemo[14] = 30;
    QByteArray shortMemo("inline", 6);
    shortMemo.resize(20, '\0');
    shortMemo[14] = 6;
    put("paradox", "seed-memo",
        joinTableAndMemo(paradox({{"M", pxfMemoBLOb, 20}}, {longMemo, shortMemo}), memo));

    put("paradox", "fault-blank-long",
        joinTableAndMemo(paradox({{"L", pxfLong, 4}, {"A", pxfAutoInc, 4}}, {blank4 + blank4}),
                         {}));
    put("paradox", "fault-timestamp-out-of-range",
        joinTableAndMemo(paradox({{"T", pxfTimestamp, 8}}, {paradoxDouble(3.6838e279)}), {}));
    put("paradox", "fault-bcd-decimals",
        joinTableAndMemo(paradox({{"B", pxfBCD, 17, 2}}, {bcd1234()}), {}));
    put("paradox", "fault-bcd-17-decimals",
        joinTableAndMemo(paradox({{"B", pxfBCD, 17, 17}}, {bcd1234()}), {}));
    put("paradox", "fault-empty-memo-file",
        joinTableAndMemo(paradox({{"M", pxfMemoBLOb, 20}}, {longMemo}), QByteArray(1, '\0')));
}

void ownTableSeeds() {
    put("own_table", "seed-table",
        sqliteFile(
            "CREATE TABLE T (N INTEGER, NAME TEXT, D DATE, B BOOLEAN, M CLOB);"
            "INSERT INTO T VALUES (1, 'Книга', '2024-01-10', 1, 'memo'), (2, NULL, NULL, 0, '');"));
    put("own_table", "seed-indexed",
        sqliteFile("CREATE TABLE T (K INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT);"
                   "CREATE INDEX T_V ON T (V); INSERT INTO T (V) VALUES ('a'), ('b');"));
    put("own_table", "fault-without-rowid",
        sqliteFile("CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT) WITHOUT ROWID;"
                   "INSERT INTO T VALUES (1, 'a'), (2, 'b');"));
    put("own_table", "fault-generated-zeroblob",
        sqliteFile("CREATE TABLE T (A INTEGER, B BLOB AS (zeroblob(500000000)));"
                   "INSERT INTO T (A) VALUES (1), (2), (3), (4), (5), (6), (7), (8);"));
}

void classificationSeeds() {
    put("lbr", "seed-tree",
        classificationBytes(
            {{0, "Наука"}, {1, "Математика"}, {2, "Алгебра"}, {1, "Физика"}, {0, "Искусство"}}));
    static const char lineEnds[] = "A\r\n\tB\r \tC\n\t\tD\r\n E\0F\r\n";
    put("lbr", "seed-line-ends", QByteArray(lineEnds, sizeof lineEnds - 1));
    put("lbr", "seed-empty", "");
}

void layoutSeeds() {
    put("rpt", "seed-two-columns",
        "n\r\nx\r\nn\r\n\xD1\xEF\xE8\xF1\xEE\xEA\r\nNUMBERB\r\n\xCD\xEE\xEC\r\n60\r\nNAMEB\r\n"
        "\xCD\xE0\xE7\r\n240\r\n");
    put("rpt", "seed-bad-width", "x\r\nx\r\nx\r\nT\r\nA\r\na\r\nwide\r\n");
    QByteArray wide = "n\r\nn\r\nn\r\nT\r\n";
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
        Database library;
        library.setStartFolder(start);
        library.setTables(libraryTables());
        library.open();
    }
    exec(start + "/dat/DBOOK.db",
         "INSERT INTO DBOOK (NUMBERB, NAMEB) VALUES (1, 'Книга'), (2, 'Том')");
    exec(start + "/dat/DKPRZB.db", "INSERT INTO DKPRZB (TEXT, TYP) VALUES ('автор', 1)");
    const QString snapshot = work.filePath("library.orna");
    backupLibrary(start, snapshot);
    put("snapshot", "seed-library", readAll(snapshot));

    QStringList columns;
    for (const ColumnDef& column : libraryTables().first().columns)
        columns << column.name;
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
    for (const auto& [name, sql] : faults) {
        const QString changed = work.filePath(name + ".orna");
        QFile::copy(snapshot, changed);
        exec(changed, sql);
        put("snapshot", name, readAll(changed));
    }
}

void statementSeeds() {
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orna_fuzz_seeds FOLDER\n");
        return 2;
    }
    out = QString::fromLocal8Bit(argv[1]);
    QDir(out).removeRecursively();
    dbaseSeeds();
    paradoxSeeds();
    ownTableSeeds();
    classificationSeeds();
    layoutSeeds();
    snapshotSeeds();
    statementSeeds();
    return 0;
}
