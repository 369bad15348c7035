/*
 * Checks that a table reference in SQL text reaches the right file, whether it is written as a
 * bare name, a relative path or a quoted file path. The tests use the fixture's open database and
 * pass statements through its helpers, then judge the result by row counts, field values and the
 * number of files SQLite has attached. Tables of the data directory are found again in many
 * spellings, while a .db file elsewhere is attached for as long as its dataset is open. The last
 * tests need no database and compare the parameter names taken from a text with a fixed list.
 */
#include "EngineFixture.h"
#include "data/DatabaseError.h"
#include "data/StatementAdapter.h"
#include <QFile>
#include <sqlite3.h>

namespace {

// Two of the three rows have TYP 1, so a count of 2 tells this table from an empty or a foreign
// one.
class TableReferenceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        exec("insert into LIST values(1, 10, 'K1', 'first')");
        exec("insert into LIST values(1, 11, 'K2', 'second')");
        exec("insert into LIST values(2, 12, 'K3', 'reader')");
    }

    // WHERE is appended without a space: a bare name has to bring its own trailing blank, while a
    // quoted path may end at its closing quote.
    int booksOfList(const QString& reference) {
        return scalarOf("select count(*) n from " + reference + "WHERE TYP=1").toInt();
    }

    // QString::replace changes the string in place, so it works on a copy.
    QString backslashed(const QString& path) const {
        QString text = path;
        return text.replace('/', '\\');
    }
};

TEST_F(TableReferenceTest, EveryFormReachesTheSameTable) {
    const QString dat = dataDirectory();
    // The upper-cased folder need not exist on disk under that spelling; the reference still has
    // to name the attached table.
    const QStringList references{
        "LIST ",
        "list ",
        "List ",
        "'" + dat + "/LIST.db' ",
        "'" + dat + "/list.DB'", // keyword right after the closing quote
        "'" + backslashed(dat) + "\\List.db'",
        "'" + dat.toUpper() + "/list.db'",
        "dat\\LIST ",
        "dat/list ",
        "DAT\\List ",
    };
    for (const QString& reference : references)
        EXPECT_EQ(booksOfList(reference), 2) << reference.toStdString();
}

TEST_F(TableReferenceTest, RelativePathsIgnoreTheCurrentFolder) {
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // The new current folder is empty, so a path resolved against it would find no dat folder.
    QDir::setCurrent(elsewhere.path());
    EXPECT_EQ(booksOfList("dat\\LIST "), 2);
    // Two path references in one statement, one of them in a subquery, must both be resolved.
    EXPECT_EQ(scalarOf("SELECT count(*) FROM dat\\BOOKS WHERE NUMBERB IN "
                       "(SELECT distinct NUMBER FROM dat\\LIST WHERE TYP=1)")
                  .toInt(),
              0);
    // The current folder belongs to the whole process: it is put back for later tests and before
    // the temporary folder is removed.
    QDir::setCurrent(before);
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("dat")));
}

TEST_F(TableReferenceTest, PathsInsideLiteralsAndJoinsStayLiterals) {
    // A literal that only looks like a path is data, not a table.
    exec("insert into LIST values(3, 1, 'dat\\LIST', '" + dataDirectory() + "/LIST.db')");
    EXPECT_EQ(scalarOf("select NAME from LIST where KOD = 'dat\\LIST'").toString(),
              dataDirectory() + "/LIST.db");
    // The three rows of SetUp and the one added here have the numbers 10, 11, 12 and 1; each joins
    // only with itself, which gives 4.
    EXPECT_EQ(scalarOf("select count(*) from LIST A, LIST B where A.NUMBER = B.NUMBER").toInt(), 4);
}

TEST_F(EngineTest, AQuoteInTheStartFolderBreaksNoStatement) {
    const QString folder = dir.filePath("o'brien");
    QDir().mkpath(folder);
    makeDatabase(folder);
    // The folder's quote is left undoubled and the literal is still open: each statement adds the
    // file name and the closing quote.
    const QString dataPath = "'" + folder + "/dat/";

    auto insert = query("insert into " + dataPath + "lIST.db'" + "values(1,:NUM,:KOD,:NAM)");
    // If the quote in o'brien ended the literal, the rest of the text would be split differently
    // and these three parameters would not come out.
    ASSERT_EQ(insert->paramCount(), 3);
    EXPECT_EQ(insert->param(0).name(), "NUM");
    insert->paramByName("NUM").setAsInteger(7);
    insert->paramByName("KOD").setAsString("it's");
    insert->paramByName("NAM").setAsString("O'Brien");
    insert->execSQL();

    auto select = query("SELECT distinct * FROM " + dataPath + "List.db'" + " WHERE TYP=:T");
    ASSERT_EQ(select->paramCount(), 1);
    // Parameters are found without regard to case: "t" sets :T.
    select->paramByName("t").setAsInteger(1);
    select->open();
    ASSERT_EQ(select->recordCount(), 1);
    EXPECT_EQ(select->fieldByName("NAME").asString(), "O'Brien");
    EXPECT_EQ(select->fieldByName("kod").asString(), "it's");
}

// A .db file of our own format outside the data directory: one table.
QString makeForeignTable(const QString& path, const QString& table) {
    // The folder must exist already, and the table name goes into the SQL unquoted, so it has to
    // be a plain identifier. The path is returned so that a call can stand inside a larger
    // expression.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const QByteArray sql = ("create table " + table +
                            " (NAMEB text, YEARB integer);"
                            "insert into " +
                            table + " values('Идиот', 1869), ('Бесы', 1872);")
                               .toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

int attachedCount(Database& database) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database.handle(), "pragma database_list", -1, &statement, nullptr);
    int count = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++count;
    sqlite3_finalize(statement);
    return count;
}

TEST_F(EngineTest, ForeignTablesAreAttachedWhileUsedAndDetachedAfter) {
    SKIP_ON_SERVER(); // attached to SQLite's connection
    QTemporaryDir imports;
    const int attached = attachedCount(*database);
    // More foreign files one after another than SQLite has attachment slots.
    for (int i = 0; i < 6; ++i) {
        // The last file twice: a statement naming a foreign table is never kept attached.
        const QString name = QString("old%1.db").arg(qMin(i, 4));
        // Rounds 4 and 5 both use old4.db; the file is made in round 4 and only opened again in
        // round 5.
        const QString path =
            i < 5 ? makeForeignTable(imports.filePath(name), "BOOKS") : imports.filePath(name);
        auto foreign = query("select * from '" + path + "'where YEARB > :y");
        // Of the years 1869 and 1872 only the second is above 1870, hence one record.
        foreign->paramByName("y").setAsInteger(1870);
        foreign->open();
        EXPECT_EQ(foreign->recordCount(), 1);
        EXPECT_EQ(foreign->fieldByName("NAMEB").asString(), "Бесы");
        // The file is attached by open() and must be gone straight after close(), otherwise the
        // rounds would use up SQLite's slots.
        EXPECT_EQ(attachedCount(*database), attached + 1);
        foreign->close();
        EXPECT_EQ(attachedCount(*database), attached);
    }

    Table table;
    table.setDatabaseName("ENGINE");
    // The table inside is called "whatever" and not "Import", so it has to be found by what the
    // file holds, not by the file's name.
    table.setTableName(makeForeignTable(imports.filePath("Import.DB"), "whatever"));
    table.open();
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.fieldByName("yearb").asInteger(), 1869);
    table.close();
    EXPECT_EQ(attachedCount(*database), attached);
}

// Any other quoted path is a literal of SQL: a quote in its folder is written doubled.
TEST_F(EngineTest, AForeignPathWithAQuoteInItsFolderNamesThatFile) {
    SKIP_ON_SERVER(); // attached to SQLite's connection
    const QString folder = dir.filePath("o'brien");
    QDir().mkpath(folder);
    const QString path = makeForeignTable(folder + "/old.db", "BOOKS");
    // The folder o'brien is written o''brien here, and the doubled quote has to become a single
    // one again before the file is opened.
    auto foreign = query("select count(*) from '" + QString(path).replace("'", "''") + "'");
    foreign->open();
    EXPECT_EQ(foreign->field(0).asInteger(), 2);
}

TEST_F(EngineTest, AMissingForeignFileIsAnErrorAndNotCreated) {
    const QString path = dir.filePath("none/missing.db");
    // Making the query must not throw; the error belongs to open().
    auto foreign = query("select * from '" + path + "'");
    EXPECT_THROW(foreign->open(), DatabaseError);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(StatementAdapter, ParametersInOrderOnceAndNotInsideLiteralsOrComments) {
    // :N1 and :n1 are one parameter, listed once in its first spelling. The line break ends the --
    // comment, so the where clause after it is read again.
    const QStringList names = StatementAdapter::parameterNames(
        "select ':x' a, \":y\" from T -- :z\n where A=:N1 and B=:n2 and C=:n1 /* :w */", "");
    EXPECT_EQ(names, (QStringList{"N1", "n2"}));
}

// SQLite reads every character beyond ASCII as part of a name and ends the
// statement at a NUL; the names given to the query are the ones it binds.
TEST(StatementAdapter, ParametersAreNamedAsSqliteNamesThem) {
    struct Case {
        QString text;
        QStringList names;
    };
    // A parenthesised suffix and a double colon belong to the name, as in :a(b) and :c::d, but a
    // blank ends it: ":e (f)" gives "e". An operator ends it too, so ":a+:b" gives two names.
    const QList<Case> cases = {
        {"select * from T where A = :№", {"№"}},
        {"select * from T where A = :ab№c and B = :шифр", {"ab№c", "шифр"}},
        {"select :a+:b", {"a", "b"}},
        {QString("select :a") + QChar(0) + " , :b", {"a"}},
        {"select :x$y, :_1", {"x$y", "_1"}},
        {"select :a(b), :c::d, :e (f)", {"a(b)", "c::d", "e"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatementAdapter::parameterNames(c.text, ""), c.names) << c.text.toStdString();
}

} // namespace
