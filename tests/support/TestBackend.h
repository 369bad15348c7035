#pragma once
#include "data/FieldType.h"
#include <QList>
#include <QString>

// The backend a test program runs its tests against. CTest runs the data
// layer's and the desk's tests twice: on the local files, and with
// ORNA_TEST_BACKEND=postgresql on the private test cluster
// (tests/data/server/cluster.sh, its socket folder in the file
// ORNA_TEST_CLUSTER).
bool testingOnServer();

// A fresh database on the test cluster, owned by the program's role orna (no
// superuser), who has set the library up in it as its administrator would
// (with the library's tables, or the ones given; with setUp false it stays
// empty); dropped when the object goes; its connection string.
class TestServerDatabase {
public:
    TestServerDatabase();
    explicit TestServerDatabase(const QList<TableDef>& tables, bool setUp = true);
    ~TestServerDatabase();
    TestServerDatabase(const TestServerDatabase&) = delete;
    TestServerDatabase& operator=(const TestServerDatabase&) = delete;
    QString conninfo() const { return m_conninfo; }

private:
    QString m_name;
    QString m_conninfo;
};

// A test of the local files alone (their journal, their locks, SQLite's own
// text): skipped on the server.
#define SKIP_ON_SERVER()                                                                           \
    do {                                                                                           \
        if (testingOnServer())                                                                     \
            GTEST_SKIP() << "local files only";                                                    \
    } while (false)
