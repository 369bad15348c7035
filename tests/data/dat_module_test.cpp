/*
 * Checks the library's global data module: the folders and table files made for a new library, the
 * table definitions, the numbering of new rows, and the queries and data sources as they stand
 * after creation. Tests that need the module create a TestLibrary and then work through DataM,
 * while the checks of column types and indexes read libraryTables() alone. DataM, DataPath,
 * AttrKind and the current folder are shared by the whole process, so a test that changes AttrKind
 * or the current folder puts it back before it ends.
 */
#include "data/DAT.h"
#include "data/DatabaseError.h"
#include "support/Fixture.h"
#include "support/TestBackend.h"
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Resolves symbolic links, so two spellings of one temporary folder compare equal. A path that
// does not exist gives an empty string.
QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

struct Expected {
    QString table;
    QStringList columns;
};

// Written out by hand, apart from libraryTables(), so that a change of the schema has to be made
// in both places. The order counts for tables and columns alike: a statement such as INSERT INTO
// DPRZ VALUES(:P1,:P2) names no columns and relies on it.
const QList<Expected>& expectedTables() {
    static const QList<Expected> tables{
        {"DBOOK",
         {"NUMBERB", "NAMEB", "AVTOR", "YEARB", "PABLICY", "VOLUME", "CODD", "DATAW", "LANG",
          "PRIMAB1", "NUMBERG", "ANNOT", "PEREPL", "KOD2", "KODM"}},
        {"DPEOPL",
         {"NUMBERP", "TABNUMBER", "NAMEP", "YEARP", "SEX", "JOB", "OCCUPATION", "TELEPHON1",
          "TELEPHON2", "ADRESS", "PRIMAP", "DATAW"}},
        {"DGIVE", {"NUMBERG", "NUMBERB", "NUMBERP", "DATAG", "DATAT", "STATUS", "PRIMAG"}},
        {"DKPRZB", {"KOD", "TEXT", "TYP"}},
        {"DPRZ", {"KOD", "NUMBER"}},
        {"DLIST", {"TYP", "NUMBER", "KOD", "NAME"}},
        {"DARXB", {"KOD", "NUMBER"}},
        {"CLASB", {"NAMEK", "NUMBERB", "KOD"}},
    };
    return tables;
}

// Takes the names from an opened query, so they are those of the real table and not of its
// definition. Upper case makes the comparison independent of how the backend spells them.
QStringList columnsOf(const QString& table) {
    Query query;
    query.setDatabaseName("WERT");
    query.setSql("select * from " + table);
    query.open();
    QStringList names;
    for (int i = 0; i < query.fieldCount(); ++i)
        names << query.field(i).fieldName().toUpper();
    return names;
}

TEST(DataModule, DataPathIsQuoteStartFolderAndDat) {
    TestLibrary library;
    EXPECT_EQ(DataPath, "'" + QDir::currentPath() + "/dat/");
    // The start folder comes back as the characters from the second to the sixth-from-last.
    EXPECT_EQ(canonical(DataPath.mid(1, DataPath.size() - 6)), canonical(library.folder()));
}

TEST(DataModule, DataPathStaysWhenTheCurrentFolderMoves) {
    TestLibrary library;
    const QString fixed = DataPath;
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    EXPECT_EQ(DataPath, fixed);
    // DataPath brings the opening quote and the text after it the closing one, so the table is
    // named by its full path. A count of 0 instead of an error shows that it is still found from
    // another folder.
    DataM->Qd->setSql("select count(*) n from " + DataPath + "dLIST.db'WHERE TYP=1");
    DataM->Qd->open();
    EXPECT_EQ(DataM->Qd->fieldByName("n").asInteger(), 0);
    DataM->Qd->close();
    // elsewhere is destroyed before library, so the process has to leave that folder first.
    QDir::setCurrent(library.folder());
}

// With the tables on a server, no data directory is made.
TEST(DataModule, FreshFolderGetsDatClasRepAndEveryTableFile) {
    TestLibrary library;
    const QDir folder(library.folder());
    for (const char* name : {"clas", "rep"})
        EXPECT_TRUE(folder.exists(name)) << name;
    EXPECT_EQ(folder.exists("dat"), !testingOnServer());
    for (const Expected& table : expectedTables())
        EXPECT_EQ(QFileInfo::exists(folder.filePath("dat/" + table.table + ".db")),
                  !testingOnServer())
            << table.table.toStdString();
}

TEST(DataModule, TablesHaveTheirColumnsInTableOrder) {
    TestLibrary library;
    for (const Expected& table : expectedTables())
        EXPECT_EQ(columnsOf(table.table), table.columns) << table.table.toStdString();
    // The loop below uses one index for both lists, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(libraryTables().size(), expectedTables().size());
    for (int i = 0; i < libraryTables().size(); ++i)
        EXPECT_EQ(libraryTables()[i].name, expectedTables()[i].table);
}

TEST(DataModule, ColumnTypesFollowTheirMeaning) {
    const QHash<QString, FieldType> special{
        {"DBOOK.NAMEB", FieldType::Text},      {"DBOOK.DATAW", FieldType::Date},
        {"DBOOK.ANNOT", FieldType::Memo},      {"DBOOK.NUMBERG", FieldType::Integer},
        {"DPEOPL.PRIMAP", FieldType::Memo},    {"DPEOPL.DATAW", FieldType::Date},
        {"DGIVE.DATAG", FieldType::Date},      {"DGIVE.DATAT", FieldType::Date},
        {"DGIVE.STATUS", FieldType::Logical},  {"DGIVE.PRIMAG", FieldType::Text},
        {"DLIST.KOD", FieldType::Text},        {"DLIST.NAME", FieldType::Text},
        {"DLIST.NUMBER", FieldType::Integer},  {"CLASB.NAMEK", FieldType::Text},
        {"CLASB.KOD", FieldType::Integer},     {"DKPRZB.TEXT", FieldType::Text},
        {"DPEOPL.TABNUMBER", FieldType::Text}, {"DBOOK.YEARB", FieldType::Integer},
    };
    // Counts the entries that met a column. Without it, a misspelled key or a column gone from the
    // schema would drop out of the check unnoticed.
    int checked = 0;
    for (const TableDef& table : libraryTables())
        for (const ColumnDef& column : table.columns) {
            const QString key = table.name + "." + column.name;
            if (special.contains(key)) {
                EXPECT_EQ(column.type, special[key]) << key.toStdString();
                ++checked;
            }
            // Holds for every column, listed above or not: DKPRZB.KOD is the single primary key in
            // the library.
            EXPECT_EQ(column.primaryKey, key == "DKPRZB.KOD") << key.toStdString();
        }
    EXPECT_EQ(checked, special.size());
}

TEST(DataModule, ColumnsThatStatementsFilterByAreIndexed) {
    const QHash<QString, QStringList> indexed{
        {"DBOOK", {"NUMBERB"}},
        {"DPEOPL", {"NUMBERP"}},
        {"DGIVE", {"NUMBERG", "NUMBERB", "NUMBERP", "DATAG", "DATAT"}},
        {"DKPRZB", {}},
        {"DPRZ", {"KOD", "NUMBER"}},
        {"DLIST", {"NUMBER"}},
        {"DARXB", {"KOD", "NUMBER"}},
        {"CLASB", {"NAMEK", "NUMBERB", "KOD"}},
    };
    // A table absent from the list compares with an empty one, so indexes on a new table fail here
    // until they are added. The order of the columns matters too.
    for (const TableDef& table : libraryTables())
        EXPECT_EQ(table.indexed, indexed.value(table.name)) << table.name.toStdString();
}

struct Numbering {
    const char* statement;
    const char* table;
};

class FirstNumber : public testing::TestWithParam<Numbering> {};

// max over no rows still gives one row, holding NULL. asInteger reads that as 0, so the first
// number is 0 + 1 = 1.
TEST_P(FirstNumber, IsOneOnAnEmptyTable) {
    TestLibrary library;
    DataM->Qd->setSql(GetParam().statement);
    DataM->Qd->open();
    EXPECT_EQ(DataM->Qd->fieldByName("ff").asInteger() + 1, 1);
    DataM->Qd->close();
}

INSTANTIATE_TEST_SUITE_P(LargestPlusOne, FirstNumber,
                         testing::Values(Numbering{"select max(numberb) ff from dbook", "DBOOK"},
                                         Numbering{"select max(numberP) ff from dPEOPL", "DPEOPL"},
                                         Numbering{"select max(numberg) ff from dgive", "DGIVE"}));

TEST(DataModule, NextNumberFollowsTheLargestInUse) {
    TestLibrary library;
    QList<BookRow> books;
    // The largest number is neither the last one added nor the count of rows, so only 7 + 1 = 8
    // passes; counting rows would give 4, and gaps are not filled.
    for (int number : {1, 7, 3}) {
        BookRow book;
        book.number = number;
        books << book;
    }
    addBooks(books);
    DataM->Qd->setSql("select max(numberb) ff from dbook");
    DataM->Qd->open();
    EXPECT_EQ(DataM->Qd->fieldByName("ff").asInteger() + 1, 8);
}

class NewDictionaryRow : public testing::TestWithParam<int> {};

TEST_P(NewDictionaryRow, TakesItsKindFromAttrKind) {
    TestLibrary library;
    // Has to be set before append, which copies it into the new row's TYP; the check below sees it
    // before post.
    AttrKind = GetParam();
    DataM->TSPR->open();
    DataM->TSPR->append();
    EXPECT_EQ(DataM->TSPR->fieldByName("TYP").asInteger(), GetParam());
    DataM->TSPR->fieldByName("TEXT").setAsString("Редкая");
    DataM->TSPR->post();
    DataM->TSPR->close();
    EXPECT_EQ(scalar("select TYP from DKPRZB where TEXT='Редкая'").toInt(), GetParam());
    // The test never sets KOD, so a value here was supplied when the row was stored.
    EXPECT_FALSE(scalar("select KOD from DKPRZB where TEXT='Редкая'").isNull());
    // The kind is global and would otherwise carry over into later tests in the same process.
    AttrKind = 0;
}

// The two kinds match the filters of the module's queries: BQ reads TYP=1 for books, PQ reads
// TYP=2 for readers.
INSTANTIATE_TEST_SUITE_P(BooksAndReaders, NewDictionaryRow, testing::Values(1, 2));

TEST(DataModule, DictionaryNumbersItsRowsItself) {
    TestLibrary library;
    AttrKind = 1;
    DataM->TSPR->open();
    for (const char* name : {"a", "b"}) {
        DataM->TSPR->append();
        DataM->TSPR->fieldByName("TEXT").setAsString(name);
        DataM->TSPR->post();
    }
    DataM->TSPR->close();
    // Both rows are stored and their keys differ; equal or missing keys would give less than 2.
    EXPECT_EQ(scalar("select count(distinct KOD) from DKPRZB").toInt(), 2);
    AttrKind = 0;
}

TEST(DataModule, ObjectsAreAsCreated) {
    TestLibrary library;
    TDataM& m = *DataM;
    EXPECT_EQ(m.Database1->databaseName(), "WERT");
    EXPECT_EQ(m.Database1->aliasName(), "DAT");
    // The database is found by its alias as well as by its name, and letter case does not matter:
    // "wert" finds "WERT".
    EXPECT_EQ(Database::find("DAT"), m.Database1);
    EXPECT_EQ(Database::find("wert"), m.Database1);
    EXPECT_TRUE(m.QLB->requestLive());
    EXPECT_TRUE(m.QB->requestLive());
    for (Query* query : {m.Qd, m.QLIST, m.BQ, m.PQ, m.Qgraf})
        EXPECT_FALSE(query->requestLive()) << query->objectName().toStdString();
    for (Query* query : {m.QLB, m.Qd, m.QLIST, m.QB})
        EXPECT_TRUE(query->sql().trimmed().isEmpty()) << query->objectName().toStdString();
    // TSPR is not a Query like the others, so the list needs the common base type spelled out.
    for (Dataset* dataset :
         std::initializer_list<Dataset*>{m.QLB, m.Qd, m.TSPR, m.QLIST, m.BQ, m.PQ, m.QB, m.Qgraf}) {
        EXPECT_FALSE(dataset->active()) << dataset->objectName().toStdString();
        EXPECT_EQ(dataset->databaseName(), "WERT");
    }
    EXPECT_EQ(m.TSPR->tableName(), "DKPRZB.db");
    // The SQL texts are compared character by character, so even a changed space or line break
    // fails.
    EXPECT_EQ(m.Qgraf->sql(), "select  COUNT(datag) M, DATAG dd from dGIVE \n GROUP BY datag");
    EXPECT_EQ(m.BQ->sql(), "SELECT KOD, TEXT \nFROM DKPRZB \nWHERE KOD IN (SELECT KOD FROM DPRZ "
                           "\nWHERE  NUMBER=:numberb) AND TYP=1");
    EXPECT_EQ(m.PQ->sql(), "SELECT KOD, TEXT \nFROM DKPRZB \nWHERE KOD IN (SELECT KOD FROM DPRZ "
                           "\nWHERE  NUMBER=:NUMBERP) AND TYP=2");
    // The parameter is written :numberb in the SQL and found as "Numberb". Its type is already
    // known before a value is set.
    EXPECT_EQ(m.BQ->paramByName("Numberb").dataType(), FieldType::Integer);
    EXPECT_EQ(m.PQ->paramByName("NUMBERP").dataType(), FieldType::Integer);
    // DGRAF and DQLB both show QLB; no source here is tied to Qgraf.
    const QList<QPair<DataSource*, Dataset*>> sources{
        {m.DQLB, m.QLB}, {m.DTSPR, m.TSPR}, {m.DSLIST, m.QLIST}, {m.DBQ, m.BQ},
        {m.DPQ, m.PQ},   {m.DQB, m.QB},     {m.DGRAF, m.QLB}};
    for (const auto& [source, dataset] : sources)
        EXPECT_EQ(source->dataSet(), dataset) << source->objectName().toStdString();
}

TEST(DataModule, AttributesOfABookThroughBQ) {
    TestLibrary library;
    // Kind 1 is needed because BQ returns only rows with TYP=1.
    AttrKind = 1;
    DataM->TSPR->open();
    DataM->TSPR->append();
    DataM->TSPR->fieldByName("TEXT").setAsString("Редкая");
    DataM->TSPR->post();
    // After post the new row is still the current one and already has its key.
    const int kod = DataM->TSPR->fieldByName("KOD").asInteger();
    DataM->TSPR->close();
    DataM->Qd->setSql("INSERT INTO DPRZ VALUES(:P1,:P2)");
    DataM->Qd->paramByName("P1").setAsInteger(kod);
    // Links the attribute to book number 5. No such book has to exist, since BQ reads only DKPRZB
    // and DPRZ.
    DataM->Qd->paramByName("P2").setAsInteger(5);
    DataM->Qd->execSQL();
    DataM->BQ->paramByName("numberb").setAsInteger(5);
    DataM->BQ->open();
    ASSERT_EQ(DataM->BQ->recordCount(), 1);
    EXPECT_EQ(DataM->BQ->fieldByName("TEXT").asString(), "Редкая");
    DataM->BQ->close();
    AttrKind = 0;
}

TEST(DataModule, DestroyingItClearsTheReference) {
    TestLibrary library;
    EXPECT_NE(DataM, nullptr);
    // The destructor itself has to reset the global pointer, as nothing in the test does.
    delete DataM;
    EXPECT_EQ(DataM, nullptr);
    DataM = new TDataM; // the fixture destroys the module it expects to find
}

} // namespace
