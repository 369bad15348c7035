/*
 * Drives the attribute dictionary window by its own buttons and checks the result in the shared
 * dataset DataM->TSPR and by SQL on the table DKPRZB. SetUp builds the window without showing it,
 * so tests that need attributes define them first and then call show(). The window lists one kind
 * at a time, 1 for books and 2 for readers, and keeps it in the global AttrKind. Inserting and
 * deleting need edit mode, which editMode() switches on once the window is shown.
 */
#include "AttributeFixture.h"
#include "catalogue/FSPRAV.h"
#include "catalogue/fpeopl.h"
#include <QHeaderView>

namespace {

class Dictionary : public testing::Test {
protected:
    void SetUp() override {
        script = &installScriptedDialogs();
        window = std::make_unique<TSPRAV>();
    }
    void TearDown() override {
        // The window goes while the library and the scripted dialogs are still in place. AttrKind
        // is global and outlives the fixture, so it is put back to 0 for the next test.
        window.reset();
        setDialogs(nullptr);
        AttrKind = 0;
    }
    void show() {
        dialogs().showModal(*window);
        // QApplication::focusWidget() answers for the active window, so without this the tests
        // might not find the cell editor they type into.
        QApplication::setActiveWindow(window.get());
    }
    void reopen() {
        window->close();
        show();
    }
    // The click is a toggle: called while edit mode is on, this would switch it off and fail. The
    // ASSERT ends just this helper, and the calling test runs on.
    void editMode() {
        window->SpeedButton1->click();
        ASSERT_TRUE(window->SpeedButton1->isChecked());
    }

    TestLibrary library;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<TSPRAV> window;
};

TEST_F(Dictionary, StandsAtItsPlaceWithItsControls) {
    show();
    EXPECT_EQ(window->objectName(), "SPRAV");
    EXPECT_EQ(window->geometry().size(), QSize(442, 306));
    EXPECT_EQ(window->pos(), QPoint(188, 166));
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->Panel1->height(), 54);
    EXPECT_EQ(window->btn1->text(), " Признаки  КНИГ");
    EXPECT_TRUE(window->btn1->font().bold());
    EXPECT_TRUE(window->btn1->font().underline());
    EXPECT_EQ(window->SpeedButton1->text(), "Редакция");
    EXPECT_FALSE(window->SpeedButton1->icon().isNull());
    EXPECT_EQ(window->BitBtn2->text(), "Вставить");
    EXPECT_EQ(window->BitBtn3->text(), "Удалить");
    EXPECT_EQ(window->BitBtn1->text(), "Закрыть");
    EXPECT_FALSE(window->BitBtn2->isEnabled());
    EXPECT_FALSE(window->BitBtn3->isEnabled());
    EXPECT_LT(window->BitBtn2->y(), window->BitBtn3->y());
    EXPECT_GT(window->BitBtn1->x(), window->BitBtn2->x());

    DBGrid& grid = *window->DBGSPR;
    EXPECT_EQ(grid.dataSource(), DataM->DTSPR);
    ASSERT_EQ(grid.columnCountDefined(), 1);
    EXPECT_EQ(grid.column(0).field, "TEXT");
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "Название признака");
    EXPECT_EQ(grid.columnWidth(0), 395);
    EXPECT_TRUE(grid.isReadOnly());
    EXPECT_EQ(grid.geometry().top(), 54);
    // QRect::bottom() is top + height - 1, so in a window 306 high a grid that reaches the lower
    // edge ends at 305.
    EXPECT_EQ(grid.geometry().bottom(), window->height() - 1);
}

TEST_F(Dictionary, ListsOneKindAtATimeAndTheButtonNamesIt) {
    // The kinds are interleaved so that a list without the filter would show all three names.
    defineAttribute("Классика", 1);
    defineAttribute("Дежурный", 2);
    defineAttribute("Фантастика", 1);
    show();
    EXPECT_EQ(texts(*DataM->TSPR), (QStringList{"Классика", "Фантастика"}));
    EXPECT_EQ(AttrKind, 1);
    window->btn1->click();
    EXPECT_EQ(window->btn1->text(), " Признаки  ЧИТАТЕЛЕЙ");
    EXPECT_EQ(texts(*DataM->TSPR), QStringList{"Дежурный"});
    EXPECT_EQ(AttrKind, 2);
    window->btn1->click();
    EXPECT_EQ(window->btn1->text(), " Признаки  КНИГ");
    EXPECT_EQ(texts(*DataM->TSPR), (QStringList{"Классика", "Фантастика"}));
    EXPECT_EQ(AttrKind, 1);
}

TEST_F(Dictionary, ReopenedOnReadersItListsBookAttributes) {
    defineAttribute("Классика", 1);
    defineAttribute("Дежурный", 2);
    show();
    window->btn1->click();
    window->close();
    // Closing the window closes the dataset as well, so the next showing opens it afresh for kind
    // 1 and not on the readers' list left behind.
    EXPECT_FALSE(DataM->TSPR->active());
    show();
    EXPECT_EQ(window->btn1->text(), " Признаки  КНИГ");
    EXPECT_EQ(AttrKind, 1);
    EXPECT_EQ(texts(*DataM->TSPR), QStringList{"Классика"});
}

TEST_F(Dictionary, EditModeLetsTheGridBeEditedAndEnablesInsertAndDelete) {
    show();
    editMode();
    EXPECT_FALSE(window->DBGSPR->isReadOnly());
    EXPECT_TRUE(window->BitBtn2->isEnabled());
    EXPECT_TRUE(window->BitBtn3->isEnabled());
    window->SpeedButton1->click();
    EXPECT_TRUE(window->DBGSPR->isReadOnly());
    EXPECT_FALSE(window->BitBtn2->isEnabled());
    EXPECT_FALSE(window->BitBtn3->isEnabled());
}

TEST_F(Dictionary, EditModeStaysBetweenShowings) {
    show();
    editMode();
    reopen();
    EXPECT_TRUE(window->SpeedButton1->isChecked());
    EXPECT_TRUE(window->BitBtn2->isEnabled());
    EXPECT_FALSE(window->DBGSPR->isReadOnly());
}

// The name is typed into the grid's cell; leaving the row stores it.
TEST_F(Dictionary, ReaderAttributeTypedIntoTheGridIsStoredWithItsKind) {
    defineAttribute("Классика", 1);
    show();
    // The kind is switched before the insert, so the stored TYP must be 2; a row that took the
    // kind the window opens with would get 1.
    window->btn1->click();
    editMode();
    window->BitBtn2->click();
    EXPECT_EQ(DataM->TSPR->state(), DatasetState::Insert);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(window->DBGSPR->isAncestorOf(editor));
    QTest::keyClicks(editor, "Duty");
    QTest::keyClick(editor, Qt::Key_Return);
    DataM->TSPR->first();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
    EXPECT_EQ(scalar("select TYP from DKPRZB where TEXT='Duty'").toInt(), 2);
    EXPECT_FALSE(scalar("select KOD from DKPRZB where TEXT='Duty'").isNull());
    window->close();

    // Listed by the reader window's dictionary grid, not by the book window's.
    EditAllowed = 1;
    Tpeopl readers;
    dialogs().showModal(readers);
    EXPECT_EQ(texts(*DataM->TSPR), QStringList{"Duty"});
    readers.close();
    // EditAllowed is global, so it is reset for later tests.
    EditAllowed = 0;
}

TEST_F(Dictionary, ClosingStoresANameTypedAndDropsAnEmptyNewRow) {
    show();
    editMode();
    window->BitBtn2->click();
    DataM->TSPR->fieldByName("TEXT").setAsString("Классика");
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(scalar("select count(*) from DKPRZB where TEXT='Классика' and TYP=1").toInt(), 1);

    show();
    // The same window still has edit mode on, so editMode() is not called again. This new row gets
    // no text, and closing leaves the count at 1.
    window->BitBtn2->click();
    window->BitBtn1->click();
    EXPECT_EQ(scalar("select count(*) from DKPRZB").toInt(), 1);
}

// A name typed into a new row is stored with the kind it was added under.
TEST_F(Dictionary, SwitchingTheKindStoresTheRowBeingTyped) {
    show();
    editMode();
    window->BitBtn2->click();
    DataM->TSPR->fieldByName("TEXT").setAsString("Классика");
    // The row has to be stored before AttrKind turns to 2, or a book attribute would land among
    // the readers' ones.
    window->btn1->click();
    EXPECT_EQ(scalar("select TYP from DKPRZB where TEXT='Классика'").toInt(), 1);
    EXPECT_TRUE(texts(*DataM->TSPR).isEmpty());
}

// Its assignments stay stored; the code is never given again, so they pass to
// no new attribute.
TEST_F(Dictionary, DeleteRemovesTheCurrentAttributeAtOnceAndItsCodeIsNotGivenAgain) {
    defineAttribute("Классика", 1);
    const int gone = defineAttribute("Фантастика", 1);
    giveAttribute(gone, 5);
    show();
    editMode();
    chooseAttribute(gone);
    window->BitBtn3->click();
    EXPECT_TRUE(script->confirmations.isEmpty());
    EXPECT_EQ(texts(*DataM->TSPR), QStringList{"Классика"});
    EXPECT_EQ(scalar("select count(*) from DKPRZB").toInt(), 1);
    EXPECT_EQ(assignments(gone, 5), 1);

    window->BitBtn2->click();
    DataM->TSPR->fieldByName("TEXT").setAsString("Поэзия");
    DataM->TSPR->post();
    const int fresh = scalar("select KOD from DKPRZB where TEXT='Поэзия'").toInt();
    // The deleted attribute was the last one defined. With codes 1 and 2, for example, taking the
    // highest one left plus one would give 2 again, and the old assignment to 5 would pass to the
    // new name.
    EXPECT_GT(fresh, gone);
    EXPECT_EQ(assignments(fresh, 5), 0);
}

} // namespace
