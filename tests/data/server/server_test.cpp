/*
 * Checks the server backend from the connection text up to the data it stores: which setting is
 * used, how it is hardened and shown without secrets, how tables are set up, and how values,
 * searches, workstations and locks behave. The ServerSetting tests work on strings, a temporary
 * orna.conf and the process environment, which ScopedVariable changes and restores. The ServerTest
 * cases connect with the fixture's conninfo() and call createLibrary() before they touch a table.
 * Searches are run on both the local files and the server and their answers compared, so the local
 * files define what is right. The index test does the same on a cluster of its own.
 */
#include "ServerFixture.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "support/ErrorMessage.h"
#include "support/PrivateCluster.h"
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <libpq-fe.h>
#include <set>

namespace {

// Sets an environment variable for one test and puts back what was there.
class ScopedVariable {
public:
    // The old value is read in the initializer list, before the body changes anything. A null
    // value removes the variable, while an empty but non-null one sets it to empty text.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Guards on the same variable may be nested, because they unwind in reverse order: the inner
    // one puts back what the outer one had set, then the outer one restores the state before the
    // test.
    ~ScopedVariable() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers here pass string
    // literals.
    const char* m_name;
    // qgetenv() returns empty bytes both for an unset variable and for an empty one, so this flag
    // is what tells the destructor to unset rather than to set an empty value.
    bool m_had;
    QByteArray m_old;
};

// A failed ASSERT_TRUE returns from this helper alone: the test is marked failed, yet its body
// goes on. Opening with WriteOnly truncates, so a later call on the same path replaces the text,
// and the bytes reach the disk when the QFile is destroyed on return.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ServerSetting, TheVariableWinsOverTheFileAndNeitherMeansLocalFiles) {
    QTemporaryDir start;
    // Clears the variable first, so that one set in the developer's own environment cannot decide
    // the result.
    const ScopedVariable cleared("ORNA_DATABASE", QByteArray());
    // With neither variable nor file the result holds no value, which is how the caller learns to
    // use local files.
    EXPECT_FALSE(Server::setting(start.path()));
    writeFile(start.filePath("orna.conf"),
              "# the library's server\n\n  host=db.example.org dbname=lib  \n");
    // The comment line and the blank line are skipped and the padding around the setting is
    // trimmed. With value_or a missing setting shows up as "none" in the failure instead of being
    // read while empty.
    EXPECT_EQ(Server::setting(start.path()).value_or("none"), "host=db.example.org dbname=lib");
    // The file is still in place here, so the next check proves precedence and not just that the
    // variable is read.
    const ScopedVariable set("ORNA_DATABASE", "host=/run/postgresql dbname=other");
    EXPECT_EQ(Server::setting(start.path()).value_or("none"), "host=/run/postgresql dbname=other");
}

TEST(ServerSetting, APasswordInTheSettingIsRefused) {
    QTemporaryDir start;
    const ScopedVariable cleared("ORNA_DATABASE", QByteArray());
    writeFile(start.filePath("orna.conf"), "host=db dbname=lib password=secret\n");
    const std::string message = messageOf([&] { Server::setting(start.path()); });
    EXPECT_NE(message.find("не должна содержать пароль"), std::string::npos) << message;
    // The refusal may name the rule but must not repeat the value, since messages end up on the
    // screen.
    EXPECT_EQ(message.find("secret"), std::string::npos);
}

// One connection text and the exact text secured() must make of it, including the order and
// quoting of the options.
struct SecuredCase {
    const char* setting;
    const char* expected;
};

class SecuredCases : public ::testing::TestWithParam<SecuredCase> {};

TEST_P(SecuredCases, NetworkHostsAreVerifiedSocketsAreNot) {
    // The whole string is compared, so an option added, lost or moved fails the case.
    EXPECT_EQ(Server::secured(GetParam().setting).toStdString(), GetParam().expected);
}

// Values taken from the setting come out quoted and reordered, the added ones bare. A network host
// gets verify-full even over sslmode=disable, and a list counts as network when one of its hosts
// is, as in /run/postgresql,db.example.org. A socket path gets just connect_timeout, and a timeout
// already given is kept: connect_timeout=3 stays 3 and no 10 is added.
INSTANTIATE_TEST_SUITE_P(
    All, SecuredCases,
    ::testing::Values(SecuredCase{"host=db.example.org dbname=lib",
                                  "dbname='lib' host='db.example.org' sslmode=verify-full "
                                  "connect_timeout=10 tcp_user_timeout=10000"},
                      SecuredCase{"host=db.example.org sslmode=disable dbname=lib",
                                  "dbname='lib' host='db.example.org' sslmode=verify-full "
                                  "connect_timeout=10 tcp_user_timeout=10000"},
                      SecuredCase{"postgresql://librarian@db.example.org:5433/lib",
                                  "user='librarian' dbname='lib' host='db.example.org' port='5433' "
                                  "sslmode=verify-full connect_timeout=10 tcp_user_timeout=10000"},
                      SecuredCase{"host=/run/postgresql dbname=lib",
                                  "dbname='lib' host='/run/postgresql' connect_timeout=10"},
                      SecuredCase{
                          "host=/run/postgresql,db.example.org dbname=lib",
                          "dbname='lib' host='/run/postgresql,db.example.org' sslmode=verify-full "
                          "connect_timeout=10 tcp_user_timeout=10000"},
                      SecuredCase{"host=/run/postgresql dbname=lib connect_timeout=3",
                                  "connect_timeout='3' dbname='lib' host='/run/postgresql'"}));

// Covers the keyword form and the URL form, where the password sits between the user and the host.
// A secret is dropped with its keyword, not masked; sslkey stays, because it is a path and not the
// key itself.
TEST(ServerSetting, ShownConnectionStringsHaveNoSecret) {
    EXPECT_EQ(Server::withoutPassword("host=db password=secret dbname=lib"),
              "dbname='lib' host='db'");
    EXPECT_EQ(Server::withoutPassword("postgresql://librarian:secret@db/lib"),
              "user='librarian' dbname='lib' host='db'");
    EXPECT_EQ(Server::withoutPassword("host=db sslpassword='Sekret-4711' dbname=lib "
                                      "sslkey=/home/u/key.pem"),
              "dbname='lib' host='db' sslkey='/home/u/key.pem'");
}

// Every keyword libpq hides as a secret is refused by name, its value never shown.
TEST(ServerSetting, EverySecretKeywordIsRefusedByName) {
    QStringList secrets;
    PQconninfoOption* defaults = PQconndefaults();
    // The array ends with an entry whose keyword is null, and the pointer itself is null when
    // libpq runs out of memory. libpq marks the fields to be hidden with an asterisk in dispchar.
    for (PQconninfoOption* option = defaults; option && option->keyword; ++option)
        if (option->dispchar && std::strchr(option->dispchar, '*'))
            secrets << QString::fromUtf8(option->keyword);
    // libpq allocated the array, so it must be freed with its own function; the keywords were
    // copied into QStrings before this.
    PQconninfoFree(defaults);
    // Guards the loop below: had the walk found nothing, the test would otherwise pass with hardly
    // a keyword tried.
    ASSERT_TRUE(secrets.contains("password"));
    // Tried even when the libpq in use does not list it as hidden.
    if (!secrets.contains("sslpassword"))
        secrets << "sslpassword";
    QTemporaryDir start;
    const ScopedVariable cleared("ORNA_DATABASE", QByteArray());
    for (const QString& keyword : secrets) {
        const QString setting = "host=db dbname=lib " + keyword + "='Sekret-4711'";
        writeFile(start.filePath("orna.conf"), setting.toUtf8());
        // A setting can come in three ways, and each must refuse it: the file, secured(), and a
        // connection built directly from the text.
        for (const auto& refusal : {messageOf([&] { Server::setting(start.path()); }),
                                    messageOf([&] { Server::secured(setting); }),
                                    messageOf([&] { Server::Connection connection(setting); })}) {
            // The password has a sentence of its own; the other keywords are quoted by name, for
            // example «sslpassword».
            EXPECT_NE(refusal.find(keyword == "password" ? "не должна содержать пароль"
                                                         : "«" + keyword.toStdString() + "»"),
                      std::string::npos)
                << refusal;
            EXPECT_EQ(refusal.find("Sekret"), std::string::npos) << refusal;
        }
        EXPECT_EQ(Server::withoutPassword(setting), "dbname='lib' host='db'");
    }
}

TEST(ServerConnection, AnUnreachableServerIsNamedInTheMessage) {
    // An empty folder given as host holds no server socket, so connecting fails at once without
    // any network.
    QTemporaryDir nowhere;
    const std::string message = messageOf(
        [&] { Server::Connection connection("host=" + nowhere.path() + " port=5432 dbname=lib"); });
    // rfind with position 0 can match only at the very start, so 0 means the message begins with
    // this text; whatever reason follows it is left open.
    EXPECT_EQ(message.rfind("Нет связи с сервером базы данных dbname='lib' host='" +
                                nowhere.path().toStdString() + "' port='5432'",
                            0),
              0u)
        << message;
}

TEST_F(ServerTest, TheLibraryIsCreatedOnceAndAgainWithoutHarm) {
    Server::Connection connection(conninfo());
    const QList<TableDef> tables = {
        {"DBOOK", {{"NUMBERB", FieldType::Integer}, {"NAMEB", FieldType::Text}}, {"NUMBERB"}},
        {"DLIST", {{"TYP", FieldType::Integer}, {"NUMBER", FieldType::Integer}}, {"NUMBER"}}};
    Server::createLibrary(connection, tables);
    connection.run("INSERT INTO dbook (numberb, nameb) VALUES (1, 'Война и мир')");
    // The second set-up runs over a table that already holds a row; the count below must still be
    // 1.
    Server::createLibrary(connection, tables);
    const Server::Result columns =
        connection.exec("SELECT table_name, string_agg(column_name, ',' ORDER BY ordinal_position) "
                        "FROM information_schema.columns WHERE table_schema = 'orna' "
                        "GROUP BY table_name ORDER BY table_name");
    ASSERT_EQ(columns.rows(), 2);
    EXPECT_EQ(columns.text(0, 1), "numberb,nameb,orna_row");
    // The set-up adds orna_row to both tables but workstation just to DLIST, whose rows belong to
    // one workstation. The query sorts by table name, so row 0 is dbook and row 1 dlist.
    EXPECT_EQ(columns.text(1, 1), "typ,number,workstation,orna_row");
    EXPECT_EQ(connection.exec("SELECT count(*) FROM dbook").text(0, 0), "1");
    // Names ending in pkey are left out because PostgreSQL gives that ending to primary key
    // indexes by default, leaving the two made from the table definitions.
    const Server::Result indexes = connection.exec(
        "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'orna' AND indexname NOT "
        "LIKE '%pkey' ORDER BY indexname");
    ASSERT_EQ(indexes.rows(), 2);
    EXPECT_EQ(indexes.text(0, 0), "dbook_numberb");
    EXPECT_EQ(indexes.text(1, 0), "dlist_workstation"); // the workstation's own rows first
    EXPECT_TRUE(indexes.text(1, 1).endsWith("(workstation, number)"))
        << indexes.text(1, 1).toStdString();
}

TEST_F(ServerTest, ValuesReadBackAsTheyWereBound) {
    Server::Connection connection(conninfo());
    Server::createLibrary(connection, {{"DGIVE",
                                        {{"NUMBERG", FieldType::Integer},
                                         {"DATAG", FieldType::Date},
                                         {"STATUS", FieldType::Logical},
                                         {"PRIMAG", FieldType::Text}},
                                        {}}});
    const auto store = [&](int number, const QDate& date, bool open, const QString& note) {
        connection.exec(
            "INSERT INTO dgive (numberg, datag, status, primag) VALUES ($1, $2, $3, $4)",
            {{number, FieldType::Integer},
             {date, FieldType::Date},
             {open, FieldType::Logical},
             {note, FieldType::Text}});
    };
    store(1, QDate(2024, 2, 29), true, "Ёжик в тумане");
    // The row of empty values: an invalid QDate must come back as a null date, and false must stay
    // false and not turn into null.
    store(2, QDate(), false, "");
    const Server::Result rows =
        connection.exec("SELECT numberg, datag, status, primag FROM dgive ORDER BY numberg");
    ASSERT_EQ(rows.rows(), 2);
    EXPECT_EQ(rows.value(0, 0, FieldType::Integer), QVariant(qint64(1)));
    EXPECT_EQ(rows.value(0, 1, FieldType::Date), QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(rows.value(0, 2, FieldType::Logical), QVariant(true));
    EXPECT_EQ(rows.value(0, 3, FieldType::Text), QVariant("Ёжик в тумане"));
    EXPECT_TRUE(rows.value(1, 1, FieldType::Date).isNull());
    EXPECT_EQ(rows.value(1, 2, FieldType::Logical), QVariant(false));
    // Empty text is stored as NULL, the one form of empty text, as in the local files.
    EXPECT_TRUE(rows.isNull(1, 3));
    // PostgreSQL has no comparison of an integer with a boolean, so this query also proves that
    // the column is a real boolean.
    EXPECT_EQ(connection.exec("SELECT count(*) FROM dgive WHERE status = TRUE").text(0, 0), "1");
}

// The same searches find the same records on both backends, on the server
// of the setting; with indexed, every search that can is made to read the
// column's trigram index.
void expectLikeAsOnTheLocalFiles(const QString& setting, bool indexed) {
    // The titles come in groups that differ in one point: letter case, ё against е, ß against SS,
    // the two small sigmas, the dotted İ, accented letters, and texts that hold the wildcards or a
    // backslash themselves.
    const QStringList titles = {"Война и мир", "ВОЙНА И МИР", "война",   "Ёлка", "ёЛКА",
                                "елка",        "Straße",      "STRASSE", "ΟΔΟΣ", "οδός",
                                "İstanbul",    "istanbul",    "a_b",     "axb",  "50%",
                                "back\\slash", "Ђаво",        "ђаво",    "Über", "über",
                                "ÀÉÎ",         "àéî",         "x"};
    // The backslashes are doubled for C++. As LIKE patterns, a_b also fits "axb", while a\_b asks
    // for the underscore itself, and %\% asks for a text that ends in a percent sign, such as
    // "50%".
    const QStringList patterns = {"%война%", "ВОЙНА%", "%ЁЛКА", "%ёл%",  "елка", "strasse",
                                  "%ß%",     "%ΟΣ",    "%ος",   "οδοσ",  "i%",   "İ%",
                                  "a_b",     "a\\_b",  "%\\%",  "%\\s%", "_",    "%",
                                  "ђ%",      "ÜBER",   "%éî",   "",      "%_%_"};

    // Declared before the database, so the folder is deleted after the database is destroyed.
    QTemporaryDir start;
    Database local;
    local.setDatabaseName("LIKETEST");
    local.setStartFolder(start.path());
    local.setTables({{"T", {{"NUMBERB", FieldType::Integer}, {"NAMEB", FieldType::Text}}, {}}});
    local.open();
    Server::Connection server(setting);
    // The last list names the column that gets the search index, which the plan check below
    // expects to find as t_nameb_search.
    Server::createLibrary(
        server,
        {{"T", {{"NUMBERB", FieldType::Integer}, {"NAMEB", FieldType::Text}}, {}, {}, {"NAMEB"}}});
    // For 23 rows the planner would simply scan the table. This makes it avoid that wherever
    // another plan exists, and it lasts for this connection's session.
    if (indexed)
        server.run("SET enable_seqscan = off");
    // A title's position in the list is its number on both sides, so the numbers found can be
    // turned back into titles and a mismatch prints readable text.
    for (int i = 0; i < titles.size(); ++i) {
        Query insert;
        insert.setDatabaseName("LIKETEST");
        insert.setSql("insert into T values (:n, :t)");
        insert.paramByName("n").setAsInteger(i);
        insert.paramByName("t").setAsString(titles.at(i));
        insert.execSQL();
        server.exec("INSERT INTO t (numberb, nameb) VALUES ($1, $2)",
                    {{i, FieldType::Integer}, {titles.at(i), FieldType::Text}});
    }
    for (const QString& pattern : patterns) {
        Query search;
        search.setDatabaseName("LIKETEST");
        search.setSql("select NUMBERB from T where NAMEB like :p order by NUMBERB");
        search.paramByName("p").setValue(pattern, FieldType::Text);
        search.open();
        QStringList locally;
        for (; !search.eof(); search.next())
            locally << titles.at(search.field(0).asInteger());
        const Server::Result rows =
            server.exec("SELECT numberb FROM t WHERE nameb LIKE $1 ORDER BY numberb",
                        {{pattern, FieldType::Text}});
        QStringList onServer;
        for (int row = 0; row < rows.rows(); ++row)
            onServer << titles.at(rows.text(row, 0).toInt());
        EXPECT_EQ(onServer, locally) << pattern.toStdString();
        // The size counts wildcards too: "%ß%" has three characters and is checked, "i%" has two
        // and is not.
        if (indexed && pattern.size() >= 3) {
            const Server::Result plan = server.exec(
                "EXPLAIN SELECT numberb FROM t WHERE nameb LIKE $1", {{pattern, FieldType::Text}});
            // EXPLAIN returns its plan one line per row, so the lines are joined before the index
            // name is looked for.
            QStringList lines;
            for (int row = 0; row < plan.rows(); ++row)
                lines << plan.text(row, 0);
            EXPECT_TRUE(lines.join('\n').contains("t_nameb_search"))
                << qPrintable(lines.join('\n'));
        }
        // The opposite search is a condition of its own and could go wrong separately. No title is
        // empty, so none is stored as NULL, which would fall under neither LIKE nor NOT LIKE.
        Query rest;
        rest.setDatabaseName("LIKETEST");
        rest.setSql("select count(*) from T where NAMEB not like :p");
        rest.paramByName("p").setValue(pattern, FieldType::Text);
        rest.open();
        const Server::Result others = server.exec("SELECT count(*) FROM t WHERE nameb NOT LIKE $1",
                                                  {{pattern, FieldType::Text}});
        EXPECT_EQ(others.text(0, 0).toInt(), rest.field(0).asInteger()) << pattern.toStdString();
    }
}

TEST_F(ServerTest, LikeFoldsCaseExactlyAsTheLocalFilesDo) {
    expectLikeAsOnTheLocalFiles(conninfo(), false);
}

// Under a UTF-8 character classification the trigram index reads Cyrillic,
// Greek and Latin letters, so it narrows the searches it serves: they still
// find exactly what the local files find.
TEST(ServerSearchIndex, SearchesThroughTheIndexFindWhatTheLocalFilesFind) {
    if (!qEnvironmentVariableIsSet("ORNA_TEST_CLUSTER"))
        GTEST_SKIP() << "no test cluster";
    // Stays alive until the test ends, after the connections to it are closed.
    const PrivateCluster cluster("C.UTF-8");
    Server::Connection admin(
        QString("host=%1 port=5432 user=orna_admin dbname=postgres").arg(cluster.socketFolder()));
    // The database is made by orna_admin but owned by orna, who connects next and needs the right
    // to create the schema in it.
    admin.run("CREATE DATABASE library OWNER orna ENCODING 'UTF8'");
    expectLikeAsOnTheLocalFiles(
        QString("host=%1 port=5432 user=orna dbname=library").arg(cluster.socketFolder()), true);
}

TEST_F(ServerTest, EachWorkstationSeesOnlyItsOwnListAndArchive) {
    const QList<TableDef> tables = {
        {"DLIST", {{"TYP", FieldType::Integer}, {"NUMBER", FieldType::Integer}}, {}},
        {"DARXB", {{"KOD", FieldType::Integer}, {"NUMBER", FieldType::Integer}}, {}},
        {"DBOOK", {{"NUMBERB", FieldType::Integer}}, {}}};
    // The variable is set just while the connection is being constructed and is restored on
    // return, so each connection must take its workstation name at that moment.
    const auto desk = [&](const QByteArray& name) {
        const ScopedVariable workstation("ORNA_WORKSTATION", name);
        return std::make_unique<Server::Connection>(conninfo());
    };
    const auto first = desk("abonement");
    const auto second = desk("reading-room");
    // Both connections were open before the tables existed; one set-up serves them both.
    Server::createLibrary(*first, tables);
    for (auto* connection : {first.get(), second.get()}) {
        connection->run("INSERT INTO dlist (typ, number) VALUES (1, 10)");
        connection->run("INSERT INTO darxb (kod, number) VALUES (1, 20)");
        connection->run("INSERT INTO dbook (numberb) VALUES (30)");
    }
    first->run("INSERT INTO dlist (typ, number) VALUES (1, 11)");
    // There is no WHERE clause, yet the other workstation's row must survive: the counts below are
    // 0 for the first and 1 for the second.
    first->run("DELETE FROM darxb");
    EXPECT_EQ(first->exec("SELECT count(*) FROM dlist").text(0, 0), "2");
    EXPECT_EQ(second->exec("SELECT count(*) FROM dlist").text(0, 0), "1");
    EXPECT_EQ(first->exec("SELECT count(*) FROM darxb").text(0, 0), "0");
    EXPECT_EQ(second->exec("SELECT count(*) FROM darxb").text(0, 0), "1");
    // Books are shared.
    EXPECT_EQ(second->exec("SELECT count(*) FROM dbook").text(0, 0), "2");
    // No workstation writes a row under another's name.
    EXPECT_NE(messageOf([&] {
                  // Names the workstation column outright instead of leaving it to its default.
                  // messageOf gives "no error" when nothing is thrown, so any refusal by the
                  // server passes.
                  first->run("INSERT INTO orna.dlist (typ, number, workstation) "
                             "VALUES (1, 12, 'reading-room')");
              }),
              "no error");
}

TEST_F(ServerTest, AClassificationIsLockedByOneWorkstationAtATime) {
    Server::Connection first(conninfo());
    Server::Connection second(conninfo());
    EXPECT_TRUE(first.tryLockClassification("Общая"));
    // The name is compared without regard to case, and a lock that is taken gives false instead of
    // waiting.
    EXPECT_FALSE(second.tryLockClassification("ОБЩАЯ"));
    // Another name is another lock, so holding one classification leaves the rest free.
    EXPECT_TRUE(second.tryLockClassification("Техника"));
    first.unlockClassification("Общая");
    EXPECT_TRUE(second.tryLockClassification("Общая"));
}

TEST_F(ServerTest, AStructuralEditOfAClassificationInUseElsewhereIsRefused) {
    Server::Connection first(conninfo());
    Server::Connection second(conninfo());
    {
        const Server::ClassificationLock editing(first, "УДК");
        // The message quotes the name as the refused side wrote it, «удк», and not as the holder
        // did.
        EXPECT_EQ(messageOf([&] { Server::ClassificationLock refused(second, "удк"); }),
                  "Классификацию «удк» сейчас изменяет другое рабочее место. Повторите, когда "
                  "там закончат.");
    }
    // The first lock went with its scope, so the same name can now be taken.
    EXPECT_EQ(messageOf([&] { Server::ClassificationLock taken(second, "УДК"); }), "no error");
}

} // namespace

namespace {

// Every letter of the basic plane folds on the server as on the local files:
// to Qt's lower-case letter, of its composed form where the local files
// compose. The C library's, ICU's and Qt's tables agree.
TEST_F(ServerTest, EveryLetterFoldsAsQtFoldsIt) {
    Server::Connection server(conninfo());
    // Even an empty table list sets up the schema and orna_fold, which the query below calls.
    Server::createLibrary(server, {});
    QStringList letters;
    QStringList lowers;
    // Starts at 1 because PostgreSQL text cannot hold a zero character.
    for (char32_t code = 1; code < 0x10000; ++code) {
        // A surrogate is no character on its own, and a newline is the separator of the lists sent
        // below.
        if (QChar::isSurrogate(code) || QChar::category(code) == QChar::Other_NotAssigned ||
            code == 0xF8FF || code == '\n')
            continue;
        const QString letter = QChar(char16_t(code));
        // The local files compose a text that may hold a combining mark or a
        // letter from U+0800 on (data/Like.cpp).
        const bool composed = (code >= 0x300 && code < 0x380) || code >= 0x800;
        // Composing can give more than one character: U+0344 becomes U+0308 U+0301. That is why
        // the lower-casing below walks a string instead of a single letter.
        QString lower = composed ? letter.normalized(QString::NormalizationForm_C) : letter;
        for (QChar& c : lower)
            c = c.toLower();
        letters << letter;
        lowers << lower;
    }
    // Sends all the letters in one query as two newline-separated texts, which the server splits
    // and pairs by position. The codes of letters that fold differently come back in hex;
    // string_agg over no rows gives NULL, which coalesce turns into empty text.
    const Server::Result differing =
        server.exec("SELECT count(*), coalesce(string_agg(to_hex(ascii(a.c)), ' ') "
                    "FILTER (WHERE orna_fold(a.c) <> b.c), '') "
                    "FROM string_to_table($1, E'\\n') WITH ORDINALITY a(c, i) "
                    "JOIN string_to_table($2, E'\\n') WITH ORDINALITY b(c, i) ON a.i = b.i",
                    {{letters.join('\n'), FieldType::Text}, {lowers.join('\n'), FieldType::Text}});
    // Proves that every pair arrived; a letter lost or split on the way would shift all the pairs
    // after it.
    EXPECT_EQ(differing.text(0, 0).toInt(), letters.size());
    EXPECT_EQ(differing.text(0, 1).toStdString(), "");
}

} // namespace

namespace {

// The search archive is written whole at every search: it keeps no index,
// and a set-up takes away the indexes an earlier version gave it, its rows
// and their numbers kept.
TEST_F(ServerTest, TheSearchArchiveKeepsNoIndex) {
    Server::Connection server(conninfo());
    // KOD and NUMBER stand where the definition of DLIST names the column for its index, yet for
    // this table no index may come of them.
    const QList<TableDef> tables = {{"DARXB",
                                     {{"KOD", FieldType::Integer}, {"NUMBER", FieldType::Integer}},
                                     {"KOD", "NUMBER"}}};
    // Sets up the schema without the archive, so that the table can be made by hand in its older
    // shape.
    Server::createLibrary(server, {});
    server.run("CREATE TABLE orna.darxb (kod integer, number integer, workstation text NOT NULL "
               "DEFAULT pg_catalog.current_setting('orna.workstation'), orna_row bigint "
               "GENERATED ALWAYS AS IDENTITY PRIMARY KEY)");
    server.run("CREATE INDEX darxb_workstation ON orna.darxb (workstation, kod, number)");
    server.run("INSERT INTO orna.darxb (kod, number) VALUES (1, 7)");
    Server::createLibrary(server, tables);
    // Counts the primary key's index as well, so 0 means that the key on orna_row has to go too.
    const auto indexCount = [&] {
        return server
            .exec("SELECT count(*) FROM pg_catalog.pg_indexes WHERE schemaname = 'orna' AND "
                  "tablename = 'darxb'")
            .text(0, 0);
    };
    EXPECT_EQ(indexCount(), "0");
    // The insert must still work once the key is gone, and the list 7,8 shows that the row from
    // before the set-up was kept.
    server.run("INSERT INTO darxb (kod, number) VALUES (1, 8)");
    EXPECT_EQ(server
                  .exec("SELECT count(DISTINCT orna_row), string_agg(number::text, ',' ORDER BY "
                        "number) FROM orna.darxb")
                  .text(0, 1),
              "7,8");
    Server::Connection fresh(conninfo());
    // The other path: with the table dropped, the set-up creates it from nothing and must not give
    // it an index either.
    fresh.run("DROP TABLE orna.darxb CASCADE");
    Server::createLibrary(fresh, tables);
    EXPECT_EQ(indexCount(), "0");
}

} // namespace
