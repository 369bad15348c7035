/*
 * Drives runGuarded, onEvent and onExit through real Qt widgets and checks what a handler's
 * exception, arguments, context and focus changes lead to. Errors are not shown to a user here:
 * they are read back from script->errors, which gathers the messages within a test. The later
 * tests build on a fixture holding a shown, active window with three inputs, because keyboard
 * focus moves only inside an active window. Focus is then moved in a fixed order and the number of
 * exits is compared.
 */
#include "ToolkitTest.h"
#include "data/DatabaseError.h"
#include "text/TextFile.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Handlers.h"
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace {

using HandlersTest = ToolkitTest;

struct ThrownCase {
    const char* name;
    std::function<void()> handler;
    QStringList errors;
};

TEST_F(HandlersTest, EachKindOfErrorIsShownWithItsOwnMessage) {
    const ThrownCase cases[] = {
        {"database", [] { throw DatabaseError("no such table: DBOOK"); }, {"no such table: DBOOK"}},
        {"file", [] { throw FileError("Cannot open file x.lbr"); }, {"Cannot open file x.lbr"}},
        {"standard", [] { throw std::runtime_error("Ошибка ввода"); }, {"Ошибка ввода"}},
        {"silent", [] { throw SilentAbort(); }, {}},
        {"none", [] {}, {}},
    };
    // An empty list means that no box may appear: SilentAbort ends a handler quietly, just as one
    // that throws nothing.
    for (const auto& c : cases) {
        // Each case is compared with the whole list, so messages of the case before must be gone.
        script->clearRecords();
        runGuarded(c.handler);
        EXPECT_EQ(script->errors, c.errors) << c.name;
    }
}

TEST_F(HandlersTest, StepsBeforeTheErrorStayDone) {
    int steps = 0;
    // The first increment gives 1, the throw skips the second, and runGuarded returns normally, so
    // the check after it is reached.
    runGuarded([&] {
        ++steps;
        throw DatabaseError("stop");
        ++steps;
    });
    EXPECT_EQ(steps, 1);
}

TEST_F(HandlersTest, HandlersTakeTheSignalsArgumentsOrNone) {
    QComboBox box;
    // Filling the empty box already makes item 0 current. The handlers are connected afterwards,
    // so this change is not counted.
    box.addItems({"a", "b", "c"});
    int withArgument = -1;
    int without = 0;
    onEvent(&box, &QComboBox::currentIndexChanged, &box, [&](int index) { withArgument = index; });
    onEvent(&box, &QComboBox::currentIndexChanged, &box, [&] { ++without; });
    std::function<void()> stored = [&] { ++without; };
    onEvent(&box, &QComboBox::currentTextChanged, &box, stored);
    QString text;
    onEvent(&box, &QComboBox::currentTextChanged, &box, [&](const QString& now) { text = now; });
    // The mutable lambda keeps its own copy of the counter, so a handler must be callable even
    // when it changes its captured state.
    int own = 0;
    onEvent(&box, &QComboBox::activated, &box, [own, &without]() mutable { without += ++own; });
    // Moves the index from 0 to 2: the index handler and the stored function each add 1, so
    // without is 2. A change made by code does not emit activated, hence the explicit emit below,
    // which adds the last 1 and gives 3.
    box.setCurrentIndex(2);
    emit box.activated(2);
    EXPECT_EQ(withArgument, 2);
    EXPECT_EQ(text, "c");
    EXPECT_EQ(without, 3);
}

TEST_F(HandlersTest, HandlerStopsWhenItsContextIsDestroyed) {
    QPushButton button;
    int calls = 0;
    // The context is separate from the button, so it can go while the sender still lives. The
    // second click then finds no connection and calls stays 1.
    auto context = std::make_unique<QObject>();
    onEvent(&button, &QPushButton::clicked, context.get(), [&] { ++calls; });
    button.click();
    context.reset();
    button.click();
    EXPECT_EQ(calls, 1);
}

TEST_F(HandlersTest, AnErrorInAWindowsHandlerReachesTheErrorBoxAndTheWindowStaysOpen) {
    Form window;
    auto* button = create<QPushButton>(&window, "BitBtn2", "Выдать");
    onEvent(button, &QPushButton::clicked, &window,
            [] { throw DatabaseError("database is locked"); });
    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(script->errors, QStringList{"database is locked"});
    EXPECT_TRUE(window.isVisible());
    // The records are not cleared in between, so the second error makes the list two long.
    button->click(); // the window goes on working
    EXPECT_EQ(script->errors.size(), 2);
}

// Holds a window with three inputs, laid out from top to bottom, for the focus tests. The window
// owns the inputs, so the plain pointers are never deleted here.
class ExitTest : public HandlersTest {
protected:
    void SetUp() override {
        HandlersTest::SetUp();
        first = create<QLineEdit>(&window, "Edit1");
        spin = create<SpinEdit>(&window, "SpinEdit1");
        last = create<QLineEdit>(&window, "Edit2");
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(spin);
        layout->addWidget(last);
        window.show();
        window.activateWindow();
        // Without an active window setFocus() would give no focus events, and the tests would fail
        // for a reason of their own.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    Form window;
    QLineEdit* first = nullptr;
    SpinEdit* spin = nullptr;
    QLineEdit* last = nullptr;
};

TEST_F(ExitTest, ExitRunsWhenTheFocusMovesToAnotherControl) {
    int exits = 0;
    onExit(first, &window, [&] { ++exits; });
    first->setFocus();
    last->setFocus();
    EXPECT_EQ(exits, 1);
    // Focusing the control that already has the focus is no change, so the count stays 1.
    last->setFocus();
    EXPECT_EQ(exits, 1);
}

TEST_F(ExitTest, AnInputLeftWithItsWindowHasNoFocusToLoseLater) {
    int exits = 0;
    onExit(first, &window, [&] { ++exits; });
    first->setFocus();
    // Hiding takes the focus from the input, but this must not count as an exit: the total at the
    // end is still 0.
    window.hide();
    last->setFocus(); // as an activation handler does before the window is shown
    window.show();
    ASSERT_FALSE(first->hasFocus());
    // What Qt sends when a handler hands the focus on before it reached the input.
    QFocusEvent stray(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(first, &stray);
    EXPECT_EQ(exits, 0);
}

TEST_F(ExitTest, ExitOfASpinEditRunsWhenItsEditorLosesTheFocus) {
    int exits = 0;
    // The handler throws after counting, to show that an error raised during a focus event also
    // ends in the error box.
    onExit(spin, &window, [&] {
        ++exits;
        throw DatabaseError("checked");
    });
    spin->setFocus();
    EXPECT_TRUE(spin->editor()->hasFocus());
    last->setFocus();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(script->errors, QStringList{"checked"});
}

TEST_F(ExitTest, AnInputThatNeverHadTheFocusDoesNotExit) {
    // The search panel: leaving the to-number sends the focus on to the button.
    auto* from = spin;
    auto* to = create<SpinEdit>(&window, "BSpinEdit4");
    auto* button = create<QPushButton>(&window, "BBitBtn3");
    window.layout()->addWidget(to);
    window.layout()->addWidget(button);
    // Widgets added to a window already on screen are not visible at once, and a hidden one cannot
    // take the focus.
    to->show();
    button->show();
    onExit(from, &window, [&] { to->setText(from->text()); });
    onExit(to, &window, [&] { button->setFocus(); });
    from->setFocus();
    from->setText("5");
    to->setFocus();
    EXPECT_EQ(to->text(), "5");
    to->setText("9");
    // The handler of from would copy its "5" over the "9" if it ran here. The value staying "9"
    // proves that losing a focus never received is no exit.
    from->setFocus(); // the to-number's exit takes the focus away before from has it
    EXPECT_EQ(to->text(), "9");
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(HandlersTest, NoExitRunsWhileTheWindowIsDestroyed) {
    // A window of the program: the handler reaches into the window's own members.
    struct Window : Form {
        Window() {
            // The members of Window are destroyed before the base class deletes the child widgets.
            // An exit run at that point would append to a list that no longer exists.
            onExit(spin, this, [this] { exits << spin->text(); });
        }
        // The qualified name is needed because QWidget has a member create() that hides the free
        // function. The initializer runs before the constructor body, which already uses spin.
        SpinEdit* spin = ::create<SpinEdit>(this, "BSpinEdit3");
        QStringList exits;
    };
    // Laid into the main window's client area, so that destroying it is no
    // change of the active window but a plain loss of the focus.
    QWidget host;
    auto window = std::make_unique<Window>();
    window->setParent(&host, Qt::Widget);
    // Lives outside the window, so it can still be read after the window is gone.
    bool ran = false;
    onExit(window->spin, window.get(), [&] { ran = true; });
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    window->spin->setFocus();
    // Without the focus there would be nothing to lose on destruction, and the test would pass
    // without testing anything.
    ASSERT_TRUE(window->spin->editor()->hasFocus());
    window.reset();
    EXPECT_FALSE(ran);
}

} // namespace
