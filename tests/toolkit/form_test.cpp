/*
 * Tests the window class: when it reports being activated and closed, how it shares keys with its
 * controls, and how its popup menu and shortcuts behave. The fixture holds a window with two line
 * edits and counts the activated and closed signals. Most tests show the window, wait until it is
 * active, send keys or clicks to a control and check the counters, the texts or the scripted
 * dialog service. Shortcuts and focus need an active window, so that wait comes before the keys.
 */
#include "ToolkitTest.h"
#include "tests/support/ContextMenu.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class FormTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // The scripted service records a modal window by this object name.
        window.setObjectName("GIVE");
        edit = create<QLineEdit>(&window, "Edit6");
        other = create<QLineEdit>(&window, "Edit1");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        // Connected before the window is ever shown, so that the first activation is counted.
        QObject::connect(&window, &Form::activated, [this] { ++activations; });
        QObject::connect(&window, &Form::closed, [this] { ++closings; });
    }

    // The window system activates a window with some delay, so the helper waits for it. It returns
    // void because ASSERT_TRUE leaves the function with a plain return.
    void showActive() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    Form window;
    QLineEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    int activations = 0;
    int closings = 0;
};

TEST_F(FormTest, ActivatesOncePerShowingAndClosingHides) {
    showActive();
    EXPECT_EQ(activations, 1);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closings, 1);
    showActive();
    EXPECT_EQ(activations, 2);
    // Hiding counts as closing too: the counter goes from 1 after close to 2 here.
    window.hide();
    EXPECT_EQ(closings, 2);
}

TEST_F(FormTest, AMessageBoxOverTheWindowDoesNotActivateItAgain) {
    showActive();
    edit->setFocus();
    {
        // The box is a child of the window and takes the activation from it. When the activation
        // comes back, the window has stayed visible throughout, so this is the same showing and
        // must not be counted again.
        QMessageBox box(QMessageBox::NoIcon, "Orna", "Книга уже выдана", QMessageBox::Ok, &window);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        box.accept();
    }
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(closings, 0);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(FormTest, ShowingModallyThroughTheServiceActivates) {
    // The scripted service does not wait for a user, yet the window must report its activation as
    // in a real showing.
    dialogs().showModal(window);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(script->modals, QStringList{"GIVE"});
}

TEST_F(FormTest, PopupShortcutActsWhicheverControlHasTheFocus) {
    int closes = 0;
    QAction* item = window.addPopupItem("N3", "Закрыть", QKeySequence(Qt::Key_F9), [&] {
        ++closes;
        window.close();
    });
    EXPECT_EQ(item->objectName(), "N3");
    EXPECT_TRUE(window.popupMenu()->actions().contains(item));
    showActive();
    // The focus is put on a plain line edit that knows nothing of F9. The shortcut has to work
    // through the window.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F9);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FormTest, PopupItemErrorsReachTheErrorBox) {
    // Qt does not support exceptions passing through its event handling. The window has to catch
    // what a popup action throws and show the message, and it stays open.
    window.addPopupItem("N8", "Выдать", QKeySequence(Qt::Key_F7),
                        [] { throw std::runtime_error("failed"); });
    showActive();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F7);
    EXPECT_EQ(script->errors, QStringList{"failed"});
    EXPECT_TRUE(window.isVisible());
}

TEST_F(FormTest, KeyDownSeesEveryKeyFirstAndTheControlStillGetsIt) {
    QList<int> keys;
    QString textAtKeyDown;
    QObject::connect(&window, &Form::keyDown, [&](QKeyEvent* event) {
        keys << event->key();
        // Overwritten at each key, so at the end it holds the text as it stood before the last
        // key: "a" when "ю" arrives.
        textAtKeyDown = edit->text();
    });
    showActive();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_Down);
    for (const QChar ch : QString("ю"))
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // All three keys are seen once and in order, including Down, which changes nothing in the
    // edit.
    EXPECT_EQ(keys, (QList<int>{Qt::Key_A, Qt::Key_Down, Qt::Key_unknown}));
    EXPECT_EQ(textAtKeyDown, "a"); // seen before the control took the key
    EXPECT_EQ(edit->text(), "aю");
}

TEST_F(FormTest, KeysOfOtherWindowsAreNotPreviewed) {
    int keys = 0;
    QObject::connect(&window, &Form::keyDown, [&] { ++keys; });
    showActive();
    // A window of its own without a parent; its keys do not concern the form.
    QLineEdit elsewhere;
    elsewhere.show();
    QTest::keyClick(&elsewhere, Qt::Key_A);
    // Once hidden, the form must not report keys even when they go to its own edit.
    window.hide();
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(keys, 0);
}

TEST_F(FormTest, EnterAndEscapeNeitherClickNorClose) {
    // In a plain QDialog Enter can press a push button and Escape closes the window. The form must
    // do neither.
    auto* button = create<QPushButton>(&window, "BitBtn1", "Закрыть");
    window.layout()->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    showActive();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(FormTest, ARightClickAnywhereOpensThePopupMenu) {
    window.addPopupItem("N2", "Редакция", QKeySequence(Qt::Key_F4), [] {});
    auto* label = create<QLabel>(&window, "Label1", "Номер");
    window.layout()->addWidget(label);
    showActive();
    // The label has no menu of its own, so the click must reach the window's menu.
    EXPECT_EQ(menuOpenedOver(label), window.popupMenu());
}

TEST_F(FormTest, ARightClickOverAnInputOpensTheWindowsMenu) {
    window.addPopupItem("N2", "Редакция", QKeySequence(Qt::Key_F4), [] {});
    auto* memo = create<QPlainTextEdit>(&window, "DBMemo1");
    window.layout()->addWidget(memo);
    showActive();
    EXPECT_EQ(menuOpenedOver(edit), window.popupMenu());
    // A text edit is a scroll area, and the mouse acts on its viewport. That is why the click goes
    // there and not to the memo itself.
    EXPECT_EQ(menuOpenedOver(memo->viewport()), window.popupMenu());
}

// The window's menu replaces an input's own one just when it has items. With none, the edit's
// standard menu must still open.
TEST_F(FormTest, WithoutPopupItemsAnInputKeepsItsOwnMenu) {
    showActive();
    QWidget* opened = menuOpenedOver(edit);
    EXPECT_NE(opened, nullptr);
    EXPECT_NE(opened, window.popupMenu());
}

TEST_F(FormTest, TheRealModalShowingEndsWhenTheWindowCloses) {
    setDialogs(nullptr);
    // showModal blocks until the window closes, so the closing is scheduled beforehand and runs in
    // the modal event loop.
    QTimer::singleShot(0, [&] { window.close(); });
    dialogs().showModal(window);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FormTest, BoundsPlaceTheWindow) {
    // The geometry of a widget leaves out the window frame. Without a frame the bounds and the
    // geometry are the same rectangle.
    window.setFrameless(true);
    window.setBounds(10, 20, 776, 519);
    showActive();
    EXPECT_EQ(window.geometry(), QRect(10, 20, 776, 519));
}

} // namespace
