/*
 * Checks the text file that the print dialog writes for each kind of list, byte by byte and by the
 * positions of its column bars. A test puts rows into the tables, calls print with a kind and
 * compares the file with the four heading lines plus the expected rows. Kinds 1 and 2 take the
 * books or readers named in the service list, while kind 3 walks the shared loan query, which has
 * to be open beforehand. The viewer starts after the file is written, and an error on the way
 * leaves it unstarted.
 */
#include "PrintFixture.h"
#include "support/TestBackend.h"
#include "text/TextFile.h"
#include <QDir>

namespace {

using PrintList = PrintDialogTest;

BookRow book(int number, const QString& code, const QString& title, const QString& author,
             int year) {
    BookRow row;
    row.number = number;
    row.code = code;
    row.title = title;
    row.author = author;
    row.year = year;
    return row;
}

ReaderRow reader(int number, const QString& tabNumber, const QString& name, const QString& job,
                 int year) {
    ReaderRow row;
    row.number = number;
    row.tabNumber = tabNumber;
    row.name = name;
    row.job = job;
    row.year = year;
    return row;
}

// Gives the book tests a list whose order differs from that of the numbers. For book 3 the list
// row has a shorter title than the book table, so a printed row shows which of the two was used.
void addBookList() {
    addBooks({book(1, "Ш100", "Война и мир", "Толстой Л.Н.", 1980),
              book(2, "Ш200", "Не в списке", "Никто", 2000),
              book(3, "", "Справочник по элементарной математике и физике",
                   "Выгодский Марк Яковлевич, Бронштейн", 1985),
              book(123456, "ABCDEFGHIJ", "Теория чисел", "Виноградов И.М.", 1972)});
    // Book 1 twice; reader 2 and book 2 share no row with the book list.
    addListRows({{1, 1, "Ш100", "Война и мир"},
                 {1, 123456, "ABCDEFGHIJ", "Теория чисел"},
                 {1, 3, "", "Справочник"},
                 {1, 1, "Ш100", "Война и мир"},
                 {2, 2, "Т-2", "Читатель"}});
}

TEST_F(PrintList, BooksOfTheServiceList) {
    addBookList();
    print(1);
    // Book 1 appears once although it is listed twice, and the rows come in rising number, not in
    // list order. Titles are padded to 36 places and authors to 26, the last place being a blank
    // even when the text is cut at 35 or 25.
    const QStringList rows{
        "    1|Ш100    |Война и мир" + blanks(25) + "|Толстой Л.Н." + blanks(14) + "|1980",
        "    3|" + blanks(8) +
            "|Справочник по элементарной математи |Выгодский Марк Яковлевич, |1985",
        "123456|ABCDEFGHIJ |Теория чисел" + blanks(24) + "|Виноградов И.М." + blanks(11) + "|1972"};
    EXPECT_EQ(printed(), fileOf(bookHeading() + rows));
    // Positions count from 1. Columns of 5, 8, 36 and 26 places, each followed by a bar, put the
    // bars at 6, 15, 52 and 79, and the year starts at 80.
    EXPECT_EQ(bars(bookHeading()[2]), (QList<int>{6, 15, 52, 79}));
    EXPECT_EQ(bars(rows[0]), (QList<int>{6, 15, 52, 79}));
    EXPECT_EQ(rows[0].indexOf("1980") + 1, 80);
    // One digit and three characters of code too many move the later bars by one and four.
    EXPECT_EQ(bars(rows[2]), (QList<int>{7, 19, 56, 83}));
    EXPECT_EQ(script->viewed, QStringList{"text"});
    // The dialog's own query, found by its object name, must be closed again after printing,
    // unlike the shared loan query of kind 3.
    auto* dialogQuery = FPRN->findChild<Query*>("Qpr");
    ASSERT_NE(dialogQuery, nullptr);
    EXPECT_FALSE(dialogQuery->active());
}

TEST_F(PrintList, ReadersOfTheServiceList) {
    addReaders({reader(7, "Т-15", "Иванов Иван Иванович", "Цех 5", 1970),
                reader(8, "12345678", "Константинопольский Александр Вениаминович",
                       "Отдел главного механика, участок 3", 1990),
                reader(9, "Т-9", "Не в списке", "Цех 1", 1980)});
    // The last row belongs to the book list but carries the number of reader 9. That reader must
    // not be printed, so the kind has to be matched as well as the number.
    addListRows({{2, 7, "Т-15", "Иванов"},
                 {2, 8, "12345678", "Константинопольский"},
                 {1, 9, "Ш9", "книга с номером читателя"}});
    print(2);
    const QStringList rows{
        "    7|Т-15    |Иванов Иван Иванович" + blanks(16) + "|Цех 5" + blanks(21) + "|1970",
        "    8|12345678 |Константинопольский Александр Вениа |Отдел главного механика,  |1990"};
    EXPECT_EQ(printed(), fileOf(readerHeading() + rows));
    EXPECT_EQ(bars(readerHeading()[2]), (QList<int>{6, 15, 52, 79}));
    EXPECT_EQ(bars(rows[0]), (QList<int>{6, 15, 52, 79}));
    // A tab number of eight characters is not cut but still gets its blank, which makes nine
    // places instead of eight and moves the later bars by one.
    EXPECT_EQ(bars(rows[1]), (QList<int>{6, 16, 53, 80}));
}

TEST_F(PrintList, LoansAsTheyStandInTheSharedQuery) {
    addLoans({{1, 12, 7, {2024, 3, 5}, {2024, 3, 20}, false, "срочно"},
              {2, 123456, 2, {2024, 4, 1}, {}, true, "переплет порван, вернуть в срок"},
              {1000000000, 5, 1234567890, {2024, 4, 2}, {}, true, ""},
              {3, 1, 1, {2024, 4, 3}, {}, true, "вне поиска"}});
    Query& loans = *DataM->QLB;
    // Loan 3 lies inside the number range and is left out by the query's last condition. Its
    // absence from the file shows that the print uses the rows of this query and not the whole
    // table.
    loans.setSql("select * from dGIVE where numberG between :n1 and :n2 and numberG<>3");
    loans.paramByName("n1").setAsInteger(1);
    loans.paramByName("n2").setAsInteger(1000000000);
    loans.open();
    loans.next(); // the walk starts from the first row wherever the grid stands
    int moves = 0;
    QObject::connect(&loans, &Dataset::dataChange, dialog.get(), [&] { ++moves; });

    print(3);
    // An absent return date is printed as twelve blanks, so the bar before the note stays in
    // place. The note is the last column: it is cut at 15 characters and not padded.
    const QStringList rows{"        1|      12|         7| 05.03.2024 | 20.03.2024 |срочно",
                           "        2|  123456|         2| 01.04.2024 |" + blanks(12) +
                               "|переплет порван",
                           "1000000000|       5|1234567890| 02.04.2024 |" + blanks(12) + "|"};
    EXPECT_EQ(printed(), fileOf(loanHeading() + rows));
    EXPECT_EQ(bars(loanHeading()[2]), (QList<int>{10, 19, 30, 43, 56}));
    EXPECT_EQ(bars(rows[0]), (QList<int>{10, 19, 30, 43, 56}));
    EXPECT_EQ(rows[0].indexOf("срочно") + 1, 57);
    // The loan list stays open after its last row; its grid moved once.
    EXPECT_TRUE(loans.active());
    EXPECT_TRUE(loans.eof());
    // Row numbers count from 0, so 2 is the last of the three rows.
    EXPECT_EQ(loans.recNo(), 2);
    // The walk over three rows must not announce every step. A grid attached to the query hears of
    // one change in all.
    EXPECT_EQ(moves, 1);
}

TEST_F(PrintList, AnEmptyListGivesTheFourHeadingLines) {
    const QList<std::pair<int, QStringList>> kinds{
        {1, bookHeading()}, {2, readerHeading()}, {3, loanHeading()}};
    addBooks({book(1, "Ш1", "Книга", "Автор", 1999)}); // in no list
    // Kind 3 fails on a closed query, so a search that finds nothing is made first to leave it
    // open and empty.
    searchLoans(1, 10);
    for (const auto& [kind, heading] : kinds) {
        print(kind);
        EXPECT_EQ(printed(), fileOf(heading)) << kind;
    }
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_EQ(script->viewed.size(), 3);
}

TEST_F(PrintList, AnyOtherKindGivesAnEmptyFileReplacingTheLastOne) {
    print(1);
    ASSERT_FALSE(printed().isEmpty());
    // The file from the first print must be emptied, not left standing, and the viewer is started
    // for the empty file as well.
    print(0);
    EXPECT_EQ(printed(), QByteArray());
    EXPECT_EQ(script->viewed, (QStringList{"text", "text"}));
}

// The dialog's tables are the program's own whatever the current folder:
// an open or save dialog elsewhere moves it.
TEST_F(PrintList, TheServiceListIsReadFromTheStartFolderAfterTheCurrentFolderMoved) {
    addBookList();
    const QString elsewhere = library.folder() + "/elsewhere";
    // The other folder gets an empty dat of its own. Tables looked up relative to the current
    // folder would be sought there, and the last check confirms that nothing was created in it.
    ASSERT_TRUE(QDir().mkpath(elsewhere + "/dat"));
    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    print(1);
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
    // Only the tables are tied to the start folder. The output file follows the current one, so it
    // appears here and not in the library folder.
    const QByteArray file = printed(elsewhere + "/text");
    EXPECT_TRUE(file.startsWith(fileOf(bookHeading()))) << file.toStdString();
    // Four heading lines and three books.
    EXPECT_EQ(file.count("\r\n"), 7);
    EXPECT_FALSE(QFile::exists(library.folder() + "/text"));
    EXPECT_TRUE(QDir(elsewhere + "/dat").isEmpty());
}

// An error while the list is written ends the press: neither the viewer nor
// the printer is started, and the error box tells what failed.
TEST_F(PrintList, AnErrorWhileWritingShowsItAndStartsNoViewer) {
    // The name labels a failed case, arrange prepares the loan query just before the print, and
    // file is what must be on disk after the error.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int kind;
        QString error;
        QByteArray file;
    };
    const QList<Case> cases{
        {"loans closed", [] { DataM->QLB->close(); }, 3,
         "Cannot perform this operation on a closed dataset", fileOf(loanHeading())},
        {"loan field missing",
         [] {
             addLoans({{1, 1, 1, {2024, 1, 9}, {}, true, ""}});
             // The query opens without NUMBERP, so the failure comes only when the first row is
             // being written. One loan is needed for that, and the heading is already in the file
             // by then.
             DataM->QLB->setSql("select NUMBERG, NUMBERB, DATAG from dGIVE");
             DataM->QLB->open();
         },
         3, "Field 'NUMBERP' not found", fileOf(loanHeading())},
    };
    for (const Case& c : cases) {
        script->clearRecords();
        c.arrange();
        print(c.kind);
        EXPECT_EQ(script->errors, QStringList{c.error}) << c.name;
        EXPECT_TRUE(script->viewed.isEmpty()) << c.name;
        EXPECT_EQ(printed(), c.file) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name;
    }
}

TEST_F(PrintList, AMissingTableIsShownAndStartsNoViewer) {
    SKIP_ON_SERVER(); // drops a table file
    Query drop;
    drop.setSql("drop table DLIST");
    drop.execSQL();
    print(1);
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("DLIST", Qt::CaseInsensitive))
        << script->errors[0].toStdString();
    EXPECT_TRUE(script->viewed.isEmpty());
    // The heading is written before the service list is read, so it remains in the file although
    // the query failed.
    EXPECT_EQ(printed(), fileOf(bookHeading()));
}

TEST_F(PrintList, AFileThatCannotBeCreatedIsShownAndStartsNoViewer) {
    // A folder that already has the name of the output file keeps the file from being created.
    ASSERT_TRUE(QDir().mkdir("text"));
    print(1);
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].startsWith("Cannot open file \"text\"."))
        << script->errors[0].toStdString();
    EXPECT_TRUE(script->viewed.isEmpty());
}

// Zero-width characters are left out of the file and take no room in its
// columns: the bars stand where they stand without them.
TEST_F(PrintList, ZeroWidthCharactersTakeNoRoomInTheColumns) {
    // The invisible characters have to be removed before a field is cut. If the one inside the
    // second name were counted among the 35, the printed name would lose its last letter.
    addReaders(
        {reader(7, "Т-15\u200B", "Иванов\u200B Иван\uFEFF Иванович", "Цех\u2060 5\u200E", 1970),
         reader(8, "12345678", "Конста\u200Bнтинопольский Александр Вениаминович",
                "Отдел главного механика, участок 3", 1990)});
    addListRows({{2, 7, "Т-15", "Иванов"}, {2, 8, "12345678", "Константинопольский"}});
    print(2);
    const QStringList rows{
        "    7|Т-15    |Иванов Иван Иванович" + blanks(16) + "|Цех 5" + blanks(21) + "|1970",
        "    8|12345678 |Константинопольский Александр Вениа |Отдел главного механика,  |1990"};
    EXPECT_EQ(printed(), fileOf(readerHeading() + rows));
    const QStringList lines = textLines(printed());
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(bars(lines[4]), (QList<int>{6, 15, 52, 79}));
    EXPECT_EQ(bars(lines[5]), (QList<int>{6, 16, 53, 80}));
}

// The names are cut at 35, the authors at 25 and the notes at 15 characters
// as the file holds them: composed, a character beyond the 16-bit range one.
TEST_F(PrintList, CutsCountComposedWholeCharacters) {
    // Each of these 30 symbols takes two UTF-16 units, yet it counts as one character and is
    // written as one question mark: 30 marks, 5 blanks to fill the 35, and the closing blank. Each
    // short i is a letter plus a combining mark and is composed first, so 30 of them are cut to 25
    // in the author column.
    const QString books = QString::fromUtf8("📚").repeated(30);
    const QString shortI = QString::fromUtf8("и\u0306").repeated(30);
    addBooks({book(1, "Ш1", books, shortI, 1980),
              book(2, "Ш2", shortI + shortI, QString::fromUtf8("📚").repeated(26), 1981)});
    addListRows({{1, 1, "Ш1", "книги"}, {1, 2, "Ш2", "й"}});
    print(1);
    const QString i = QString::fromUtf8("й");
    const QStringList rows{"    1|Ш1      |" + QString(30, '?') + blanks(5) + " |" +
                               i.repeated(25) + " |1980",
                           "    2|Ш2      |" + i.repeated(35) + " |" + QString(25, '?') + " |1981"};
    EXPECT_EQ(printed(), fileOf(bookHeading() + rows));

    addLoans({{1, 1, 7, {2024, 3, 5}, {}, true, QString::fromUtf8("📚").repeated(20)},
              {2, 2, 7, {2024, 3, 5}, {}, true, shortI}});
    searchLoans(1, 2);
    print(3);
    const QStringList loans{
        "        1|       1|         7| 05.03.2024 |" + blanks(12) + "|" + QString(15, '?'),
        "        2|       2|         7| 05.03.2024 |" + blanks(12) + "|" + i.repeated(15)};
    EXPECT_EQ(printed(), fileOf(loanHeading() + loans));
}

// A line break or a tab inside a field is one blank: every row is one line.
TEST_F(PrintList, BreaksInsideAFieldAreOneBlank) {
    // A CR LF pair and two line feeds in a row each become a single blank. The carriage return at
    // the end of the author becomes one too, which together with 13 blanks of padding fills the 26
    // places after 12 characters.
    addBooks({book(1, "Ш\t1", "Война\r\nи\n\nмир", "Толстой\tЛ.Н.\r", 1980)});
    addListRows({{1, 1, "Ш1", "Война"}});
    print(1);
    const QStringList rows{"    1|Ш 1     |Война и мир" + blanks(25) + "|Толстой Л.Н. " +
                           blanks(13) + "|1980"};
    EXPECT_EQ(printed(), fileOf(bookHeading() + rows));

    addLoans({{1, 1, 7, {2024, 3, 5}, {}, true, "срочно\r\n\r\nвернуть в срок"}});
    searchLoans(1, 1);
    print(3);
    // The four break characters shrink to one blank before the cut: 6 letters, a blank, 7 letters
    // and a blank make the 15 characters of the note.
    const QStringList loans{"        1|       1|         7| 05.03.2024 |" + blanks(12) +
                            "|срочно вернуть "};
    EXPECT_EQ(printed(), fileOf(loanHeading() + loans));
    // Equal counts mean that every line feed in the file belongs to a CR LF pair, so no break from
    // a field got through.
    EXPECT_EQ(printed().count('\n'), printed().count("\r\n"));
}

} // namespace
