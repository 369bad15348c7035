/*
 * Creates and drops throwaway PostgreSQL databases for tests. Each object connects as orna_admin
 * to create a database owned by orna, then sets the library up over a second connection as orna
 * itself; the destructor drops the database through the administrator again.
 */
#include "support/TestBackend.h"
#include "data/DAT.h"
#include "data/DatabaseError.h"
#include "data/Server.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>

namespace {

QString socketFolder() {
    QFile state(qEnvironmentVariable("ORNA_TEST_CLUSTER"));
    if (!state.open(QIODevice::ReadOnly))
        throw DatabaseError("The test cluster is not running (ORNA_TEST_CLUSTER)");
    return QString::fromUtf8(state.readAll()).trimmed();
}

void administer(const QString& sql) {
    Server::Connection admin(
        QString("host=%1 port=5432 user=orna_admin dbname=postgres").arg(socketFolder()));
    admin.run(sql);
}

} // namespace

bool testingOnServer() {
    return qEnvironmentVariable("ORNA_TEST_BACKEND") == "postgresql";
}

TestServerDatabase::TestServerDatabase() : TestServerDatabase(libraryTables()) {}

TestServerDatabase::TestServerDatabase(const QList<TableDef>& tables, bool setUp) {
    // The process id keeps test programs running side by side apart, the counter the databases
    // within one program: process 812 makes orna_test_812_0, then orna_test_812_1.
    static QAtomicInt counter;
    m_name = QString("orna_test_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1));
    administer("CREATE DATABASE " + m_name + " OWNER orna ENCODING 'UTF8'");
    m_conninfo = QString("host=%1 port=5432 user=orna dbname=%2").arg(socketFolder(), m_name);
    if (setUp) {
        Server::Connection owner(m_conninfo);
        Server::createLibrary(owner, tables);
    }
}

TestServerDatabase::~TestServerDatabase() {
    try {
        // FORCE ends sessions still connected to the database, which would otherwise make the drop
        // fail.
        administer("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    } catch (const DatabaseError&) {
        // The cluster is gone with its databases.
    }
}
