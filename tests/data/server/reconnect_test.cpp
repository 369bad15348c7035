// A session the server ends (an administrator's restart, a broken line): the
// next action opens a new one; a read is run again, a scope fails whole.
#include "ServerFixture.h"
#include "data/DatabaseError.h"
#include "support/ErrorMessage.h"
#include "support/PrivateCluster.h"
#include <QElapsedTimer>
#include <QThread>
#include <memory>

namespace {

bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

const std::string LostScope = "Связь с сервером базы данных ";
const std::string NothingStored = "потеряна. Ничего из этого действия не сохранено";

class ReconnectTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        connection = std::make_unique<Server::Connection>(conninfo());
        Server::createLibrary(*connection, {});
        connection->run("CREATE TABLE orna.t (n integer)");
    }

    // Ends the connection's session from outside, as a server restart does,
    // and waits until its server process is gone.
    void endSession(Server::Connection& session) {
        const QString pid = session.exec("SELECT pg_catalog.pg_backend_pid()").text(0, 0);
        admin().exec("SELECT pg_catalog.pg_terminate_backend($1)",
                     {{pid.toInt(), FieldType::Integer}});
        for (int k = 0; k < 500; ++k) {
            if (admin()
                    .exec("SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE pid = $1",
                          {{pid.toInt(), FieldType::Integer}})
                    .text(0, 0) == "0")
                return;
            QThread::msleep(10);
        }
        FAIL() << "the session did not end";
    }

    int rows() { return connection->exec("SELECT count(*) FROM orna.t").text(0, 0).toInt(); }
    void insert(int n) {
        connection->exec("INSERT INTO orna.t VALUES ($1)", {{n, FieldType::Integer}});
    }

    std::unique_ptr<Server::Connection> connection;
};

TEST_F(ReconnectTest, AReadAfterTheSessionEndedRunsOnANewOne) {
    insert(1);
    const QString before = connection->exec("SELECT pg_catalog.pg_backend_pid()").text(0, 0);
    endSession(*connection);
    EXPECT_EQ(rows(), 1);
    EXPECT_NE(connection->exec("SELECT pg_catalog.pg_backend_pid()").text(0, 0), before);
}

// A write outside any scope is never sent twice: it fails, saying its fate
// is not known, and the next action works.
TEST_F(ReconnectTest, AWriteOutsideAScopeIsNotRunAgain) {
    endSession(*connection);
    const std::string message = messageOf([&] { insert(1); });
    EXPECT_TRUE(startsWith(message, LostScope)) << message;
    EXPECT_NE(message.find("потеряна во время записи"), std::string::npos) << message;
    EXPECT_EQ(rows(), 0);
    insert(2);
    EXPECT_EQ(rows(), 1);
}

TEST_F(ReconnectTest, AScopeThatLostItsSessionFailsWholeAndTheNextActionWorks) {
    std::vector<std::string> messages;
    {
        Server::WriteScope scope(*connection);
        insert(1);
        endSession(*connection);
        messages.push_back(messageOf([&] { insert(2); }));
        // Nothing of the scope runs on its own on a new session, reads neither.
        messages.push_back(messageOf([&] { insert(3); }));
        messages.push_back(messageOf([&] { rows(); }));
        messages.push_back(messageOf([&] { scope.commit(); }));
    }
    for (const std::string& message : messages) {
        EXPECT_TRUE(startsWith(message, LostScope)) << message;
        EXPECT_NE(message.find(NothingStored), std::string::npos) << message;
        EXPECT_EQ(message.find("password"), std::string::npos) << message;
    }
    EXPECT_EQ(rows(), 0);
    Server::WriteScope again(*connection);
    insert(4);
    again.commit();
    EXPECT_EQ(rows(), 1);
}

// The session lost before a scope began had nothing of it: the scope runs whole.
TEST_F(ReconnectTest, AScopeBegunAfterTheSessionEndedRunsOnANewOne) {
    endSession(*connection);
    Server::WriteScope scope(*connection);
    insert(1);
    scope.commit();
    EXPECT_EQ(rows(), 1);
}

// The session ends while the server commits: the new session learns from the
// server that the transaction was not stored.
TEST_F(ReconnectTest, ACommitWhoseSessionEndedIsSettledByTheServer) {
    connection->run(R"SQL(
CREATE FUNCTION orna.end_session() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_catalog.pg_terminate_backend(pg_catalog.pg_backend_pid());
    PERFORM pg_catalog.pg_sleep(5);
    RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER end_session AFTER INSERT ON orna.t DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION orna.end_session();)SQL");
    std::string message;
    {
        Server::WriteScope scope(*connection);
        insert(1);
        message = messageOf([&] { scope.commit(); });
    }
    EXPECT_TRUE(startsWith(message, LostScope)) << message;
    EXPECT_NE(message.find(NothingStored), std::string::npos) << message;
    EXPECT_EQ(rows(), 0);
}

// Rows a batch sent on a session that had ended are written off, as a write
// outside a scope is: the batch fails, and goes on on a new session.
TEST_F(ReconnectTest, ABatchSentOnAnEndedSessionFailsAndGoesOnOnANewOne) {
    connection->prepareBatch("rows", "INSERT INTO orna.t VALUES ($1)");
    endSession(*connection);
    connection->queueBatch("rows", {{1, FieldType::Integer}});
    const std::string message = messageOf([&] { connection->flush(); });
    EXPECT_NE(message.find("потеряна во время записи"), std::string::npos) << message;
    connection->queueBatch("rows", {{2, FieldType::Integer}});
    connection->endBatch("rows");
    EXPECT_EQ(rows(), 1);
}

TEST_F(ReconnectTest, ANewSessionKeepsTheSettingsBatchesAndClassificationLocks) {
    connection->setLockTimeout(1234);
    connection->prepareBatch("rows", "INSERT INTO orna.t VALUES ($1)");
    for (int n = 1; n <= 3; ++n)
        connection->queueBatch("rows", {{n, FieldType::Integer}});
    connection->flush();
    const Server::ClassificationLock editing(*connection, "УДК");
    endSession(*connection);
    EXPECT_EQ(rows(), 3);
    for (int n = 4; n <= 5; ++n)
        connection->queueBatch("rows", {{n, FieldType::Integer}});
    connection->endBatch("rows");
    EXPECT_EQ(rows(), 5);
    const Server::Result settings = connection->exec(
        "SELECT pg_catalog.current_setting('lock_timeout'), "
        "pg_catalog.current_setting('orna.workstation'), pg_catalog.current_setting('datestyle')");
    EXPECT_EQ(settings.text(0, 0), "1234ms");
    EXPECT_EQ(settings.text(0, 1), Server::workstationName());
    EXPECT_EQ(settings.text(0, 2), "ISO, YMD");
    Server::Connection other(conninfo());
    EXPECT_FALSE(other.tryLockClassification("удк"));
}

// A classification another workstation took while this one's session was
// away: the first action on the new session says so, the next works.
TEST_F(ReconnectTest, AClassificationTakenElsewhereMeanwhileIsToldOnce) {
    const Server::ClassificationLock editing(*connection, "УДК");
    endSession(*connection);
    Server::Connection other(conninfo());
    ASSERT_TRUE(other.tryLockClassification("УДК"));
    const std::string message = messageOf([&] { rows(); });
    EXPECT_NE(message.find("классификацию «УДК» тем временем начало изменять другое рабочее место"),
              std::string::npos)
        << message;
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(connection->tryLockClassification("УДК"));
}

// A server of the test's own, restarted and stopped.
class ServerAwayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet("ORNA_TEST_CLUSTER"))
            GTEST_SKIP() << "no test cluster";
        cluster = std::make_unique<PrivateCluster>();
        Server::Connection admin(QString("host=%1 port=5432 user=orna_admin dbname=postgres")
                                     .arg(cluster->socketFolder()));
        admin.run("CREATE DATABASE library OWNER orna ENCODING 'UTF8'");
        setting = QString("host=%1 port=5432 user=orna dbname=library sslkey=/nonexistent/key")
                      .arg(cluster->socketFolder());
        connection = std::make_unique<Server::Connection>(setting);
        Server::createLibrary(*connection, {});
        connection->run("CREATE TABLE orna.t (n integer)");
        connection->run("INSERT INTO orna.t VALUES (1)");
    }
    void TearDown() override { connection.reset(); }

    int rows() { return connection->exec("SELECT count(*) FROM orna.t").text(0, 0).toInt(); }

    std::unique_ptr<PrivateCluster> cluster;
    QString setting;
    std::unique_ptr<Server::Connection> connection;
};

class ServerRestarts : public ServerAwayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServerRestarts, TheFirstActionAfterARestartWorks) {
    cluster->restart(GetParam());
    EXPECT_EQ(rows(), 1);
    cluster->restart(GetParam());
    {
        Server::WriteScope scope(*connection);
        connection->exec("INSERT INTO orna.t VALUES (2)");
        scope.commit();
    }
    EXPECT_EQ(rows(), 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, ServerRestarts, ::testing::Values("fast", "immediate"));

// While the server is away every action says so at once, naming the server;
// once it is back the next action works.
TEST_F(ServerAwayTest, EveryActionWhileTheServerIsAwaySaysSoAndTheProgramStaysUsable) {
    cluster->halt();
    for (int attempt = 0; attempt < 3; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        const std::string message = messageOf([&] { rows(); });
        EXPECT_LT(clock.elapsed(), (Server::ConnectTimeout + 5) * 1000);
        const std::string away =
            "Нет связи с сервером базы данных " + Server::withoutPassword(setting).toStdString();
        EXPECT_TRUE(startsWith(message, away) || message.find(away) != std::string::npos)
            << message;
    }
    cluster->resume();
    EXPECT_EQ(rows(), 1);
}

} // namespace
