/*
 * Opens the debtors window from the service menu and checks its place, its size and that a second
 * opening reuses the same object.
 */
#include "AppFixture.h"
#include "app/Decor.h"
#include "app/fmain.h"
#include "lending/Debtors.h"
#include "toolkit/RunTime.h"
#include <QAction>
#include <QMenu>

namespace {

TEST_F(AppTest, DebtorsAreReachedFromTheServiceMenuAndPlacedOnTheWorkArea) {
    auto* item = fmain::main->findChild<QAction*>("DebtorsItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Задолжники");
    EXPECT_TRUE(fmain::main->ServiceMenu->actions().contains(item));
    fmain::main->resize(900, 640);
    fmain::main->show();
    item->trigger();
    EXPECT_EQ(script->modals, QStringList{"Debtors"});
    ASSERT_NE(debtors, nullptr);
    const QRect panel = fmain::main->GradP1->geometry();
    EXPECT_EQ(debtors->x(), panel.left());
    // The y is reckoned from the bottom of the screen: with a height of 1080 and a panel 500 high
    // at top 40, it is 540.
    EXPECT_EQ(debtors->y(), screenHeight() - panel.height() - panel.top());
    EXPECT_EQ(debtors->size(), panel.size());
    Debtors* first = debtors;
    debtors->close();
    item->trigger();
    EXPECT_EQ(debtors, first); // one window for the run, its choices kept
    debtors->close();
}

} // namespace
