// The two roles of a library on a server: the owner sets it up, the
// librarians' group role works with its rows and can change nothing else; a
// workstation's start changes nothing and asks for the set-up when needed.
#include "ServerFixture.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/ServerCopy.h"
#include "support/ErrorMessage.h"
#include <QTemporaryDir>
#include <memory>

namespace {

const std::string SetUpCommand =
    "Администратор должен выполнить установку от имени владельца "
    "библиотеки:\norna --setup-server \"СТРОКА ПОДКЛЮЧЕНИЯ\" --grant-to "
    "РОЛЬ_БИБЛИОТЕКАРЕЙ";

class PrivilegeTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        group = databaseName + "_librarians";
        librarian = databaseName + "_desk";
        admin().run("CREATE ROLE " + group + " NOLOGIN");
        admin().run("CREATE ROLE " + librarian + " LOGIN IN ROLE " + group);
    }
    void TearDown() override {
        ServerTest::TearDown(); // the database with the rights granted in it
        if (group.isEmpty())
            return;
        admin().run("DROP ROLE IF EXISTS " + librarian);
        admin().run("DROP ROLE IF EXISTS " + group);
    }

    QString librarianSetting() const {
        return QString("host=%1 port=5432 user=%2 dbname=%3")
            .arg(socketFolder, librarian, databaseName);
    }

    // A workstation's start: the data module's database on the server.
    std::string start(const QString& setting) {
        QTemporaryDir folder;
        Database workstation;
        workstation.setStartFolder(folder.path());
        workstation.setTables(libraryTables());
        workstation.setServer(setting);
        return messageOf([&] { workstation.open(); });
    }

    // What the server holds of the library, to show a start changed nothing.
    QString catalogue() {
        Server::Connection owner(conninfo());
        return owner
            .exec("SELECT coalesce(pg_catalog.string_agg(c.relname || ':' || "
                  "coalesce(pg_catalog.obj_description(n.oid, 'pg_namespace'), ''), ',' ORDER BY "
                  "c.relname), '') FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                  "n.oid = c.relnamespace WHERE n.nspname IN ('orna', 'library')")
            .text(0, 0);
    }

    QString group;
    QString librarian;
};

TEST_F(PrivilegeTest, AStartWithoutTheLibraryAsksForTheSetUpAndMakesNothing) {
    const std::string message = start(conninfo());
    EXPECT_EQ(message.rfind("На сервере " + Server::withoutPassword(conninfo()).toStdString() +
                                " нет библиотеки программы. ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(SetUpCommand), std::string::npos) << message;
    EXPECT_EQ(catalogue(), "");
}

TEST_F(PrivilegeTest, AStartOnAnOlderLibraryAsksForTheSetUpAndChangesNothing) {
    {
        Server::Connection owner(conninfo());
        Server::createLibrary(owner, libraryTables());
        owner.run("COMMENT ON SCHEMA orna IS NULL"); // as the versions before the notes left it
    }
    const QString before = catalogue();
    const std::string message = start(conninfo());
    EXPECT_NE(message.find("создана прежней версией программы"), std::string::npos) << message;
    EXPECT_NE(message.find(SetUpCommand), std::string::npos) << message;
    EXPECT_EQ(catalogue(), before);
    // The set-up brings it up to date; then the start works.
    EXPECT_EQ(setUpServerLibrary(conninfo(), {}), "orna");
    EXPECT_EQ(start(conninfo()), "no error");
}

TEST_F(PrivilegeTest, AStartOnANewerLibraryAsksForANewerProgram) {
    {
        Server::Connection owner(conninfo());
        Server::createLibrary(owner, libraryTables());
        owner.run(
            QString("COMMENT ON SCHEMA orna IS 'orna library %1'").arg(Server::LibraryVersion + 1));
    }
    const std::string message = start(conninfo());
    EXPECT_NE(message.find("создана более новой версией программы: обновите программу"),
              std::string::npos)
        << message;
}

// The librarians' role works with the rows of every table, its own
// workstation's archive among them, and can change no table, no row rule and
// no function, nor make anything of its own.
TEST_F(PrivilegeTest, TheLibrariansRoleWorksWithRowsAndChangesNothingElse) {
    EXPECT_EQ(setUpServerLibrary(conninfo(), group), "orna");
    EXPECT_EQ(start(librarianSetting()), "no error");
    Server::Connection desk(librarianSetting());
    EXPECT_EQ(Server::sessionRole(desk), librarian);
    desk.exec("INSERT INTO dbook (numberb, nameb) VALUES (1, 'Книга')");
    desk.exec("UPDATE dbook SET nameb = 'Другая' WHERE numberb = 1");
    desk.exec("INSERT INTO dkprzb (text, typ) VALUES ('Признак', 1)");
    desk.exec("INSERT INTO darxb (kod, number) VALUES (1, 1)");
    desk.exec("INSERT INTO dlist (typ, number, kod, name) VALUES (1, 1, 'K', 'N')");
    EXPECT_EQ(desk.exec("SELECT count(*) FROM darxb").text(0, 0), "1");
    desk.exec("DELETE FROM dlist");
    desk.exec("DELETE FROM dbook");
    for (const char* statement :
         {"ALTER TABLE orna.darxb NO FORCE ROW LEVEL SECURITY",
          "ALTER TABLE orna.dbook ADD COLUMN x integer",
          "DROP POLICY darxb_workstation ON orna.darxb", "DROP TABLE orna.dgive",
          "CREATE TABLE orna.mine (n integer)", "CREATE TABLE library.mine (n integer)",
          "TRUNCATE orna.dgive",
          "CREATE OR REPLACE FUNCTION orna.orna_fold(text) RETURNS text LANGUAGE sql AS "
          "$$ SELECT $1 $$",
          "COMMENT ON SCHEMA orna IS 'orna library 1'"})
        EXPECT_NE(messageOf([&] { desk.run(statement); }), "no error") << statement;
    EXPECT_NE(messageOf([&] { Server::createLibrary(desk, libraryTables()); }), "no error");
}

// Without the grant a librarian's role reaches nothing.
TEST_F(PrivilegeTest, ARoleNotNamedToTheSetUpReachesNoRow) {
    EXPECT_EQ(setUpServerLibrary(conninfo(), {}), "orna");
    Server::Connection desk(librarianSetting());
    EXPECT_NE(messageOf([&] { desk.exec("SELECT count(*) FROM orna.dbook"); }), "no error");
}

TEST_F(PrivilegeTest, TheSetUpRefusesARoleTheServerDoesNotKnow) {
    const std::string message =
        messageOf([&] { setUpServerLibrary(conninfo(), "no_such_role\"; DROP TABLE x; --"); });
    EXPECT_EQ(message.rfind(Server::RefusedStatement, 0), 0u) << message;
    EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
}

} // namespace
