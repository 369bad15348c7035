// The desk on a server that is restarted or stopped for a while, as a
// nightly maintenance does: nothing announced is lost, nothing is stored
// twice, the lending rules hold, and the desk works again without a restart
// of the program.
#include "AnnouncedLoans.h"
#include "data/DAT.h"
#include "data/Server.h"
#include "lending/FGIVE.h"
#include "support/DeskChildren.h"
#include "support/Fixture.h"
#include "support/PrivateCluster.h"
#include "support/ServerDesk.h"
#include "support/TestBackend.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

const QString Issued = "   Выдача состоялась под номером: ";
const QString Returned = "       Книга принята!   ";

// A desk over readers 1..5 and books 1..10 on a server of the test's own.
class DeskRestartTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!testingOnServer())
            GTEST_SKIP() << "a server restarted";
        cluster = std::make_unique<PrivateCluster>();
        library = std::make_unique<TestLibrary>();
        addDeskChildLibrary();
        shown = &installScriptedDialogs();
        desk = std::make_unique<TGIVE>();
        dialogs().showModal(*desk);
    }
    void TearDown() override {
        desk.reset();
        library.reset();
        cluster.reset();
    }

    void findReader(int reader) {
        desk->SpinEdit1->setText(QString::number(reader));
        desk->BitBtn4->click();
    }
    void findBook(int book) {
        desk->SpinEdit3->setText(QString::number(book));
        desk->BitBtn5->click();
    }
    QString status() { return desk->StatusBar1->panelText(0); }
    void expectSound() {
        EXPECT_EQ(lendingBreaches(DataM->Database1->serverConnection()), "");
        EXPECT_EQ(shown->errors, QStringList());
    }

    std::unique_ptr<PrivateCluster> cluster;
    std::unique_ptr<TestLibrary> library;
    ScriptedDialogs* shown = nullptr;
    std::unique_ptr<TGIVE> desk;
};

TEST_P(DeskRestartTest, AnIdleDeskWorksRightAfterTheRestart) {
    cluster->restart(GetParam());
    findReader(1);
    findBook(3);
    desk->BitBtn2->click();
    EXPECT_TRUE(status().startsWith(Issued)) << qPrintable(status());
    EXPECT_EQ(count("select count(*) from DGIVE where NUMBERB=3 and STATUS=TRUE"), 1);
    expectSound();
}

TEST_P(DeskRestartTest, ARestartBetweenTheLookUpAndTheIssueLosesNothing) {
    findReader(2);
    findBook(4);
    cluster->restart(GetParam());
    desk->BitBtn2->click();
    EXPECT_TRUE(status().startsWith(Issued)) << qPrintable(status());
    EXPECT_EQ(count("select count(*) from DGIVE where NUMBERB=4 and STATUS=TRUE"), 1);
    // And the return after one more restart.
    desk->SpeedButton2->click();
    findReader(2);
    cluster->restart(GetParam());
    desk->BitBtn3->click();
    EXPECT_TRUE(status().startsWith(Returned)) << qPrintable(status());
    EXPECT_EQ(count("select count(*) from DGIVE where NUMBERB=4 and STATUS=TRUE"), 0);
    EXPECT_EQ(count("select count(*) from DGIVE"), 1);
    expectSound();
}

INSTANTIATE_TEST_SUITE_P(Modes, DeskRestartTest, ::testing::Values("fast", "immediate"));

int announcements(const ServerDeskChild& child) {
    QFile out(child.folder.path() + "/out");
    if (!out.open(QIODevice::ReadOnly))
        return 0;
    int lines = 0;
    for (const QByteArray& line : out.readAll().split('\n'))
        lines += line.startsWith("I ") || line.startsWith("R ") ? 1 : 0;
    return lines;
}

// Two desks issue and return in a loop; the server stops for 20 s and comes
// back. Meanwhile every action shows its error box; afterwards they lend
// again, and everything they announced is stored once.
TEST(DeskServerAway, DesksLendingWhileTheServerStopsForAWhileLoseNothing) {
    if (!testingOnServer())
        GTEST_SKIP() << "a server stopped";
    PrivateCluster cluster;
    TestLibrary library;
    addDeskChildLibrary();
    const QString conninfo = DataM->Database1->server();
    auto children = startServerDeskChildren(DESK_CHILD, conninfo, 2,
                                            std::numeric_limits<int>::max(), 70, 40, 60000);
    QThread::msleep(5000);
    cluster.halt();
    QThread::msleep(20000);
    cluster.resume();
    std::vector<int> before;
    for (const auto& child : children)
        before.push_back(announcements(*child));
    finishServerDeskChildren(children, 120000);

    EXPECT_EQ(lendingBreaches(DataM->Database1->serverConnection()), "");
    Announced all;
    for (size_t k = 0; k < children.size(); ++k) {
        const ServerDeskChild& child = *children[k];
        SCOPED_TRACE(child.workstation.toStdString());
        EXPECT_EQ(child.failure, "");
        EXPECT_GT(child.announced.errorBoxes, 0) << "no action failed while the server was away";
        EXPECT_GT(announcements(child), before[k]) << "the desk did not lend after the restart";
        gatherAnnounced(all, child.announced);
    }
    expectStored(all);
}

} // namespace
