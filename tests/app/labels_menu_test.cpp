/*
 * Triggers the labels menu action on the running main window, then checks through the scripted
 * dialogs and the LabelsForm global that exactly one modal window came up without an error.
 */
#include "AppFixture.h"
#include "app/fmain.h"
#include "output/Labels.h"
#include "support/Fixture.h"
#include "toolkit/Controls.h"
#include <QMenu>

namespace {

using LabelsMenuTest = AppTest;

// "Сервис" → "Этикетки" opens the labels window, with no current record.
TEST_F(LabelsMenuTest, TheServiceMenuOpensTheLabelsWindow) {
    QAction* item = fmain::main->findChild<QAction*>("LabelsItem");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Этикетки");
    EXPECT_TRUE(fmain::main->ServiceMenu->actions().contains(item));
    item->trigger();
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_EQ(script->modals, QStringList{"Labels"});
    ASSERT_NE(LabelsForm, nullptr);
    EXPECT_EQ(LabelsForm->windowTitle(), "Этикетки и карточки");
    EXPECT_EQ(LabelsForm->CurrentRecord->text(), "нет");
    // Only index 2 is ruled out; the test accepts whichever other source is preselected.
    EXPECT_NE(LabelsForm->SourceChoice->itemIndex(), 2);
}

} // namespace
