/*
 * Fills a small local library, copies it to a fresh database on the test cluster and compares the
 * two sides row by row. SetUp writes the local rows, copyLibraryToServer carries them over, and
 * localRows and serverRows read both sides into lists of the same shape, so that plain equality
 * compares them. The later tests cover a server that already holds books and a copy that breaks
 * off on a value.
 */
#include "ServerFixture.h"
#include "data/DAT.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/ServerCopy.h"
#include "support/Fixture.h"

namespace {

// A small library with the values that are easy to lose on the way: dates and
// no dates, logicals, empty text, Cyrillic, a memo with tabs, line ends and a
// backslash, an attribute whose code was deleted.
class CopyToServer : public ServerTest {
protected:
    void SetUp() override {
        // GTEST_SKIP in the base leaves just the base's SetUp, so the skip has to be asked about
        // here before going on.
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        QList<BookRow> books;
        for (int n = 1; n <= 30; ++n) {
            BookRow book;
            book.number = n;
            book.title = n % 2 ? QString("Война и мир, том %1").arg(n) : QString("Tom %1").arg(n);
            book.author = n % 3 ? "Толстой Л.Н." : "";
            book.year = 1860 + n;
            // Every fourth book has no date. The others get a day from 1 to 28: book 30 gives 30 %
            // 28 + 1 = 3, the third of January.
            book.entered = n % 4 ? QDate(2024, 1, n % 28 + 1) : QDate();
            book.annotation = n == 7 ? "строка 1\r\n\tстрока 2 \\ конец" : "";
            // Books 1 to 5 are out under loans 101 to 105, the numbers the loan loop below builds
            // with the same 100 + n. Loans 106 to 108 are already returned, so their books carry
            // 0.
            book.loan = n <= 5 ? 100 + n : 0;
            books << book;
        }
        addBooks(books);
        ReaderRow first;
        first.number = 1;
        first.tabNumber = "001";
        first.name = "Иванов И.И.";
        first.entered = QDate(2023, 9, 1);
        ReaderRow second;
        second.number = 2;
        second.name = "Петрова А.А.";
        addReaders({first, second});
        QList<LoanRow> loans;
        for (int n = 1; n <= 8; ++n)
            loans << LoanRow{100 + n,
                             n,
                             n % 2 + 1,
                             QDate(2024, 3, n),
                             n > 5 ? QDate(2024, 4, n) : QDate(),
                             n <= 5,
                             n == 2 ? "срочно" : ""};
        addLoans(loans);
        addListRows({{1, 3, "К-3", "Tom 3"}, {2, 1, "", "Иванов И.И."}});
        for (const char* sql :
             {"insert into DKPRZB (TEXT, TYP) values ('роман', 1)",
              "insert into DKPRZB (TEXT, TYP) values ('повесть', 1)",
              "insert into DKPRZB (TEXT, TYP) values ('стажёр', 2)",
              "delete from DKPRZB where KOD = 3", "insert into DPRZ values (1, 1)",
              "insert into DPRZ values (2, 7)", "insert into DARXB values (1, 7)",
              "insert into CLASB values ('УДК', 7, 12)"})
            run(sql);
    }

    static void run(const QString& sql) {
        Query query;
        query.setSql(sql);
        query.execSQL();
    }

    // Columns are named in the order of the table definition and rows sorted by rowid; serverRows
    // keeps the same column order, so a value is compared with its own counterpart.
    static QList<QVariantList> localRows(const TableDef& table) {
        QStringList names;
        for (const ColumnDef& column : table.columns)
            names << column.name;
        Query query;
        query.setSql("select " + names.join(", ") + " from " + table.name + " order by rowid");
        query.open();
        QList<QVariantList> rows;
        for (; !query.eof(); query.next()) {
            QVariantList row;
            for (int i = 0; i < query.fieldCount(); ++i)
                row << query.field(i).value();
            rows << row;
        }
        return rows;
    }

    // Sorts by orna_row, the server's counterpart of rowid, so a copy that changed the order of
    // rows would fail the comparison too. The column type passed to value() turns the server's
    // answer into the kind of QVariant the local side gives.
    QList<QVariantList> serverRows(const TableDef& table) {
        QStringList names;
        for (const ColumnDef& column : table.columns)
            names << column.name.toLower();
        Server::Connection server(conninfo());
        const Server::Result result =
            server.exec("SELECT " + names.join(", ") + " FROM orna." +
                        Server::serverTable(table.name) + " ORDER BY orna_row");
        QList<QVariantList> rows;
        for (int r = 0; r < result.rows(); ++r) {
            QVariantList row;
            for (int c = 0; c < table.columns.size(); ++c)
                row << result.value(r, c, table.columns.at(c).type);
            rows << row;
        }
        return rows;
    }

    TestLibrary library;
    QStringList progress;
};

TEST_F(CopyToServer, EveryRowArrivesAsItIsStored) {
    copyLibraryToServer(library.folder(), conninfo(),
                        [&](const QString& line) { progress << line; });
    for (const TableDef& table : libraryTables()) {
        const QList<QVariantList> local = localRows(table);
        EXPECT_EQ(serverRows(table), local) << table.name.toStdString();
    }
    EXPECT_TRUE(progress.contains("DBOOK: 30 из 30")) << progress.join('|').toStdString();
    EXPECT_TRUE(progress.contains("DGIVE: 8 из 8"));
    // The next attribute's code follows the deleted one, never reusing it.
    Server::Connection server(conninfo());
    server.run("INSERT INTO dkprzb (text, typ) VALUES ('новый', 1)");
    EXPECT_EQ(server.exec("SELECT max(kod) FROM dkprzb").text(0, 0), "4");
}

// The local library gains a 31st book between the copies, so a second copy that went through would
// show as 31 instead of 30. Without an exception the message stays empty and the comparison fails.
TEST_F(CopyToServer, AServerThatHoldsBooksIsRefusedAndKeepsWhatItHolds) {
    copyLibraryToServer(library.folder(), conninfo(), [](const QString&) {});
    run("insert into DBOOK (NUMBERB, NAMEB) values (31, 'Ещё одна')");
    std::string message;
    try {
        copyLibraryToServer(library.folder(), conninfo(), [](const QString&) {});
    } catch (const DatabaseError& error) {
        message = error.message().toStdString();
    }
    EXPECT_EQ(message, "На сервере " + Server::withoutPassword(conninfo()).toStdString() +
                           " уже есть книги: копирование отменено");
    Server::Connection server(conninfo());
    EXPECT_EQ(server.exec("SELECT count(*) FROM dbook").text(0, 0), "30");
    EXPECT_EQ(server.exec("SELECT count(*) FROM dgive").text(0, 0), "8");
}

TEST_F(CopyToServer, AFailedCopyLeavesTheServerEmpty) {
    // A book the server's integer column cannot hold stops the copy half way.
    run("insert into DGIVE (NUMBERG, NUMBERB, NUMBERP) values (9999999999, 1, 1)");
    // 9999999999 is beyond 2147483647, the largest four-byte integer. The bad row is in DGIVE
    // while the count below is of dbook, so the copy has to be undone as a whole. The count needs
    // dbook to exist: the rows go, the table stays.
    EXPECT_THROW(copyLibraryToServer(library.folder(), conninfo(), [](const QString&) {}),
                 DatabaseError);
    Server::Connection server(conninfo());
    EXPECT_EQ(server.exec("SELECT count(*) FROM dbook").text(0, 0), "0");
}

} // namespace
