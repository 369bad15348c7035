#pragma once
#include "data/Server.h"
#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

// A database of its own on the private test cluster (tests/data/server/cluster.sh,
// started by CTest before these tests), owned by the program's role orna, which is
// no superuser; dropped after the test. Skipped when no cluster runs.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile state(qEnvironmentVariable("ORNA_TEST_CLUSTER"));
        if (!state.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "no test cluster";
        socketFolder = QString::fromUtf8(state.readAll()).trimmed();
        static QAtomicInt counter;
        databaseName = QString("orna_test_%1_%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(counter.fetchAndAddRelaxed(1));
        admin().run("CREATE DATABASE " + databaseName + " OWNER orna ENCODING 'UTF8'");
    }

    void TearDown() override {
        if (databaseName.isEmpty())
            return;
        admin().run("DROP DATABASE IF EXISTS " + databaseName + " WITH (FORCE)");
    }

    QString conninfo() const {
        return QString("host=%1 port=5432 user=orna dbname=%2").arg(socketFolder, databaseName);
    }

    Server::Connection& admin() {
        if (!adminConnection)
            adminConnection = std::make_unique<Server::Connection>(
                QString("host=%1 port=5432 user=orna_admin dbname=postgres").arg(socketFolder));
        return *adminConnection;
    }

    QString socketFolder;
    QString databaseName;

private:
    std::unique_ptr<Server::Connection> adminConnection;
};
