/*
 * Checks the query layer from binding parameters to reading fields, on the local SQLite files or
 * on a server, whichever the fixture runs against. Tests usually fill the tables with addBooks,
 * open a query and look at its cursor and fields; scalarOf reads a single value and exec runs a
 * statement without rows. Where the two engines differ, testingOnServer picks the expectation or
 * SKIP_ON_SERVER leaves the test out.
 */
#include "EngineFixture.h"
#include "data/DatabaseError.h"
#include "support/ErrorMessage.h"
#include <QFileInfo>
#include <QLocale>

namespace {

TEST_F(EngineTest, DatabaseIsFoundByNameAliasAndAsDefault) {
    EXPECT_EQ(Database::find("engine"), database.get());
    EXPECT_EQ(Database::find("ENG"), database.get());
    EXPECT_EQ(Database::find(""), database.get());
    // An unknown name gives a null pointer and no exception, whereas the empty name gives the
    // default database.
    EXPECT_EQ(Database::find("other"), nullptr);
}

// On the server the tables are made there, and the data directory not at all.
TEST_F(EngineTest, FreshFolderGetsEveryTableFileWithItsEmptyTable) {
    EXPECT_EQ(QFileInfo::exists(dataDirectory()), !testingOnServer());
    for (const char* name : {"BOOKS", "LIST", "DICT"}) {
        EXPECT_EQ(QFile::exists(dataDirectory() + "/" + name + ".db"), !testingOnServer()) << name;
        // The count also proves that the table exists, since selecting from a missing one is an
        // error.
        EXPECT_EQ(scalarOf(QString("select count(*) from ") + name).toInt(), 0) << name;
    }
}

TEST_F(EngineTest, ParametersAreBoundWithTheirTypes) {
    addBooks();
    auto q = query("select NUMBERB from BOOKS where NUMBERB between :n1 and :N2 "
                   "and DATAW between :d1 and :d2 and STATUS=:s and NAMEB like :t");
    // Names match without regard to case: N1 sets :n1 and n2 sets :N2. Positions count from 0 in
    // order of appearance, so :t, the sixth, is param(5).
    q->paramByName("N1").setAsSmallInt(1);
    q->paramByName("n2").setAsInteger(5);
    q->paramByName("D1").setAsDate(QDate(2024, 1, 10));
    // Both bounds fall on the day of book 1, one as a plain date and one with a time, and the book
    // must still lie between them.
    q->paramByName("d2").setAsDateTime(QDateTime(QDate(2024, 1, 10), QTime(23, 59)));
    q->paramByName("s").setAsBoolean(true);
    q->param(5).setAsString("%мир%");
    q->open();
    ASSERT_EQ(q->recordCount(), 1);
    EXPECT_EQ(q->fieldByName("numberb").asInteger(), 1);
}

TEST_F(EngineTest, KeptStatementsFollowNewValuesAndTables) {
    addBooks();
    auto q = query("select NAMEB from BOOKS where NUMBERB=:n");
    // Going back to 1 after 3 shows that neither the value nor the row of the turn before is kept
    // with the statement.
    for (int number : {1, 3, 1}) {
        q->close();
        q->setSql("select NAMEB from BOOKS where NUMBERB=:n");
        q->paramByName("n").setAsInteger(number);
        q->open();
        EXPECT_EQ(q->field(0).asString(), number == 1 ? "Война и мир" : "Anna Karenina");
    }
    // A table made anew: the kept statement is prepared again by SQLite itself.
    if (testingOnServer())
        return;
    exec("drop table BOOKS");
    // In SQLite the name before the dot is an attached database. Without it the new table would go
    // to the main database and not where the old one was.
    exec("create table BOOKS.BOOKS (NUMBERB INTEGER, NAMEB TEXT)");
    exec("insert into BOOKS values(1, 'новая')");
    q->close();
    // Opened with neither new text nor a new value: n is still 1 from the last turn of the loop,
    // and the new row has that number.
    q->open();
    EXPECT_EQ(q->field(0).asString(), "новая");
}

// SQLite prepares a kept statement again only when it runs: the result's
// columns are those of the statement as it ran.
TEST_F(EngineTest, AKeptSelectionOverATableMadeAnewHasTheNewColumns) {
    SKIP_ON_SERVER();
    auto all = query("select * from BOOKS");
    all->open();
    EXPECT_EQ(all->fieldCount(), 5);
    all->close();
    exec("drop table BOOKS");
    exec("create table BOOKS.BOOKS (NAMEB TEXT, YEARB INTEGER)");
    exec("insert into BOOKS values('третья', 1999)");
    // The same Query runs with its text unchanged. A column list kept from the first opening would
    // still have five entries; the ASSERT stops the test before fields are read from a wrong list.
    all->open();
    ASSERT_EQ(all->fieldCount(), 2);
    EXPECT_EQ(all->field(0).fieldName(), "NAMEB");
    EXPECT_EQ(all->fieldByName("YEARB").asInteger(), 1999);
}

TEST_F(EngineTest, ParameterErrors) {
    auto q = query("select * from BOOKS where NUMBERB=:n");
    EXPECT_EQ(messageOf([&] { q->paramByName("m"); }), "Parameter 'm' not found");
    // The statement has one parameter, at position 0, so 1 is the first position past the end.
    EXPECT_THROW(q->param(1), DatabaseError);
    // 40000 is above 32767, the largest 16-bit integer, and must be refused, not wrapped.
    EXPECT_THROW(q->paramByName("n").setAsSmallInt(40000), DatabaseError);
    // New text, new parameters with cleared values.
    q->paramByName("n").setAsInteger(3);
    q->setSql("select * from BOOKS where NUMBERB=:n and NAMEB=:k");
    EXPECT_EQ(q->paramCount(), 2);
    // The name n stands in both texts, yet its 3 is gone. Callers must set their values after
    // setSql.
    EXPECT_TRUE(q->paramByName("n").isNull());
}

TEST_F(EngineTest, CursorMovesAndCounts) {
    addBooks();
    auto q = query("select * from BOOKS order by NUMBERB");
    q->open();
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_EQ(q->recNo(), 0);
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    // recNo counts from 0, so two steps lead from row 0 to row 2, the last. Standing on the last
    // row is not yet eof.
    q->next();
    q->next();
    EXPECT_EQ(q->fieldByName("NUMBERB").asInteger(), 3);
    EXPECT_FALSE(q->eof());
    // A step past the last row sets eof but leaves the cursor on that row: recNo stays 2 and the
    // fields still read it. That is why prior then goes to row 1 and not back to row 2.
    q->next();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->recNo(), 2);
    q->prior();
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_FALSE(q->bof());
    q->first();
    EXPECT_TRUE(q->bof());
    // prior on the first row has nowhere to go and leaves recNo at 0, never below it.
    q->prior();
    EXPECT_EQ(q->recNo(), 0);
    // Unlike a walk with next, last sets eof at once.
    q->last();
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->fieldByName("NUMBERB").asInteger(), 3);

    int seen = 0;
    // The loop depends on eof coming only with the step after the last row: with three rows the
    // body runs for 0, 1 and 2, and the third next ends it. On an empty result eof is true from
    // the start and the body doesn't run.
    for (q->first(); !q->eof(); q->next())
        ++seen;
    EXPECT_EQ(seen, 3);
    q->close();
    EXPECT_EQ(q->recordCount(), 0);
    // A closed query has the same recNo as an open one without rows, -1, so recNo can't tell the
    // two apart.
    EXPECT_EQ(q->recNo(), -1);
}

TEST_F(EngineTest, EmptyResultIsAtBothEnds) {
    auto q = query("select * from BOOKS");
    q->open();
    EXPECT_TRUE(q->isEmpty());
    EXPECT_TRUE(q->eof());
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), -1);
    // The columns are known even without a row: a field is found by name and reads as null with an
    // empty text, and nothing is thrown.
    EXPECT_TRUE(q->fieldByName("NAMEB").isNull());
    EXPECT_EQ(q->fieldByName("NAMEB").displayText(), "");
}

TEST_F(EngineTest, FieldsReadAsTheirTypes) {
    addBooks();
    auto q = query("select * from BOOKS order by NUMBERB");
    q->open();
    EXPECT_EQ(q->fieldByName("DATAW").dataType(), FieldType::Date);
    EXPECT_EQ(q->fieldByName("STATUS").dataType(), FieldType::Logical);
    EXPECT_EQ(q->fieldByName("ANNOT").dataType(), FieldType::Memo);
    EXPECT_EQ(q->fieldByName("dataw").asDate(), QDate(2024, 1, 10));
    EXPECT_EQ(q->fieldByName("DataW").displayText(),
              QLocale::system().toString(QDate(2024, 1, 10), QLocale::ShortFormat));
    EXPECT_EQ(q->fieldByName("DATAW").asString(), "10.01.2024"); // the tests' Russian locale
    EXPECT_TRUE(q->fieldByName("STATUS").asBoolean());
    EXPECT_EQ(q->fieldByName("NUMBERB").displayText(), "1");
    EXPECT_EQ(q->fieldByName("ANNOT").asString(), "роман");
    q->last();
    // The last book has no date. The field then gives an invalid QDate and an empty text, so
    // callers should check isValid.
    EXPECT_FALSE(q->fieldByName("DATAW").asDate().isValid());
    EXPECT_EQ(q->fieldByName("DATAW").displayText(), "");
    // Reads by row index, here the second row, while the cursor stands on the last one.
    EXPECT_EQ(q->displayTextAt(1, q->fieldIndex("NAMEB")), "Краткая история времени");
    EXPECT_EQ(messageOf([&] { q->fieldByName("NOPE"); }), "Field 'NOPE' not found");
}

// Only the stored form "YYYY-MM-DD" of a real day reads as a date; other
// text in a date column stays text. A server's date column holds dates only.
TEST_F(EngineTest, DateColumnsReadTheStoredFormAsADate) {
    SKIP_ON_SERVER();
    // 2024 is a leap year and has a 29 February, 2023 has none. The others fail on month 13, a
    // month of one digit, a letter in the day, and year 0, which QDate doesn't have.
    const QList<std::pair<QString, QVariant>> cases{
        {"2024-02-29", QDate(2024, 2, 29)}, {"1999-12-31", QDate(1999, 12, 31)},
        {"2023-02-29", "2023-02-29"},       {"2024-13-01", "2024-13-01"},
        {"2024-1-05", "2024-1-05"},         {"2024-01-0x", "2024-01-0x"},
        {"0000-01-01", "0000-01-01"}};
    for (const auto& [stored, expected] : cases) {
        // Emptied in each turn, so that field(0) can only be the row just stored.
        exec("delete from BOOKS");
        exec("insert into BOOKS values(1, 'x', '" + stored + "', FALSE, NULL)");
        auto q = query("select DATAW from BOOKS");
        q->open();
        // A QVariant holding a date doesn't equal one holding text, so this checks the type along
        // with the value.
        EXPECT_EQ(q->field(0).value(), expected) << stored.toStdString();
    }
}

TEST_F(EngineTest, ComputedColumnsFollowTheirValues) {
    addBooks();
    EXPECT_EQ(scalarOf("select max(numberb) ff from BOOKS").toInt(), 3);
    auto empty = query("select max(number) ff from LIST");
    empty->open();
    EXPECT_EQ(empty->fieldByName("FF").asInteger(), 0); // no rows: the maximum is empty

    // The book without a date falls outside the bounds; the other two have different dates, so
    // there are two groups of one row each. Names given with AS or a bare alias are found in
    // either case, "m" for M.
    auto grouped = query("select COUNT(dataw) M, DATAW dd from BOOKS where dataw between :n1 "
                         "and :n2 GROUP BY dataw");
    grouped->paramByName("n1").setAsDate(QDate(2023, 1, 1));
    grouped->paramByName("n2").setAsDate(QDate(2024, 12, 31));
    grouped->open();
    EXPECT_EQ(grouped->recordCount(), 2);
    EXPECT_EQ(grouped->fieldByName("m").dataType(), FieldType::Integer);
    EXPECT_EQ(grouped->fieldByName("dd").asDate(), QDate(2023, 5, 2));
    EXPECT_EQ(grouped->fieldByName("M").asInteger(), 1);
}

TEST_F(EngineTest, ErrorsCarryTheEnginesMessage) {
    addBooks();
    struct Case {
        QString sql;
        std::string local;
        std::string server;
    };
    // PostgreSQL folds unquoted names to lower case, so NOPE comes back as nope in its messages,
    // while SQLite repeats the name as written.
    const std::vector<Case> cases{
        {"select * from NOPE", "no such table: NOPE", "relation \"nope\" does not exist"},
        {"select NOPE from BOOKS", "no such column: NOPE", "column \"nope\" does not exist"},
        {"selec * from BOOKS", "near \"selec\": syntax error", "syntax error at or near \"selec\""},
        {"", "No SQL statement available", "No SQL statement available"},
    };
    // The server's words come after a sentence of the program's own.
    const std::string refused = std::string(Server::RefusedStatement) + '\n';
    // The empty text expects the same words on both sides and no leading sentence, unlike
    // statements the server itself refuses.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { query(c.sql)->open(); }), testingOnServer() && !c.sql.isEmpty()
                                                                ? refused + c.server
                                                            : testingOnServer() ? c.server
                                                                                : c.local)
            << c.sql.toStdString();
    EXPECT_EQ(messageOf([&] { exec("update NOPE set A=1"); }),
              testingOnServer() ? refused + "relation \"nope\" does not exist"
                                : "no such table: NOPE");

    auto text = query("select NAMEB from BOOKS where NUMBERB=3");
    text->open();
    // Text that is no number raises an error quoting it, in contrast to a null field, which reads
    // as 0.
    EXPECT_EQ(messageOf([&] { text->field(0).asInteger(); }),
              "'Anna Karenina' is not a valid integer value");
}

TEST_F(EngineTest, LikeFoldsCyrillicAndLatinCase) {
    addBooks();
    struct Case {
        QString pattern;
        int count;
    };
    // "_" takes one character, not one byte: it stands for a Cyrillic letter in "в_йна и мир" and
    // for the space in "ANNA_KARENINA". A pattern without "%" must match the whole name, so
    // "война" finds nothing. "%ё%" finds nothing though names contain "е": the two letters stay
    // distinct.
    const std::vector<Case> cases{
        {"%ИСТОРИЯ%", 1}, {"%история%", 1}, {"краткая%", 1},      {"%ВРЕМЕНИ", 1},
        {"%и%", 2},       {"%anna%", 1},    {"ANNA_KARENINA", 1}, {"в_йна и мир", 1},
        {"%", 3},         {"%ё%", 0},       {"война", 0},         {"_", 0},
    };
    auto q = query("select count(*) from BOOKS where NAMEB like :n");
    for (const Case& c : cases) {
        q->close();
        q->paramByName("n").setAsString(c.pattern);
        q->open();
        EXPECT_EQ(q->field(0).asInteger(), c.count) << c.pattern.toStdString();
    }
    // Ё lies outside the unbroken А to Я range of Unicode, so folding by a fixed offset over that
    // range would miss it. SQLite's built-in LIKE folds ASCII letters only.
    EXPECT_EQ(scalarOf("select 'ЁЛКА' like 'ёлка'").toInt(), 1);
    EXPECT_EQ(scalarOf("select 'ÄÖÜ №5' like 'äöü №_'").toInt(), 1);
    // A letter whose lower case is shorter in UTF-8, with more to fold after it.
    EXPECT_EQ(scalarOf("select 'ẞTRASSE МОСКВА' like 'ßtrasse москва'").toInt(), 1);
    // Cyrillic text, folded through the two-byte table, then a character the
    // table leaves to the general path, then more Cyrillic.
    EXPECT_EQ(scalarOf("select 'ГЛАВА №5, ЧАСТЬ' like 'глава №5, часть'").toInt(), 1);
    // The server's LIKE takes "\\" as a plain character, as SQLite does; it knows no ESCAPE.
    EXPECT_EQ(scalarOf("select 'a\\b' like 'A\\%'").toInt(), 1);
    if (!testingOnServer()) {
        // After the escape character "%" is a plain character: 'a%b' matches, and 'axb' in the
        // next line doesn't.
        EXPECT_EQ(scalarOf("select 'a%b' like 'A!%B' escape '!'").toInt(), 1);
        EXPECT_EQ(scalarOf("select 'axb' like 'A!%B' escape '!'").toInt(), 0);
        // A combining mark after Cyrillic letters: the text is composed first.
        EXPECT_EQ(scalarOf("select 'ЧАИ' || char(0x306) || ' ДА' like 'чай да'").toInt(), 1);
        // The same the other way round: here the pattern has the letter in two parts, И and
        // U+0306, and the text has the single Й.
        EXPECT_EQ(scalarOf("select 'ЧАЙ ДА' like 'чаи' || char(0x306) || ' да'").toInt(), 1);
    }
    // NULL stays NULL, as SQL has it, and doesn't become 0 for "no match".
    EXPECT_TRUE(scalarOf("select NULL like 'a'").isNull());
}

} // namespace
