// The search archive's rows stored on the server in one statement: the
// workstation's own rows of the kind, in the scope of the caller's
// transaction, other kinds and other workstations' rows untouched.
#include "ServerFixture.h"
#include "data/DAT.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/ServerRows.h"
#include "data/Transaction.h"
#include <QTemporaryDir>
#include <numeric>

namespace {

class ArchiveRowsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        Server::Connection owner(conninfo());
        Server::createLibrary(owner, libraryTables());
        database.setStartFolder(folder.path());
        database.setTables(libraryTables());
        database.setServer(conninfo());
        database.open();
    }

    // The archive of the kind as the connection sees it, in number order.
    std::vector<qint64> archived(Server::Connection& connection, int kind) {
        const Server::Result rows =
            connection.exec("SELECT number FROM orna.darxb WHERE kod = $1 ORDER BY number",
                            {{kind, FieldType::Integer}});
        std::vector<qint64> numbers;
        for (int row = 0; row < rows.rows(); ++row)
            numbers.push_back(rows.text(row, 0).toLongLong());
        return numbers;
    }

    void rewrite(int kind, const std::vector<qint64>& numbers, bool commit) {
        Transaction together(&database);
        database.serverConnection().exec("DELETE FROM orna.darxb WHERE kod = $1",
                                         {{kind, FieldType::Integer}});
        ServerRows::insertNumbers(database, "DARXB", kind, numbers);
        if (commit)
            together.commit();
    }

    QTemporaryDir folder;
    Database database;
};

TEST_F(ArchiveRowsTest, TheNumbersBecomeTheKindsRowsOfThisWorkstationOnly) {
    Server::Connection other(conninfo()); // another name, as another workstation's
    other.run("SELECT pg_catalog.set_config('orna.workstation', 'reading-room', false)");
    other.run("INSERT INTO orna.darxb (kod, number) VALUES (1, 99)");
    rewrite(2, {7}, true);
    rewrite(1, {30, 10, 2147483647, 20}, true);
    Server::Connection& own = database.serverConnection();
    EXPECT_EQ(archived(own, 1), (std::vector<qint64>{10, 20, 30, 2147483647}));
    EXPECT_EQ(archived(own, 2), std::vector<qint64>{7});
    EXPECT_EQ(archived(other, 1), std::vector<qint64>{99});

    // A search of many books goes whole; none leaves the kind empty.
    std::vector<qint64> many(50000);
    std::iota(many.begin(), many.end(), 1);
    rewrite(1, many, true);
    EXPECT_EQ(archived(own, 1), many);
    rewrite(1, {}, true);
    EXPECT_TRUE(archived(own, 1).empty());
    EXPECT_EQ(archived(own, 2), std::vector<qint64>{7});
}

TEST_F(ArchiveRowsTest, AScopeRolledBackKeepsTheOldArchive) {
    rewrite(1, {1, 2, 3}, true);
    rewrite(1, {4, 5}, false);
    EXPECT_EQ(archived(database.serverConnection(), 1), (std::vector<qint64>{1, 2, 3}));
}

TEST_F(ArchiveRowsTest, ANumberTheColumnCannotHoldStoresNothing) {
    rewrite(1, {1, 2, 3}, true);
    EXPECT_THROW(rewrite(1, {4, 2147483648}, true), DatabaseError);
    EXPECT_EQ(archived(database.serverConnection(), 1), (std::vector<qint64>{1, 2, 3}));
    EXPECT_THROW(ServerRows::insertNumbers(database, "DBOOK", 1, {1}), DatabaseError);
}

} // namespace
