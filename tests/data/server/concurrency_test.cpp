/*
 * Starts several threads that issue and return the same twelve books on one server, then compares
 * what they counted with what the tables hold. One setup session creates and fills the library
 * before the threads start and reads the result once they are joined. The threads share three
 * atomic counters, while a connection belongs to the thread that opened it.
 */
#include "ServerFixture.h"
#include "data/DAT.h"
#include "support/ServerDesk.h"
#include <QRandomGenerator>
#include <atomic>
#include <thread>
#include <vector>

namespace {

class ConcurrentDesks : public ServerTest, public ::testing::WithParamInterface<int> {};

// Several desks, each its own session on the server, issue and return the same
// few books at once: every check-then-write runs alone.
TEST_P(ConcurrentDesks, NeverBreakTheLendingRules) {
    Server::Connection setup(conninfo());
    Server::createLibrary(setup, libraryTables());
    const int books = 12;
    setup.run("INSERT INTO dbook (numberb, nameb, numberg) "
              "SELECT n, 'Книга ' || n, 0 FROM generate_series(1, 12) n");
    std::atomic<int> issued = 0;
    std::atomic<int> returned = 0;
    std::atomic<int> failures = 0;
    std::vector<std::thread> desks;
    for (int desk = 0; desk < GetParam(); ++desk)
        desks.emplace_back([&, desk] {
            try {
                Server::Connection connection(conninfo());
                QRandomGenerator random(quint32(desk + 1));
                for (int step = 0; step < 200; ++step) {
                    const int book = int(random.bounded(books)) + 1;
                    if (issueOnServer(connection, book, desk + 1))
                        ++issued;
                    else if (returnOnServer(connection, book))
                        ++returned;
                }
            } catch (...) {
                // An exception that left the thread function would end the whole test program
                // through std::terminate, so it is counted here and checked after the joins.
                ++failures;
            }
        });
    for (std::thread& desk : desks)
        desk.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(lendingBreaches(setup).toStdString(), "");
    // A step does nothing only when another desk changed its book in between.
    EXPECT_GT(issued + returned, 150 * GetParam());
    // A returned loan keeps its row with a false status, so all rows must match the issues and the
    // false ones the returns.
    EXPECT_EQ(setup.exec("SELECT count(*) FROM dgive").text(0, 0).toInt(), issued.load());
    EXPECT_EQ(setup.exec("SELECT count(*) FROM dgive WHERE NOT status").text(0, 0).toInt(),
              returned.load());
}

INSTANTIATE_TEST_SUITE_P(Desks, ConcurrentDesks, ::testing::Values(2, 4));

} // namespace
