// Every statement the windows issue, run through the data module's queries
// over a small library, with the rows each must find.
#include "data/DAT.h"
#include "support/Fixture.h"
#include <gtest/gtest.h>

namespace {

// A parameter's name, value and the type it is bound under. The type is kept beside the QVariant
// because the variant can't tell it: small("n1", 1) and integer("n1", 1) both hold a plain int.
struct Value {
    QString name;
    QVariant value;
    FieldType type;
};

// Names are given without the colon, and their case needn't match the statement:
// integer("Numberb", 1) fills :numberb.
Value integer(const QString& name, int value) {
    return {name, value, FieldType::Integer};
}
Value small(const QString& name, int value) {
    return {name, value, FieldType::SmallInt};
}
Value text(const QString& name, const QString& value) {
    return {name, value, FieldType::Text};
}
// The parts go to QDate as year, month, day, so date("n1", 2024, 1, 10) is 10 January. An
// impossible day gives an invalid QDate rather than an error.
Value date(const QString& name, int year, int month, int day) {
    return {name, QDate(year, month, day), FieldType::Date};
}
Value logical(const QString& name, bool value) {
    return {name, value, FieldType::Logical};
}

// Finds each parameter by name, so the order of the list doesn't matter. The statement's text must
// be set first, since the parameters come from it, and the values must be in place before open or
// execSQL. An empty list leaves the query as it is.
void setParams(Query& query, const QList<Value>& values) {
    for (const Value& value : values)
        query.paramByName(value.name).setValue(value.value, value.type);
}

// Gives both tests the same small library: four books, two readers, one open and one returned
// loan, and a few rows of attributes, lists, archive and classification. The expected numbers
// further down are counted from these rows, so a row added or changed here means counting them
// again.
class ProgramStatements : public ::testing::Test {
protected:
    void SetUp() override {
        // The eleventh value is NUMBERG, the number of the loan a book is out on, or 0 when it is
        // free: only book 2 is out, on loan 1. "История" and "история" differ in case, so a search
        // for either must fold Cyrillic to find both books. Only the first two books have a KOD2.
        addBooks({
            {1, "Война и мир", "Толстой Л.Н.", 1869, "Наука", 1200, "A1", QDate(2024, 1, 10), "рус",
             "", 0, "", "", "X1", ""},
            {2, "История Руси", "Карамзин Н.М.", 1818, "Мир", 400, "A2", QDate(2024, 1, 11), "рус",
             "", 1, "", "", "X2", ""},
            {3, "Anna Karenina", "Tolstoy L.", 1877, "Nauka", 800, "B3", QDate(2024, 2, 1), "англ",
             "", 0, "", "", "", ""},
            {4, "Краткая история", "Хокинг С.", 1988, "Мир", 230, "B4", QDate(2024, 3, 1), "рус",
             "", 0, "", "", "", ""},
        });
        // The readers differ in number, birth year, occupation and date, so a criterion on one of
        // these can pick a single reader. Both have "Цех" and "2-" in their values, so those
        // searches find two.
        addReaders({
            {1, "T100", "Иванов Иван", 1980, "м", "Цех 1", "инженер", "2-10", "", "", "",
             QDate(2023, 5, 5)},
            {2, "T200", "Петрова Анна", 1990, "ж", "Цех 2", "техник", "2-20", "", "", "",
             QDate(2023, 6, 6)},
        });
        // The values are loan, book, reader, day given, day returned, still open, and note. Loan 1
        // is open, with book 2 at reader 1 and no return day; it must agree with the NUMBERG of
        // book 2 above. Loan 2 had book 1 at reader 2 and is closed. Hence a search that finds two
        // loans finds one once STATUS=TRUE is added.
        addLoans({
            {1, 2, 1, QDate(2024, 4, 1), QDate(), true, "срочно"},
            {2, 1, 2, QDate(2024, 3, 1), QDate(2024, 3, 15), false, ""},
        });
        // The DKPRZB row is added without its KOD, which has to come out as 1, because the DPRZ
        // row ties KOD 1 to NUMBER 1. DARXB puts books 1 and 2 under KOD 1 and reader 1 under KOD
        // 2. Book 1 stands twice in DLIST, so TYP=1 has three rows but two distinct ones.
        for (const char* sql :
             {"insert into DKPRZB(TEXT, TYP) values('тема', 1)", "insert into DPRZ values(1, 1)",
              "insert into DLIST values(1, 1, 'A1', 'Война и мир'), "
              "(1, 1, 'A1', 'Война и мир'), (1, 3, 'B3', 'Anna Karenina'), "
              "(2, 2, 'T200', 'Петрова Анна')",
              "insert into DARXB values(1, 1), (1, 2), (2, 1)",
              "insert into CLASB values('tech.lbr', 1, 0)"}) {
            DataM->Qd->setSql(sql);
            DataM->Qd->execSQL();
        }
    }

    // Google Test makes a new fixture object for each test, so this member is built before SetUp
    // runs and destroyed after the test body. The expected numbers hold only if a test starts
    // without the rows another one added.
    TestLibrary library;
};

// One statement with its values and the number of records it must give. That number is not a value
// read from the result: a max or count without GROUP BY gives one row whatever it finds, so such
// statements expect 1.
struct Selection {
    QString sql;
    QList<Value> params;
    int rows;
};

// Makes the quoted file name that stands for a table in a statement. Only the closing quote is
// added here, so DataPath has to bring the opening one along with the directory.
QString archive(const char* table) {
    return DataPath + table + "'";
}

// The list is built at each call, while a test is running, because archive reads DataPath at that
// moment. A constant at file level would take whatever DataPath held at program start.
QList<Selection> selections() {
    // Stands in subqueries that narrow a search to the archived numbers. The title search for
    // "история" finds books 2 and 4, but KOD=1 holds only books 1 and 2, so one is left.
    const QString darxb = archive("DARXB.db");
    // Some statements below put WHERE right after this name with no space between. That still
    // parses, since the closing quote ends the name. The spelling of the file name varies too,
    // dLIST.db here and Dlist.db in the executions, and both must reach the same table.
    const QString dlist = archive("dLIST.db");
    // BETWEEN takes in both ends: from 10 January to 1 February finds books 1, 2 and 3, the first
    // and last lying on the limits. A search on DATAT with STATUS=TRUE finds nothing, as the open
    // loan has no return day. NUMBERG=0 finds book 1, whose loan is closed, but not book 2. In the
    // service list "distinct *" gives two rows and the plain selection three. The dat\dBOOK
    // spelling must find the same tables as the short names.
    return {
        // record numbers
        {"select max(numberb) ff from dbook", {}, 1},
        {"select max(numberP) ff from dPEOPL", {}, 1},
        {"select max(numberg) ff from dgive", {}, 1},
        // book criteria, without and with the archive
        {"select * from dbook where numberb between :n1 and :n2",
         {small("n1", 1), small("n2", 3)},
         3},
        {"select * from dbook where codd = :n", {text("n", "A2")}, 1},
        {"select * from dbook where nameb like :n", {text("n", "%ИСТОРИЯ%")}, 2},
        {"select * from dbook where avtor like :n", {text("n", "%толстой%")}, 1},
        {"select * from dbook where pablicy like :n ", {text("n", "%мир%")}, 2},
        {"select * from dbook where dataw between :n1 and :n2",
         {date("n1", 2024, 1, 10), date("n2", 2024, 2, 1)},
         3},
        {"select * from dbook where yearb between :n1 and :n2",
         {small("n1", 1800), small("n2", 1880)},
         3},
        {"select * from dbook where NUMBERB IN (SELECT NUMBERB FROM DGIVE WHERE STATUS=TRUE AND "
         "NUMBERP between :n1 and :n2)",
         {small("n1", 1), small("n2", 2)},
         1},
        {"select * from dbook where NUMBERB IN (SELECT NUMBERB FROM DGIVE WHERE NUMBERP between "
         ":n1 and :n2)",
         {small("n1", 1), small("n2", 2)},
         2},
        {"select * from dbook where kod2 like :n", {text("n", "%x%")}, 2},
        {"select * from dbook where nameb like :n AND NUMBERB IN (SELECT NUMBER FROM " + darxb +
             " WHERE KOD=1)",
         {text("n", "%история%")},
         1},
        // reader criteria
        {"select * from DPEOPL where numberP between :n1 and :n2",
         {integer("n1", 1), integer("n2", 1)},
         1},
        {"select * from DPEOPL where TABNUMBER like :n ", {text("n", "%t2%")}, 1},
        {"select * from DPEOPL where nameP like :n", {text("n", "%анна%")}, 1},
        {"select * from DPEOPL where JOB like :n", {text("n", "%цех%")}, 2},
        {"select * from DPEOPL where OCCUPATION like :n ", {text("n", "%ИНЖ%")}, 1},
        {"select * from DPEOPL where dataw between :n1 and :n2",
         {date("n1", 2023, 1, 1), date("n2", 2023, 5, 31)},
         1},
        {"select * from DPEOPL where TELEPHON1 like :n ", {text("n", "%2-%")}, 2},
        {"select * from DPEOPL where NUMBERP IN (SELECT NUMBERP FROM DGIVE WHERE STATUS=TRUE AND "
         "NUMBERB between :n1 and :n2)",
         {integer("n1", 1), integer("n2", 4)},
         1},
        {"select * from DPEOPL where NUMBERP IN (SELECT NUMBERP FROM DGIVE WHERE NUMBERB between "
         ":n1 and :n2)",
         {integer("n1", 1), integer("n2", 4)},
         2},
        {"select * from DPEOPL where YEARP between :n1 and :n2",
         {integer("n1", 1985), integer("n2", 1995)},
         1},
        {"select * from DPEOPL where JOB like :n AND NUMBERP IN (SELECT NUMBER FROM " + darxb +
             " WHERE KOD=2)",
         {text("n", "%цех%")},
         1},
        // attributes
        {"SELECT KOD, TEXT \nFROM DKPRZB \nWHERE KOD IN (SELECT KOD FROM DPRZ \nWHERE  "
         "NUMBER=:numberb) AND TYP=1",
         {integer("Numberb", 1)},
         1},
        {"SELECT KOD, TEXT \nFROM DKPRZB \nWHERE KOD IN (SELECT KOD FROM DPRZ \nWHERE  "
         "NUMBER=:NUMBERP) AND TYP=2",
         {integer("NUMBERP", 1)},
         0},
        {"select * from dbook where NUMBERB IN (SELECT NUMBER FROM DPRZ WHERE KOD=:P) ",
         {integer("P", 1)},
         1},
        {"select * from dbook where NUMBERB IN (SELECT NUMBER FROM " + darxb +
             " WHERE KOD=1) AND NUMBERB IN (SELECT NUMBER FROM DPRZ WHERE KOD=:P)",
         {integer("P", 1)},
         1},
        {"select * from DPEOPL where NUMBERP IN (SELECT NUMBER FROM " + darxb +
             " WHERE KOD=2) AND NUMBERP IN (SELECT NUMBER FROM DPRZ WHERE KOD=:P)",
         {integer("P", 1)},
         1},
        // service list, its reports and its printing
        {"SELECT distinct * FROM " + dlist + " WHERE TYP=1", {}, 2},
        {"SELECT * FROM dBOOK WHERE NUMBERB IN (SELECT distinct NUMBER FROM " + dlist +
             "WHERE TYP=1)",
         {},
         2},
        {"SELECT * FROM dPEOPL WHERE NUMBERP IN (SELECT distinct NUMBER FROM " + dlist +
             "WHERE TYP=2)",
         {},
         1},
        {"SELECT * FROM dat\\dBOOK WHERE NUMBERB IN (SELECT distinct NUMBER FROM dat\\dLIST WHERE "
         "TYP=1)",
         {},
         2},
        {"SELECT * FROM dat\\dPEOPL WHERE NUMBERP IN (SELECT distinct NUMBER FROM dat\\dLIST "
         "WHERE TYP=2)",
         {},
         1},
        {"SELECT NUMBER FROM " + dlist + " WHERE typ=1", {}, 3},
        // holder of a book, delete guard, desk
        {"SELECT P.NUMBERP, P.TABNUMBER, P.NAMEP, G.DATAG FROM DPEOPL P, DGIVE G WHERE "
         "G.NUMBERB=:B AND G.STATUS=TRUE AND G.NUMBERP=P.NUMBERP",
         {integer("B", 2)},
         1},
        {"SELECT count(NUMBERG) ff FROM DGIVE WHERE NUMBERP=:N AND STATUS=TRUE",
         {integer("N", 1)},
         1},
        {"select G.NUMBERG, G.DATAG,G.PRIMAG, B.NUMBERB, B.CODD, B.NAMEB, B.AVTOR from DBOOK B, "
         "DGIVE G where G.NUMBERP=:P AND G.STATUS=TRUE AND G.NUMBERB=B.NUMBERB",
         {integer("P", 1)},
         1},
        {"select * from DPEOPL where numberP=:n", {integer("n", 2)}, 1},
        {"select G.NUMBERG,G.NUMBERP, G.DATAG,G.PRIMAG, B.NUMBERB, B.CODD, B.NAMEB, B.AVTOR from "
         "DBOOK B, DGIVE G where G.NUMBERB=:P AND G.STATUS=TRUE AND G.NUMBERB=B.NUMBERB",
         {integer("P", 2)},
         1},
        {"select * from DBOOK where numberB=:n AND NUMBERG=0", {integer("n", 2)}, 0},
        {"select * from DBOOK where numberB=:n AND NUMBERG=0", {integer("n", 1)}, 1},
        {"SELECT COUNT(*) D FROM DBOOK WHERE NUMBERB=:B AND NUMBERG=0", {integer("B", 1)}, 1},
        // loan search and chart
        {"select * from dGIVE where numberG between :n1 and :n2",
         {integer("n1", 1), integer("n2", 2)},
         2},
        {"select * from dGIVE where STATUS=TRUE AND numberG between :n1 and :n2",
         {integer("n1", 1), integer("n2", 2)},
         1},
        {"select * from dGIVE where numberB between :n1 and :n2",
         {integer("n1", 1), integer("n2", 1)},
         1},
        {"select * from dGIVE where STATUS=TRUE AND numberB between :n1 and :n2",
         {integer("n1", 1), integer("n2", 1)},
         0},
        {"select * from dGIVE where numberP between :n1 and :n2",
         {integer("n1", 1), integer("n2", 2)},
         2},
        {"select * from dGIVE where STATUS=TRUE AND numberP between :n1 and :n2",
         {integer("n1", 1), integer("n2", 2)},
         1},
        {"select * from dGIVE where  dataG between :n1 and :n2",
         {date("n1", 2024, 3, 1), date("n2", 2024, 4, 1)},
         2},
        {"select * from dGIVE where STATUS=TRUE AND dataG between :n1 and :n2",
         {date("n1", 2024, 3, 1), date("n2", 2024, 4, 1)},
         1},
        {"select * from dGIVE where dataT between :n1 and :n2",
         {date("n1", 2024, 3, 1), date("n2", 2024, 3, 31)},
         1},
        {"select * from dGIVE where STATUS=TRUE AND dataT between :n1 and :n2",
         {date("n1", 2024, 3, 1), date("n2", 2024, 3, 31)},
         0},
        {"select * from dGIVE where PRIMAG like :n ", {text("n", "%СРОЧ%")}, 1},
        {"select * from dGIVE where STATUS=TRUE AND PRIMAG like :n ", {text("n", "%сроч%")}, 1},
        {"select  COUNT(datag) M, DATAG dd from dGIVE where datag between :n1 and :n2 GROUP BY "
         "datag",
         {date("n1", 2024, 1, 1), date("n2", 2024, 12, 31)},
         2},
        {"select COUNT(datat) M, datat dd from dGIVE where ((status=false) AND (datat between :n1 "
         "and :n2)) group by datat",
         {date("n1", 2024, 1, 1), date("n2", 2024, 12, 31)},
         1},
        // classification
        {"SELECT * FROM DBOOK WHERE NUMBERB IN (SELECT NUMBERB FROM CLASB WHERE NAMEK=:P1 AND "
         "KOD=:P2) ORDER BY DATAW DESC",
         {text("P1", "tech.lbr"), integer("P2", 0)},
         1},
        {"select * from DBOOK where numberB=:n", {integer("n", 4)}, 1},
    };
}

// Live (QLB) and plain (Qd) alike: the live form's added rowid changes no result.
TEST_F(ProgramStatements, SelectionsFindTheirRows) {
    // One query object runs the whole list before the other starts, so this also shows that a
    // query can be given one statement after another.
    for (Query* query : {DataM->QLB, DataM->Qd}) {
        for (const Selection& selection : selections()) {
            // Adds the statement to any failure message of this round; without it a wrong count
            // would not tell which entry it belongs to.
            SCOPED_TRACE(selection.sql.toStdString());
            // The result of the previous round is still open here and has to go before the text is
            // replaced. The values come after setSql, because new text brings new, empty
            // parameters.
            query->close();
            query->setSql(selection.sql);
            setParams(*query, selection.params);
            query->open();
            // An expectation, not an assertion: a wrong count is reported and the remaining
            // statements still run.
            EXPECT_EQ(query->recordCount(), selection.rows);
        }
        // Closes the result of the last round, so that nothing stays open on this query while the
        // next one runs or the fixture is torn down.
        query->close();
    }
}

// A statement that changes rows, its values, and a second statement that reads back one number to
// compare. The check is run as it stands, so it can't have parameters of its own.
struct Execution {
    QString sql;
    QList<Value> params;
    QString check; // a count or value afterwards
    int expected;
};

// The entries form one sequence over the same library: each starts from the rows the earlier ones
// left, and its expected number counts on them. Moving, adding or removing an entry can change the
// numbers of those after it.
TEST_F(ProgramStatements, ExecutionsChangeTheirRows) {
    const QString darxb = archive("DARXB.db");
    // The loan entries follow one loan from start to end. Adding loan 3 makes two open loans, 1
    // and 3, and book 3 then takes NUMBERG 3. Closing it makes two closed ones, 2 and 3, and the
    // book goes back to 0. In CLASB, book 2 is added under KOD 1; lowering every KOD above 0 by 1
    // moves it to 0 and leaves book 1 where it was. Deleting book 2 leaves one row, and deleting
    // KOD 0 leaves none.
    const QList<Execution> executions{
        {"INSERT INTO DPRZ VALUES(:P1,:P2)",
         {integer("P1", 2), integer("P2", 3)},
         "select count(*) from DPRZ where KOD=2 and NUMBER=3",
         1},
        {"DELETE FROM DPRZ WHERE KOD=:P1 AND NUMBER=:P2",
         {integer("P1", 2), integer("P2", 3)},
         "select count(*) from DPRZ",
         1},
        {"DELETE FROM " + darxb + " where kod=1", {}, "select count(*) from DARXB", 1},
        {"insert into " + darxb + " values(1,:N)",
         {integer("N", 4)},
         "select count(*) from DARXB where KOD=1 and NUMBER=4",
         1},
        {"insert into " + archive("Dlist.db") + "values(1,:NUM,:KOD,:NAM)",
         {integer("NUM", 4), text("KOD", "B4"), text("NAM", "Краткая история")},
         "select count(*) from DLIST where TYP=1 and NUMBER=4",
         1},
        {"insert into " + archive("dLIST.db") + " values(2,:NUM,:KOD,:NAM)",
         {integer("NUM", 1), text("KOD", "T100"), text("NAM", "Иванов Иван")},
         "select count(*) from DLIST where TYP=2",
         2},
        {"DELETE FROM " + archive("dLIST.db") + " WHERE TYP=1 AND NUMBER=:N",
         {integer("N", 1)},
         "select count(*) from DLIST where TYP=1",
         2},
        {"DELETE FROM " + archive("dLIST.db") + " WHERE TYP=2",
         {},
         "select count(*) from DLIST where TYP=2",
         0},
        {"insert into dgive(NUMBERG,NUMBERB,NUMBERP,DATAG,STATUS,PRIMAG) "
         "values(:NUMG,:NUMB,:NUMP,:DAT,:STAT,:PRIM)",
         {integer("NUMG", 3), integer("NUMB", 3), integer("NUMP", 2), date("DAT", 2024, 5, 1),
          logical("STAT", true), text("PRIM", "")},
         "select count(*) from dgive where STATUS=TRUE",
         2},
        {"UPDATE dbook SET NUMBERG=:N1 WHERE NUMBERB=:N0",
         {integer("N1", 3), integer("N0", 3)},
         "select NUMBERG from dbook where numberb=3",
         3},
        {"UPDATE dgive SET STATUS=FALSE, DATAT=:N2 WHERE NUMBERG=:N1",
         {date("N2", 2024, 5, 2), integer("N1", 3)},
         "select count(*) from dgive where STATUS=FALSE",
         2},
        {"UPDATE dbook SET NUMBERG=0 WHERE NUMBERB=:N0",
         {integer("N0", 3)},
         "select NUMBERG from dbook where numberb=3",
         0},
        {"INSERT INTO CLASB VALUES(:N1, :N2, :N3)",
         {text("N1", "tech.lbr"), integer("N2", 2), integer("N3", 1)},
         "select count(*) from CLASB",
         2},
        {"UPDATE CLASB SET KOD=KOD-:K WHERE NAMEK=:N AND KOD>:S",
         {integer("K", 1), text("N", "tech.lbr"), integer("S", 0)},
         "select KOD from CLASB where NUMBERB=2",
         0},
        {"DELETE FROM CLASB WHERE NAMEK=:N1 AND NUMBERB=:N2 AND KOD=:N3",
         {text("N1", "tech.lbr"), integer("N2", 2), integer("N3", 0)},
         "select count(*) from CLASB",
         1},
        {"DELETE FROM CLASB WHERE NAMEK=:N1 AND KOD=:N3",
         {text("N1", "tech.lbr"), integer("N3", 0)},
         "select count(*) from CLASB",
         0},
        {"insert into dbook(Numberb,Nameb,Avtor,Yearb,Pablicy, Volume,Codd,Dataw,LANG,PRIMAB1,"
         "Numberg,ANNOT, PEREPL, KOD2, KODM) values(:NUM,:NAM,:AVT,:YER,:PAB,:VOL,:COD,:DAT,:LAN,"
         ":PRIM1,0,:ANN,:PER,:KOD2,:KODM)",
         {integer("NUM", 5), text("NAM", "пусто"), text("AVT", "пусто"), integer("YER", 0),
          text("PAB", "пусто"), integer("VOL", 0), text("COD", ""), date("DAT", 2024, 6, 1),
          text("LAN", ""), text("PRIM1", ""), text("ANN", ""), text("PER", ""), text("KOD2", ""),
          text("KODM", "")},
         "select count(*) from dbook where NUMBERG=0 and DATAW='2024-06-01'",
         1},
    };
    // A failed entry doesn't stop the loop, and the entries after it may then fail only because
    // its change is absent. The first failure reported is the one to look at.
    for (const Execution& execution : executions) {
        SCOPED_TRACE(execution.sql.toStdString());
        // QLB serves for changes as well as selections, and is closed before it takes the next
        // text.
        DataM->QLB->close();
        DataM->QLB->setSql(execution.sql);
        setParams(*DataM->QLB, execution.params);
        // The check below must see the change at once, so the statement has to be finished when
        // this returns.
        DataM->QLB->execSQL();
        // The check reads the table under its plain name even where the change went through the
        // quoted file name, so it also shows that both lead to the same rows.
        EXPECT_EQ(scalar(execution.check).toInt(), execution.expected);
    }
}

} // namespace
