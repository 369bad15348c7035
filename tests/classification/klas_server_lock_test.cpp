#include "KlasFixture.h"
#include "classification/ClassificationFile.h"
#include "data/DatabaseError.h"
#include "data/Server.h"
#include "support/TestBackend.h"

namespace {

const QList<Assignment> Filed{
    {"tech.lbr", 100, 0}, {"tech.lbr", 101, 1}, {"tech.lbr", 102, 2}, {"tech.lbr", 103, 3}};

QString busy(const QString& name) {
    return QString("Классификацию «%1» сейчас изменяет другое рабочее место. "
                   "Повторите, когда там закончат.")
        .arg(name);
}

// The classification window on a server, beside another workstation: a
// session of its own on the same database.
class KlasServerLock : public KlasTest {
protected:
    void SetUp() override {
        if (!testingOnServer())
            GTEST_SKIP() << "the lock of a classification lives on a server";
        KlasTest::SetUp();
        other = std::make_unique<Server::Connection>(DataM->Database1->server());
    }

    // Whether the other workstation could take the lock now; it gives it back at once.
    bool freeForOthers(const QString& name) {
        if (!other->tryLockClassification(name))
            return false;
        other->unlockClassification(name);
        return true;
    }

    std::unique_ptr<Server::Connection> other;
};

TEST_F(KlasServerLock, AClassificationEditedElsewhereIsNotEditedHere) {
    addAssignments(Filed);
    const QString path = loadNew("tech.lbr", abcd);
    ASSERT_TRUE(other->tryLockClassification("TECH.LBR")); // the name in any case
    window->SpeedButton1->click();
    EXPECT_EQ(shown.errors, QStringList{busy("tech.lbr")});
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_FALSE(window->BitBtn9->isEnabled());
    EXPECT_TRUE(window->TrV->isReadOnly());
    // Each structural edit is refused before it changes anything.
    select(0);
    shown.confirmAnswers = {true, true};
    for (auto edit : {&TKLAS::BitBtn9Click, &TKLAS::BitBtn7Click, &TKLAS::BitBtn6Click,
                      &TKLAS::BitBtn8Click, &TKLAS::BitBtn5Click}) {
        try {
            (window.get()->*edit)();
            ADD_FAILURE() << "an edit went through";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.message(), busy("tech.lbr"));
        }
    }
    EXPECT_TRUE(shown.confirmations.isEmpty());
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(fileBytes(path), abcd);
    EXPECT_EQ(assignments(), Filed);
    EXPECT_FALSE(window->TreeModified);

    // Once the other workstation is done, the edit goes ahead.
    other->unlockClassification("TECH.LBR");
    shown.clearRecords();
    enterEditMode();
    select(0);
    window->BitBtn9->click();
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
    EXPECT_EQ(fileBytes(path), "TEXT\r\n" + abcd);
}

TEST_F(KlasServerLock, TheLockIsHeldWhileTheClassificationIsEditedHere) {
    loadNew("tech.lbr", abcd);
    EXPECT_TRUE(freeForOthers("tech.lbr")); // viewing takes nothing
    enterEditMode();
    EXPECT_FALSE(freeForOthers("tech.lbr"));
    select(1);
    window->BitBtn6->click();
    EXPECT_FALSE(freeForOthers("tech.lbr"));
    window->SpeedButton1->click(); // the edit mode goes off
    EXPECT_TRUE(freeForOthers("tech.lbr"));
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
}

TEST_F(KlasServerLock, ChoosingAnotherOrClosingGivesTheLockBack) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    loadNew("other.lbr", "X\r\n"); // in the edit mode: its lock is taken instead
    EXPECT_TRUE(freeForOthers("tech.lbr"));
    EXPECT_FALSE(freeForOthers("other.lbr"));
    window->BitBtn1->click();
    EXPECT_TRUE(freeForOthers("other.lbr"));
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
}

TEST_F(KlasServerLock, ARenameGoesBackToTheFileBeforeTheLockIsGivenBack) {
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    select(3);
    window->BitBtn5->click();
    window->TrV->nodeAt(3)->setText(0, "E");
    window->SpeedButton1->click();
    EXPECT_EQ(fileBytes(path), "A\r\n\tB\r\n\tC\r\nE\r\n");
    EXPECT_FALSE(window->TreeModified);
}

TEST_F(KlasServerLock, LoadingInTheEditModeWhileEditedElsewhereLeavesTheEditMode) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    putFile(clas("other.lbr"), "X\r\n");
    ASSERT_TRUE(other->tryLockClassification("other.lbr"));
    load(clas("other.lbr"));
    EXPECT_EQ(shown.errors, QStringList{busy("other.lbr")});
    EXPECT_EQ(window->ClassificationName, "other.lbr");
    EXPECT_EQ(names(), QStringList{"X"});
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_FALSE(window->BitBtn9->isEnabled());
    EXPECT_TRUE(freeForOthers("tech.lbr"));
}

// A tree viewed here while another workstation edited the file is read again
// when the edit starts, so the edit is made on the file as it stands.
TEST_F(KlasServerLock, TheEditStartsFromTheFileAsTheOtherWorkstationLeftIt) {
    const QString path = loadNew("tech.lbr", abcd);
    ASSERT_TRUE(other->tryLockClassification("tech.lbr"));
    putFile(path, "A\r\nD\r\n");
    other->unlockClassification("tech.lbr");
    enterEditMode();
    EXPECT_EQ(names(), (QStringList{"A", "D"}));
    select(1);
    window->BitBtn7->click();
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
    EXPECT_EQ(fileBytes(path), "A\r\nD\r\n\tTEXT\r\n");
    EXPECT_EQ(headingsOf(*window->TrV), readClassification(path));
}

} // namespace
