#include "app/CommandLine.h"
#include "app/Start.h"
#include "app/fmain.h"
#include "data/DAT.h"
#include "data/Server.h"
#include "support/TestBackend.h"
#include "toolkit/ScriptedDialogs.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Where the setting comes from, what it adds to the connection string of a
// server out of reach, and the start of the error the program ends with.
struct StartCase {
    const char* what;
    bool inFile; // orna.conf in the start folder, else ORNA_DATABASE
    const char* extra;
    const char* error;
};

// googletest finds this function by its signature and uses it to print the case in failure
// messages.
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.what;
}

// A start with a server setting, in a start folder of its own, with scripted
// dialogs; the socket folder exists, but no server listens in it.
class ServerStartTest : public testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid() && socket.isValid());
        previousFolder = QDir::currentPath();
        previousSetting = qgetenv("ORNA_DATABASE");
        // qgetenv returns an empty array both for an unset and for an empty variable, so this flag
        // is needed to restore the right one of the two.
        hadSetting = qEnvironmentVariableIsSet("ORNA_DATABASE");
        // A setting inherited from outside would otherwise be present in the orna.conf cases too.
        qunsetenv("ORNA_DATABASE");
        QDir::setCurrent(folder.path());
        script = &installScriptedDialogs();
    }
    void TearDown() override {
        setDialogs(nullptr);
        // TearDown runs before the members are destroyed, so the process leaves the temporary
        // folder before it is removed.
        QDir::setCurrent(previousFolder);
        if (hadSetting)
            qputenv("ORNA_DATABASE", previousSetting);
        else
            qunsetenv("ORNA_DATABASE");
    }

    // Hidden and system entries are included, so that no leftover of a failed start goes
    // unnoticed.
    QStringList entries() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    QTemporaryDir folder;
    QTemporaryDir socket;
    QString previousFolder;
    QByteArray previousSetting;
    bool hadSetting = false;
    ScriptedDialogs* script = nullptr;
};

TEST_P(ServerStartTest, EndsWithAnErrorAndLeavesTheStartFolderAsItWas) {
    const StartCase& start = GetParam();
    // A host that is a path makes the PostgreSQL client look for a socket in that folder. The
    // extra part follows "orna" directly, so a non-empty one has to begin with its own space.
    const QByteArray setting = QString("host=%1 port=5432 dbname=library user=orna%2")
                                   .arg(socket.path(), start.extra)
                                   .toUtf8();
    // Kept as a whole, comment line included, because the file is compared with it byte by byte
    // after the start.
    const QByteArray conf = "# the library's server\n" + setting + "\n";
    if (start.inFile) {
        QFile file(folder.filePath("orna.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(conf);
    } else {
        qputenv("ORNA_DATABASE", setting);
    }

    // The call must return by itself: the start fails before any event loop would be entered.
    EXPECT_EQ(runApplication(), 1);

    ASSERT_EQ(script->errors.size(), 1) << qPrintable(script->errors.join("; "));
    const QString error = script->errors.front();
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(start.error))) << qPrintable(error);
    // The message may name the rule that was broken but must not repeat the password's value.
    EXPECT_FALSE(error.contains("secret")) << qPrintable(error);
    // Only an attempted connection names the server. With a password the string is refused for its
    // content, so no host is expected.
    if (QString(start.extra).isEmpty()) {
        EXPECT_TRUE(error.contains(socket.path())) << qPrintable(error);
    }
    EXPECT_TRUE(script->modals.isEmpty());
    // Nothing was made: no dat, clas or rep, and the setting file as it was.
    EXPECT_EQ(entries(), start.inFile ? QStringList{"orna.conf"} : QStringList{});
    if (start.inFile) {
        QFile file(folder.filePath("orna.conf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), conf);
    }
    EXPECT_EQ(fmain::main, nullptr);
    EXPECT_EQ(DataM, nullptr);
}

const char* const Unreachable = "Нет связи с сервером базы данных ";
const char* const Password = "Строка подключения к серверу не должна содержать пароль: пароль "
                             "берётся из файла ~/.pgpass";

INSTANTIATE_TEST_SUITE_P(
    Setting, ServerStartTest,
    testing::Values(StartCase{"variable naming a server out of reach", false, "", Unreachable},
                    StartCase{"orna.conf naming a server out of reach", true, "", Unreachable},
                    StartCase{"variable with a password", false, " password=secret", Password},
                    StartCase{"orna.conf with a password", true, " password=secret", Password}));

// A start on the server the connection string names, from an empty start
// folder of its own: the exit code, the errors shown, and whether the folder
// is still empty after it.
struct ClusterStart {
    int code = 0;
    QStringList errors;
    bool folderLeftEmpty = false;
};

ClusterStart startOnServer(const QString& conninfo) {
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    qputenv("ORNA_DATABASE", conninfo.toUtf8());
    ScriptedDialogs& script = installScriptedDialogs();
    ClusterStart start;
    start.code = runApplication();
    start.errors = script.errors;
    setDialogs(nullptr);
    qunsetenv("ORNA_DATABASE");
    QDir::setCurrent(previous);
    start.folderLeftEmpty =
        QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .isEmpty();
    return start;
}

// A server that answers but has no such database is out of reach as well.
TEST(ServerStartOnTheCluster, ADatabaseTheServerDoesNotHaveEndsTheStart) {
    if (!testingOnServer())
        GTEST_SKIP() << "needs the test cluster";
    const TestServerDatabase server;
    QString missing = server.conninfo();
    missing.replace(QRegularExpression("dbname=\\S+"), "dbname=orna_no_such_library");
    const ClusterStart start = startOnServer(missing);
    const QStringList& errors = start.errors;

    EXPECT_EQ(start.code, 1);
    ASSERT_EQ(errors.size(), 1) << qPrintable(errors.join("; "));
    EXPECT_TRUE(errors.front().startsWith("Нет связи с сервером базы данных "))
        << qPrintable(errors.front());
    EXPECT_TRUE(errors.front().contains("orna_no_such_library")) << qPrintable(errors.front());
    EXPECT_TRUE(start.folderLeftEmpty);
}

// A database the administrator has not set up: the start says who must run
// what, and makes nothing, on the server or in the folder.
TEST(ServerStartOnTheCluster, ALibraryNotSetUpEndsTheStartNamingTheSetUp) {
    if (!testingOnServer())
        GTEST_SKIP() << "needs the test cluster";
    const TestServerDatabase server(libraryTables(), false);
    const ClusterStart start = startOnServer(server.conninfo());
    const QStringList& errors = start.errors;

    EXPECT_EQ(start.code, 1);
    ASSERT_EQ(errors.size(), 1) << qPrintable(errors.join("; "));
    EXPECT_TRUE(errors.front().startsWith("На сервере ")) << qPrintable(errors.front());
    EXPECT_TRUE(errors.front().contains("нет библиотеки программы")) << qPrintable(errors.front());
    EXPECT_TRUE(errors.front().contains("orna --setup-server")) << qPrintable(errors.front());
    Server::Connection owner(server.conninfo());
    EXPECT_EQ(owner.exec("SELECT pg_catalog.to_regnamespace('orna') IS NULL").text(0, 0), "t");
    EXPECT_TRUE(start.folderLeftEmpty);
}

// The administrator's set-up makes the library a workstation then starts on.
TEST(ServerStartOnTheCluster, TheSetUpCommandMakesTheLibraryTheStartNeeds) {
    if (!testingOnServer())
        GTEST_SKIP() << "needs the test cluster";
    const TestServerDatabase server(libraryTables(), false);
    EXPECT_EQ(runCommand(parseCommandLine({"--setup-server", server.conninfo()})), 0);
    Server::Connection workstation(server.conninfo());
    EXPECT_NO_THROW(Server::checkLibrary(workstation, server.conninfo()));
    EXPECT_EQ(runCommand(parseCommandLine(
                  {"--setup-server", server.conninfo(), "--grant-to", "no_such_role_here"})),
              1);
}

} // namespace
