/*
 * Drives the main window through its menu actions and checks captions, exit, window placement,
 * edit mode, error reporting, start and teardown. Most tests run on the AppTest fixture, whose
 * scripted dialogs answer confirmations and record modals, messages and errors instead of
 * blocking. A triggered window is therefore still open when the trigger returns, and the test
 * closes it itself. The tests share state with the application through globals such as
 * EditAllowed, WorkArea and the window pointers. The last test does without the fixture and makes
 * and destroys the windows itself.
 */
#include "AppFixture.h"
#include "app/Decor.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include "app/usys.h"
#include "catalogue/FBOOK.h"
#include "catalogue/FSPRAV.h"
#include "catalogue/fpeopl.h"
#include "classification/FKLAS.h"
#include "data/DatabaseError.h"
#include "import/inputf.h"
#include "lending/FGIV.h"
#include "lending/FGIVE.h"
#include "output/Freport.h"
#include "text/TextFile.h"
#include "toolkit/RunTime.h"
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

// One expected menu entry: the name is compared with the action's objectName, the caption with its
// text after decoding from UTF-8.
struct Item {
    const char* name;
    const char* caption;
};

// A differing count ends only this helper, before the loop, so the indexes stay in range; the
// calling test carries on with its next menu.
void expectItems(const QList<QAction*>& actions, const QList<Item>& expected) {
    ASSERT_EQ(actions.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actions[i]->objectName(), expected[i].name);
        EXPECT_EQ(actions[i]->text(), QString::fromUtf8(expected[i].caption)) << expected[i].name;
    }
}

// The name must belong to an existing QMenu under the main window, because the result of the
// lookup is used directly.
QList<QAction*> subItems(const char* menu) {
    return fmain::main->findChild<QMenu*>(menu)->actions();
}

TEST_F(AppTest, MenuHasEveryItemInOrder) {
    Tmain& main = *fmain::main;
    expectItems(main.menuBar()->actions(), {{"N1", "Хранилище данных"},
                                            {"N11", "Поиск"},
                                            {"N2", "Прием/Выдача"},
                                            {"N3", "Отчеты"},
                                            {"ServiceMenu", "Сервис"},
                                            {"N4", "Настройки"},
                                            {"N5", "Справка"},
                                            {"N6", "Выход"}});
    expectItems(subItems("N1"), {{"N7", "Книги"},
                                 {"N9", "Читатели"},
                                 {"N10", "Классификация"},
                                 {"N16", "Справочники"},
                                 {"N18", "Импорт данных"}});
    expectItems(subItems("N16"), {{"N17", "Признаки"}});
    expectItems(
        subItems("N11"),
        {{"N12", "Книги"}, {"N14", "Читатели"}, {"N15", "Классификация"}, {"N8", "Выдача"}});
    expectItems(subItems("N3"), {{"N19", "Книги"}, {"N20", "Читатели"}});
    expectItems(subItems("N4"), {{"N13", "Принтер"}});
}

TEST_F(AppTest, OnlyExitHasAShortcut) {
    QSet<QString> seen;
    for (QAction* action : fmain::main->findChildren<QAction*>()) {
        // Actions with other names, such as LabelsItem or the one for ServiceMenu, are outside
        // this check.
        if (!action->objectName().startsWith('N'))
            continue;
        seen << action->objectName();
        EXPECT_EQ(action->shortcut(),
                  action->objectName() == "N6" ? QKeySequence(Qt::Key_F9) : QKeySequence())
            << action->objectName().toStdString();
    }
    // Without this the loop above would also pass if it had met no numbered action at all. It
    // proves that N1 to N20 were really visited.
    for (int number = 1; number <= 20; ++number)
        EXPECT_TRUE(seen.contains(QString("N%1").arg(number))) << number;
}

TEST_F(AppTest, MainWindowTitleAndPanel) {
    EXPECT_EQ(fmain::main->windowTitle(), " Кравун");
    EXPECT_EQ(fmain::main->objectName(), "main");
    EXPECT_FALSE(fmain::main->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(fmain::main->windowFlags() & Qt::WindowMinimizeButtonHint);
    ASSERT_NE(fmain::main->findChild<QWidget*>("GradP1"), nullptr);
}

// Runs the application's loop until the handler ends it or a guard time has passed.
int runLoopAfter(const std::function<void()>& action) {
    // A zero timer fires only once exec() is running, so the action happens inside the loop. That
    // matters because a request to exit made before exec() has no effect.
    QTimer::singleShot(0, action);
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 7 marks the guard: a result of 7 means the action left the loop running for 300
    // ms, while 0 means the action ended it. The guard is local, so it cannot fire into a later
    // loop.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(300);
    return QApplication::exec();
}

TEST_F(AppTest, ExitAnsweredNoChangesNothing) {
    fmain::main->show();
    // Set to a non-zero value beforehand so that a reset during the refused exit would show in the
    // check below.
    EditAllowed = 1;
    script->confirmAnswers = {false};
    EXPECT_EQ(runLoopAfter([] { fmain::main->N6->trigger(); }), 7);
    EXPECT_EQ(script->confirmations, QStringList{"Хотите выйти?"});
    EXPECT_TRUE(fmain::main->isVisible());
    EXPECT_NE(DataM, nullptr);
    EXPECT_EQ(EditAllowed, 1);
    EXPECT_TRUE(script->errors.isEmpty());
}

TEST_F(AppTest, ExitAnsweredYesEndsTheLoop) {
    fmain::main->show();
    script->confirmAnswers = {true};
    // The handler has to quit before the 300 ms guard does, otherwise the result would be 7.
    EXPECT_EQ(runLoopAfter([] { fmain::main->N6->trigger(); }), 0);
    EXPECT_EQ(script->confirmations, QStringList{"Хотите выйти?"});
}

TEST_F(AppTest, F9AsksToLeave) {
    fmain::main->show();
    // Qt matches a window shortcut only while its window is active, so the key must wait for
    // activation or F9 could be lost.
    QApplication::setActiveWindow(fmain::main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(fmain::main));
    script->confirmAnswers = {false};
    QTest::keyClick(fmain::main, Qt::Key_F9);
    EXPECT_EQ(script->confirmations, QStringList{"Хотите выйти?"});
}

TEST_F(AppTest, SaveWorkAreaCountsTheTopFromTheBottomOfTheScreen) {
    fmain::main->resize(900, 640);
    fmain::main->show();
    QWidget* client = fmain::main->centralWidget();
    const QRect panel = fmain::main->GradP1->geometry();
    // The panel fills the client area inside the four 8-pixel strips.
    EXPECT_EQ(panel, client->rect().adjusted(8, 8, -8, -8));
    fmain::main->SaveWorkArea();
    EXPECT_EQ(WorkArea.Left, 8);
    // Top is the distance left above the panel if it stood 8 pixels from the bottom of the screen.
    // With a screen 1080 high and a client area 616 high, the panel is 600 high and Top is 1080 -
    // 600 - 8 = 472.
    EXPECT_EQ(WorkArea.Top, screenHeight() - panel.height() - 8);
    EXPECT_EQ(WorkArea.Height, client->height() - 16);
    EXPECT_EQ(WorkArea.Width, client->width() - 16);
}

TEST_F(AppTest, DeskIsPlacedOnTheWorkAreaAndShownModally) {
    fmain::main->resize(900, 640);
    fmain::main->show();
    // Marker values that match no real panel geometry. They show both that the desk is placed from
    // the panel rather than from these numbers, and that opening it leaves them alone.
    WorkArea = {1, 2, 3, 4};
    fmain::main->N2->trigger();
    EXPECT_EQ(script->modals, QStringList{"GIVE"});
    const QRect panel = fmain::main->GradP1->geometry();
    EXPECT_EQ(GIVE->x(), panel.left());
    // Same formula as for the stored work area, with panel.top() in the place of the fixed 8.
    EXPECT_EQ(GIVE->y(), screenHeight() - panel.height() - panel.top());
    EXPECT_EQ(GIVE->size(), panel.size());
    // Placing the desk does not store the work area.
    EXPECT_EQ(WorkArea.Left, 1);
    EXPECT_EQ(WorkArea.Width, 4);
    GIVE->close();
}

TEST_F(AppTest, ImportWindowIsCreatedAtStartAndPlacedOnTheWorkArea) {
    // Checked before the menu is touched, so the window must come from start-up and not from the
    // N18 handler.
    ASSERT_NE(finp, nullptr);
    fmain::main->resize(900, 640);
    fmain::main->show();
    // Marker values again: the placement must follow the panel, and Left must still be 1
    // afterwards.
    WorkArea = {1, 2, 3, 4};
    fmain::main->N18->trigger();
    EXPECT_EQ(script->modals, QStringList{"finp"});
    const QRect panel = fmain::main->GradP1->geometry();
    EXPECT_EQ(finp->x(), panel.left());
    EXPECT_EQ(finp->y(), screenHeight() - panel.height() - panel.top());
    EXPECT_EQ(finp->size(), panel.size());
    EXPECT_EQ(WorkArea.Left, 1);
    finp->close();
}

TEST_F(AppTest, LoanSearchIsPlacedOnTheWorkAreaAndShownModally) {
    fmain::main->resize(900, 640);
    fmain::main->show();
    fmain::main->N8->trigger();
    EXPECT_EQ(script->modals, QStringList{"GIV"});
    const QRect panel = fmain::main->GradP1->geometry();
    EXPECT_EQ(GIV->x(), panel.left());
    EXPECT_EQ(GIV->y(), screenHeight() - panel.height() - panel.top());
    EXPECT_EQ(GIV->size(), panel.size());
    GIV->close();
}

TEST_F(AppTest, StorageAndSearchItemsShareOneBookWindow) {
    fmain::main->show();
    // The book window is made on first use, unlike the desk and the import window, which exist
    // from start-up.
    EXPECT_EQ(BOOK, nullptr);
    fmain::main->N7->trigger();
    ASSERT_NE(BOOK, nullptr);
    // Kept to compare addresses later: the search item must reuse this window, not make a second
    // one.
    TBOOK* first = BOOK;
    EXPECT_EQ(EditAllowed, 1);
    // Opening the book window is expected to leave the panel's width in WorkArea, whereas opening
    // the desk does not touch it.
    EXPECT_EQ(WorkArea.Width, fmain::main->GradP1->width());
    BOOK->close();
    fmain::main->N12->trigger();
    EXPECT_EQ(BOOK, first);
    // The two items differ in the edit mode they set: 1 from storage, 0 from search. As the window
    // is shared, the mode has to be set on every opening.
    EXPECT_EQ(EditAllowed, 0);
    EXPECT_EQ(script->modals, QStringList({"BOOK", "BOOK"}));
    BOOK->close();
}

TEST_F(AppTest, StorageAndSearchItemsShareOneReaderWindow) {
    fmain::main->show();
    fmain::main->N9->trigger();
    ASSERT_NE(peopl, nullptr);
    Tpeopl* first = peopl;
    EXPECT_EQ(EditAllowed, 1);
    peopl->close();
    fmain::main->N14->trigger();
    EXPECT_EQ(peopl, first);
    EXPECT_EQ(EditAllowed, 0);
    EXPECT_EQ(script->modals, QStringList({"peopl", "peopl"}));
    peopl->close();
}

TEST_F(AppTest, StorageAndSearchItemsShareOneClassificationWindow) {
    fmain::main->show();
    EXPECT_EQ(KLAS, nullptr);
    fmain::main->N10->trigger();
    ASSERT_NE(KLAS, nullptr);
    TKLAS* first = KLAS;
    EXPECT_EQ(EditAllowed, 1);
    EXPECT_TRUE(KLAS->SpeedButton1->isEnabled());
    EXPECT_EQ(KLAS->geometry().width(), fmain::main->GradP1->width());
    KLAS->BitBtn1Click();
    fmain::main->N15->trigger();
    EXPECT_EQ(KLAS, first);
    EXPECT_EQ(EditAllowed, 0);
    // The window is the same object as before, so the button's state must be renewed at each
    // opening; setting it once at construction would leave it enabled here.
    EXPECT_FALSE(KLAS->SpeedButton1->isEnabled());
    EXPECT_EQ(script->modals, QStringList({"KLAS", "KLAS"}));
    KLAS->BitBtn1Click();
}

TEST_F(AppTest, PrinterItemRunsThePrinterSetup) {
    fmain::main->N13->trigger();
    EXPECT_EQ(script->printerSetups, 1);
}

TEST_F(AppTest, HelpItemShowsTheHelpModally) {
    fmain::main->N5->trigger();
    EXPECT_EQ(script->modals, QStringList{"FormHelp"});
    EXPECT_TRUE(FormHelp->isVisible());
    FormHelp->close();
}

// The dictionary is made at start-up and keeps its own place.
TEST_F(AppTest, AttributesItemShowsTheDictionaryModallyWhereItStands) {
    ASSERT_NE(SPRAV, nullptr);
    fmain::main->N17->trigger();
    EXPECT_EQ(script->modals, QStringList{"SPRAV"});
    EXPECT_TRUE(SPRAV->isVisible());
    EXPECT_EQ(SPRAV->geometry().size(), QSize(442, 306));
    EXPECT_EQ(SPRAV->pos(), QPoint(188, 166));
    SPRAV->close();
}

// Dialogs whose printer setup and modal showing fail, as a broken printer system would.
class FailingDialogs : public ScriptedDialogs {
public:
    // Two different exception types are thrown, so the error path is tried with both. The
    // recording of errors and confirmations is inherited unchanged.
    bool printerSetup() override { throw FileError("Printer selection is not valid"); }
    void showModal(QDialog&) override { throw DatabaseError("Table is busy"); }
};

TEST_F(AppTest, ErrorInAHandlerReachesTheErrorBoxAndTheWindowStays) {
    fmain::main->show();
    auto failing = std::make_unique<FailingDialogs>();
    // Ownership moves to setDialogs on the next line, so this plain pointer is kept to read the
    // records. From then on the test looks at these dialogs and not at script.
    FailingDialogs* dialogs = failing.get();
    setDialogs(std::move(failing));
    fmain::main->N13->trigger();
    fmain::main->N5->trigger();
    EXPECT_EQ(dialogs->errors, QStringList({"Printer selection is not valid", "Table is busy"}));
    EXPECT_TRUE(fmain::main->isVisible());
    // The menu goes on working after the error.
    dialogs->confirmAnswers = {false};
    fmain::main->N6->trigger();
    EXPECT_EQ(dialogs->confirmations, QStringList{"Хотите выйти?"});
}

TEST(Start, FreshFolderGetsItsFoldersAndEveryWindowGoesAtTheEnd) {
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // The folders are created relative to the current directory, so it must be switched before the
    // windows are made. It is put back at the end, because the temporary folder is removed with
    // this test.
    QDir::setCurrent(folder.path());
    installScriptedDialogs();
    createApplicationWindows();
    for (const char* name : {"dat", "clas", "rep", "dat/DBOOK.db", "dat/CLASB.db"})
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << name;
    EXPECT_NE(fmain::main, nullptr);
    EXPECT_NE(DataM, nullptr);
    EXPECT_NE(GIVE, nullptr);
    EXPECT_NE(GIV, nullptr);
    EXPECT_NE(FormHelp, nullptr);
    EXPECT_NE(Report, nullptr);
    // Book and classification windows appear only on first use; opening them here makes the
    // teardown deal with them as well.
    fmain::main->N7->trigger();
    fmain::main->N9->trigger();
    fmain::main->N10->trigger();
    // A QPointer becomes null when its object is deleted. Together with the check of the globals
    // this proves that the windows are really gone, not merely that the pointers were cleared.
    QPointer<QWidget> classification = KLAS;
    QPointer<QWidget> book = BOOK;
    QPointer<QWidget> reader = peopl;
    QPointer<QWidget> desk = GIVE;
    destroyApplicationWindows();
    // The casts give pointers of unrelated types one common type for the loop; the list is built
    // after the teardown and so holds the final values.
    for (void* reference : {(void*)fmain::main, (void*)DataM, (void*)GIVE, (void*)GIV,
                            (void*)FormHelp, (void*)Report, (void*)BOOK, (void*)peopl, (void*)KLAS})
        EXPECT_EQ(reference, nullptr);
    EXPECT_TRUE(book.isNull());
    EXPECT_TRUE(reader.isNull());
    EXPECT_TRUE(classification.isNull());
    EXPECT_TRUE(desk.isNull());
    setDialogs(nullptr);
    QDir::setCurrent(previous);
}

} // namespace
