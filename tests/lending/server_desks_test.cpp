// Desks of several workstations on one server at once: desk children
// (child/desk_child.cpp), each with its own start folder and workstation
// name, issue and return the same few books on one server database. After
// them no desk showed an error, a loan number is given once, a book has at
// most one open loan, a book carries a loan number exactly when that loan is
// open, every issue and return a desk announced is stored, and each
// workstation's service list holds its own rows alone.
#include "AnnouncedLoans.h"
#include "data/DAT.h"
#include "data/Server.h"
#include "support/DeskChildren.h"
#include "support/Fixture.h"
#include "support/ServerDesk.h"
#include "support/TestBackend.h"
#include <QThread>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

using Children = std::vector<std::unique_ptr<ServerDeskChild>>;

class ServerDesksTest : public ::testing::Test {
protected:
    std::unique_ptr<TestLibrary> library;

    void SetUp() override {
        if (!testingOnServer())
            GTEST_SKIP() << "several workstations on one server";
        library = std::make_unique<TestLibrary>();
        addDeskChildLibrary();
    }

    QString conninfo() const { return DataM->Database1->server(); }

    // The rows of DLIST a workstation sees.
    int listRowsOf(const QString& workstation) {
        const QByteArray own = qgetenv("ORNA_WORKSTATION");
        qputenv("ORNA_WORKSTATION", workstation.toUtf8());
        Server::Connection connection(conninfo());
        own.isNull() ? qunsetenv("ORNA_WORKSTATION") : qputenv("ORNA_WORKSTATION", own);
        return connection.exec("SELECT count(*) FROM dlist").text(0, 0).toInt();
    }

    // busy: the library's write lock was held past the lock timeout for a
    // while, so every desk failed busy at least once.
    void expectSound(const Children& children, bool busy = false) {
        EXPECT_EQ(lendingBreaches(DataM->Database1->serverConnection()), "");
        Announced all;
        int desksThatLent = 0;
        for (const auto& child : children) {
            SCOPED_TRACE(child->workstation.toStdString());
            EXPECT_EQ(child->failure, "");
            // Otherwise nothing holds the write lock near the lock timeout: no desk fails.
            if (busy)
                EXPECT_GT(child->announced.errorBoxes, 0);
            else
                EXPECT_EQ(child->announced.errorBoxes, 0);
            const Announced& announced = child->announced;
            gatherAnnounced(all, announced);
            desksThatLent += announced.books.isEmpty() ? 0 : 1;
            EXPECT_EQ(listRowsOf(child->workstation), announced.batchRows);
        }
        EXPECT_EQ(count("select count(*) from DLIST"), 0) << "another workstation's list shown";
        EXPECT_GT(all.books.size(), 10);
        EXPECT_GT(all.returned.size(), 5);
        EXPECT_EQ(desksThatLent, int(children.size()));
        expectStored(all);
    }

    void desksLendEachBookOnceUnderOneNumber(int desks) {
        Children children =
            startServerDeskChildren(DESK_CHILD, conninfo(), desks, 200, 20, -1, 60000);
        finishServerDeskChildren(children, 180000);
        expectSound(children);
    }
};

// Workstations starting while others lend: their first connection finds the
// library made, changes nothing on the server and holds none of the others up.
TEST_F(ServerDesksTest, WorkstationsStartingWhileOthersLendHoldNobodyUp) {
    Children lending = startServerDeskChildren(DESK_CHILD, conninfo(), 2, 600, 20, -1, 60000);
    Children starting = startServerDeskChildren(DESK_CHILD, conninfo(), 2, 100, 30, -1, 60000);
    finishServerDeskChildren(lending, 180000);
    finishServerDeskChildren(starting, 180000);
    for (auto& child : starting)
        lending.push_back(std::move(child));
    expectSound(lending);
}

TEST_F(ServerDesksTest, TwoWorkstationsLendEachBookOnceUnderOneNumber) {
    desksLendEachBookOnceUnderOneNumber(2);
}

// Another workstation holds the library's write lock past the desks' lock
// timeout (5 s): each desk's next issue or return fails with the busy error
// box and is not announced; once the lock is free they lend again.
TEST_F(ServerDesksTest, ALibraryHeldPastTheLockTimeoutFailsTheDesksBusyAndLosesNothing) {
    Server::Connection other(conninfo());
    auto held = std::make_unique<Server::WriteScope>(other);
    Children children = startServerDeskChildren(DESK_CHILD, conninfo(), 2,
                                                std::numeric_limits<int>::max(), 50, 9, 60000);
    QThread::msleep(6000);
    held.reset();
    finishServerDeskChildren(children, 120000);
    expectSound(children, true);
}

TEST_F(ServerDesksTest, FourWorkstationsLendEachBookOnceUnderOneNumber) {
    desksLendEachBookOnceUnderOneNumber(4);
}

// Desks killed at moments of their work, over and over: the server keeps
// each issue and return whole or not at all, so the lending rules hold after
// every kill and every issue or return a desk announced before it is stored.
TEST_F(ServerDesksTest, DesksKilledAtAnyMomentLeaveTheLendingRulesWhole) {
    Announced all;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        Children children =
            startServerDeskChildren(DESK_CHILD, conninfo(), 2, std::numeric_limits<int>::max(),
                                    100 + 10 * round, 30, 60000);
        QThread::msleep(200 + 230 * round);
        for (const auto& child : children)
            child->process.kill();
        finishServerDeskChildren(children, 60000);
        for (const auto& child : children) {
            all.books.insert(child->announced.books);
            all.returned += child->announced.returned;
        }
        EXPECT_EQ(lendingBreaches(DataM->Database1->serverConnection()), "");
    }
    EXPECT_GT(all.books.size(), 10);
    expectStored(all);
}

} // namespace
