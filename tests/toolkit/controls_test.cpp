/*
 * Tests the toolkit's input controls by driving them with clicks and keys or through their own
 * methods, then reading back their state. Much of it is about which changes are reported: for tabs
 * and radio groups a choice by click is told once, while an index set by the program is silent.
 * Tests that depend on focus show a window and wait until it is active, because focus is not given
 * before that.
 */
#include "ToolkitTest.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Handlers.h"
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

using ControlsTest = ToolkitTest;

TEST_F(ControlsTest, SpinEditValueFollowsTheText) {
    // Text that is no int gives the minimum: with minimum 1, both "" and 12345678901, too large
    // for 32 bits, give 1. A number that can be read is returned even outside the bounds, and
    // blanks around it are ignored.
    const struct {
        QString text;
        int minimum, maximum;
        int value;
    } cases[] = {
        {"42", 0, 0, 42},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"", 1, 9999999, 1},
        {"0", 1, 9999999, 0}, // typed numbers are not clamped: 0 names nobody
        {"-5", 0, 0, -5},
        {"-5", 1, 9999999, -5},
        {"99999999", 1, 9999999, 99999999},
        {" 7 ", 1, 10, 7},
        {"12345678901", 1, 10, 1},
    };
    SpinEdit spin;
    for (const auto& c : cases) {
        spin.setBounds(c.minimum, c.maximum);
        spin.setText(c.text);
        EXPECT_EQ(spin.value(), c.value) << c.text.toStdString();
        // Asking for the value must not rewrite what was typed.
        EXPECT_EQ(spin.text(), c.text);
    }
}

TEST_F(ControlsTest, SpinEditKeepsEmptyTextWhenTheFocusLeaves) {
    Form window;
    auto* spin = create<SpinEdit>(&window, "SpinEdit1");
    auto* next = create<QLineEdit>(&window, "Edit6");
    next->move(0, 40);
    spin->setBounds(1, 9999999);
    spin->setMaxLength(7);
    window.show();
    window.activateWindow();
    // Without an active window setFocus() would bring no focus change, and the test would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    spin->setFocus();
    spin->editor()->selectAll();
    QTest::keyClick(spin->editor(), Qt::Key_Backspace);
    next->setFocus();
    // Leaving the field puts nothing in place of the empty text, though value() already answers
    // with the minimum.
    EXPECT_EQ(spin->text(), "");
    EXPECT_EQ(spin->value(), 1);
    // Only seven characters fit: the digits 8 and 9 are refused, and so is the letter.
    QTest::keyClicks(spin->editor(), "123456789x");
    EXPECT_EQ(spin->text(), "1234567");
}

TEST_F(ControlsTest, SpinEditStepsAndClamps) {
    SpinEdit spin;
    spin.setBounds(1, 3);
    // Unlike setText(), setValue() clamps, so 0 becomes 1. The three steps up then go to 2, to 3
    // and stay at the maximum, 3.
    spin.setValue(0);
    EXPECT_EQ(spin.text(), "1");
    spin.stepBy(1);
    QTest::keyClick(spin.editor(), Qt::Key_Up);
    QTest::keyClick(spin.editor(), Qt::Key_Up);
    EXPECT_EQ(spin.text(), "3");
    QTest::keyClick(spin.editor(), Qt::Key_Down);
    EXPECT_EQ(spin.value(), 2);
    int changes = 0;
    QObject::connect(&spin, &SpinEdit::changed, [&] { ++changes; });
    // Text set by the program is reported too, once, and is again not clamped.
    spin.setText("0");
    EXPECT_EQ(changes, 1);
}

// The desk's two mode buttons: group 2, all may be up.
class SpeedButtonTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The third button is left out and keeps its default group, so it can show that the other
        // two do not affect it.
        for (SpeedButton* b : {issue, take}) {
            b->setGroupIndex(2);
            b->setAllowAllUp(true);
        }
        issue->setChecked(true);
    }
    // One letter per button, issue first: D is down, u is up. "Du" is the state each test starts
    // from.
    QString states() const {
        return QString("%1%2")
            .arg(issue->isChecked() ? 'D' : 'u')
            .arg(take->isChecked() ? 'D' : 'u');
    }
    // Must be declared before the buttons, whose initialisers pass it on as their parent.
    QWidget panel;
    SpeedButton* issue = create<SpeedButton>(&panel, "SpeedButton1");
    SpeedButton* take = create<SpeedButton>(&panel, "SpeedButton2");
    SpeedButton* elsewhere = create<SpeedButton>(&panel, "SpeedButton3");
};

TEST_F(SpeedButtonTest, GroupTransitions) {
    EXPECT_EQ(states(), "Du");
    // Pressing the raised button releases the other one. Clicking a button that is down raises it
    // and leaves "uu", which the group permits here.
    take->click();
    EXPECT_EQ(states(), "uD");
    take->click();
    EXPECT_EQ(states(), "uu");
    issue->click();
    EXPECT_EQ(states(), "Du");
    issue->click();
    EXPECT_EQ(states(), "uu");
    // Setting the state from the program follows the same rule: issue going down releases take.
    take->setChecked(true);
    issue->setChecked(true);
    EXPECT_EQ(states(), "Du");
    EXPECT_FALSE(elsewhere->isChecked());
}

TEST_F(SpeedButtonTest, ClickReportsTheNewDownState) {
    QList<bool> reported;
    // The handler reads the state while it is being called, so the button must have changed before
    // it reports the click.
    onEvent(take, &SpeedButton::clicked, &panel, [&] { reported << take->isChecked(); });
    take->click();
    take->click();
    EXPECT_EQ(reported, (QList<bool>{true, false}));
}

TEST_F(SpeedButtonTest, WithoutAllowAllUpOneStaysDown) {
    // Set on one button, this holds for the whole group, as take shows. The last button down can
    // then be raised neither by a click nor by setChecked(false), only by pressing the other.
    issue->setAllowAllUp(false);
    EXPECT_FALSE(take->allowAllUp());
    issue->click();
    EXPECT_EQ(states(), "Du");
    issue->setChecked(false);
    EXPECT_EQ(states(), "Du");
    take->click();
    EXPECT_EQ(states(), "uD");
}

TEST_F(SpeedButtonTest, GroupZeroToggles) {
    // In group 0 a button toggles on its own and leaves the others as they are.
    elsewhere->click();
    EXPECT_TRUE(elsewhere->isChecked());
    EXPECT_EQ(states(), "Du");
    elsewhere->click();
    EXPECT_FALSE(elsewhere->isChecked());
}

TEST_F(ControlsTest, TabControlWrapsAndReportsOnlyChoices) {
    TabControl tabs;
    // Too narrow for the nine captions side by side, so they must wrap to more than two rows.
    tabs.resize(200, 200);
    for (const char* caption : {"Номер", "Название", "Автор", "Год издания", "Издательство", "Код",
                                "Дата поступления", "Язык", "Примечание"})
        tabs.addTab(caption);
    tabs.show();
    // The expected height of one row of tabs; the check after widening adds a fixed 2 pixels to
    // it.
    const int oneRow = tabs.fontMetrics().height() + 8;
    EXPECT_GT(tabs.tabsHeight(), 2 * oneRow);
    EXPECT_EQ(tabs.tabIndex(), 0);
    EXPECT_EQ(tabs.tabText(3), "Год издания");

    int changes = 0;
    onEvent(&tabs, &TabControl::changed, &tabs, [&] { ++changes; });
    // An index set by the program is silent. clickTab(4) reports once, and repeating it on the tab
    // already chosen reports nothing.
    tabs.setTabIndex(2);
    EXPECT_EQ(changes, 0);
    tabs.clickTab(4);
    EXPECT_EQ(changes, 1);
    tabs.clickTab(4);
    EXPECT_EQ(changes, 1);
    // The tabs are tool buttons found in the order they were added, so buttons[1] is the second
    // tab.
    auto buttons = tabs.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 9);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(tabs.tabIndex(), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(buttons[1]->isChecked());
    // A second click on a checkable button would normally release it.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_TRUE(buttons[1]->isChecked()); // the chosen tab stays chosen
    EXPECT_FALSE(buttons[4]->isChecked());
    // Now all captions fit in one row, so the tabs must be laid out again when the width changes.
    tabs.resize(2000, 200);
    EXPECT_EQ(tabs.tabsHeight(), 2 + oneRow);
}

// The input left has had its exit when the change is told, so the change may
// put the focus where it wants.
TEST_F(ControlsTest, ChoosingATabTakesTheFocusBeforeTheChangeIsTold) {
    Form window;
    auto* tabs = new TabControl(&window);
    tabs->setGeometry(0, 0, 200, 150);
    tabs->addTab("Номер");
    tabs->addTab("Код");
    auto* input = new QLineEdit(tabs);
    input->setGeometry(4, 60, 80, 22);
    auto* button = new QPushButton("Поиск", tabs);
    button->setGeometry(4, 100, 80, 22);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList steps;
    // Both handlers move the focus: the exit sends it to the button, the change brings it back to
    // the input. Ending on the input shows that the change ran last and that nothing took the
    // focus after it.
    onExit(input, &window, [&] {
        steps << "exit";
        button->setFocus();
    });
    onEvent(tabs, &TabControl::changed, &window, [&] {
        steps << "changed";
        input->setFocus();
    });
    // Pressed without the mouse (as accessibility tools press it) or chosen by clickTab.
    input->setFocus();
    // click() itself moves no focus, so the exit recorded here is the tab control's doing.
    tabs->findChildren<QToolButton*>()[1]->click();
    EXPECT_EQ(steps, (QStringList{"exit", "changed"}));
    EXPECT_EQ(QApplication::focusWidget(), input);
    steps.clear();
    tabs->clickTab(0);
    EXPECT_EQ(steps, (QStringList{"exit", "changed"}));
    EXPECT_EQ(QApplication::focusWidget(), input);
}

TEST_F(ControlsTest, RadioGroupChoosesOneAndReportsClicks) {
    RadioGroup group;
    group.setTitle("Вывод");
    group.addItem("файл");
    group.addItem("Принтер");
    // Chosen before the counter is connected, so it cannot add to clicks.
    group.setItemIndex(0);
    int clicks = 0;
    QObject::connect(&group, &RadioGroup::clicked, [&] { ++clicks; });
    auto items = group.findChildren<QRadioButton*>();
    ASSERT_EQ(items.size(), 2);
    items[1]->click();
    EXPECT_EQ(group.itemIndex(), 1);
    EXPECT_FALSE(items[0]->isChecked());
    // Clicking the item already chosen leaves it chosen and is not reported, so clicks stays at 1.
    items[1]->click();
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_EQ(clicks, 1);
    // -1 clears the choice without a report. Exclusive radio buttons do not normally let the
    // checked one be unchecked, so the group has to provide for this.
    group.setItemIndex(-1);
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, CheckListBoxChecksByIndex) {
    CheckListBox box;
    for (const char* option : {"Дата", "Порядковый №", "Итоговая строка"})
        box.addCheckItem(option);
    box.setChecked(1, true);
    EXPECT_FALSE(box.checked(0));
    EXPECT_TRUE(box.checked(1));
    // An index past the last item answers false instead of failing.
    EXPECT_FALSE(box.checked(7));
}

TEST_F(ControlsTest, StatusBarPanels) {
    StatusBar bar;
    bar.resize(400, 18);
    EXPECT_EQ(bar.panelCount(), 1);
    // The blanks at the start and the runs of blanks inside must be kept as given.
    bar.setPanelText(0, "   Выбрано  3   записей");
    EXPECT_EQ(bar.panelText(0), "   Выбрано  3   записей");
    bar.show();
    auto panels = bar.findChildren<QLabel*>();
    ASSERT_EQ(panels.size(), 1);
    // A single panel with no width set fills the whole bar.
    EXPECT_EQ(panels[0]->width(), 400);
    // The second panel starts empty, and asking for a panel that does not exist also gives "".
    bar.setPanelWidth(0, 50);
    bar.setPanelCount(2);
    EXPECT_EQ(bar.panelText(1), "");
    EXPECT_EQ(bar.panelText(5), "");
}

TEST_F(ControlsTest, StringGridCellsByColumnAndRow) {
    StringGrid grid;
    grid.setColCount(3);
    // The count includes the fixed row, so rows 1 and 2 are left for data.
    grid.setRowCountTo(3);
    grid.setFixedRows(1);
    // Cells are addressed by column and then row, the reverse of Qt's own item(row, column).
    grid.setCell(2, 1, "Название");
    grid.setCell(0, 0, "NAMEB");
    EXPECT_EQ(grid.cell(2, 1), "Название");
    EXPECT_EQ(grid.cell(1, 2), "");
    EXPECT_FALSE(grid.item(0, 0)->flags() & Qt::ItemIsEditable);
    grid.setCell(2, 2, "x");
    // Column 2 and later row 2 are emptied. "NAMEB" at column 0, row 0 lies in neither and must
    // remain.
    grid.clearColumn(2);
    EXPECT_EQ(grid.cell(2, 1), "");
    grid.setCell(1, 2, "y");
    grid.clearRow(2);
    EXPECT_EQ(grid.cell(1, 2), "");
    EXPECT_EQ(grid.cell(0, 0), "NAMEB");
    grid.setColWidth(1, 77);
    EXPECT_EQ(grid.columnWidth(1), 77);
}

TEST_F(ControlsTest, CaptionNamesItsInput) {
    QWidget window;
    auto* spin = create<SpinEdit>(&window, "SpinEdit1");
    // The caption's text becomes the accessible name of both the spin edit and the editor inside
    // it, since the editor is what receives the typing.
    QLabel* caption = createCaption(&window, "Номер", spin, 8, 20);
    EXPECT_EQ(caption->buddy(), spin);
    EXPECT_EQ(caption->pos(), QPoint(8, 20));
    EXPECT_EQ(spin->accessibleName(), "Номер");
    EXPECT_EQ(spin->editor()->accessibleName(), "Номер");
}

TEST_F(ControlsTest, DatePickerShowsTheShortDateWithACalendar) {
    DatePicker picker;
    EXPECT_TRUE(picker.calendarPopup());
    picker.setDate(QDate(2024, 3, 5));
    // Day first, both day and month in two digits and the year in four, as the Russian short date
    // is expected here.
    EXPECT_EQ(picker.text(), "05.03.2024");
}

} // namespace
