// Copy cataloguing in the program: the menu item and the book window's
// button open the window Catalogues; a record taken there becomes a new book
// in insert mode, stored only when the librarian posts it.
#include "AppFixture.h"
#include "app/fmain.h"
#include "catalogue/FBOOK.h"
#include "data/Query.h"
#include "import/Catalogues.h"
#include "toolkit/RunTime.h"
#include <QMenu>
#include <QTest>

namespace {

// Counts the rows of dbook through a query of its own, so a record still being inserted in the
// book window is not included.
int storedBooks() {
    Query count;
    count.setSql("select count(*) n from dbook");
    count.open();
    return count.fieldByName("n").asInteger();
}

// Looks the window up by object name among the main window's children; nullptr when there is none.
Catalogues* cataloguesWindow() {
    return fmain::main->findChild<Catalogues*>("Catalogues");
}

// A record as the catalogue window hands it over. Two values probe edge cases: VOLUME 0 must
// arrive as null, and the 10002 characters of ANNOT must be stored without being cut.
const Catalogues::BookValues Taken{{"NAMEB", "Война и мир : роман"}, {"AVTOR", "Толстой, Л. Н."},
                                   {"CODD", "5020112828"},           {"YEARB", 1974},
                                   {"PABLICY", "Худож. лит."},       {"VOLUME", 0},
                                   {"ANNOT", QString(10002, 'a')}};

TEST_F(AppTest, ServiceMenuOpensTheCataloguesFirst) {
    const QList<QAction*> items = fmain::main->ServiceMenu->actions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0]->objectName(), "CataloguesItem");
    EXPECT_EQ(items[0]->text(), "Поиск в каталогах");
    items[0]->trigger();
    EXPECT_EQ(script->modals, QStringList({"Catalogues"}));
    ASSERT_NE(cataloguesWindow(), nullptr);
    EXPECT_EQ(cataloguesWindow()->windowTitle(), "Поиск в каталогах");
}

// Follows a taken record from the menu to the table: the book window opens in insert mode with the
// fields filled, and the row appears in dbook only after post.
TEST_F(AppTest, TakenFromTheMenuTheRecordIsANewBookInTheBookWindow) {
    Query insert;
    // The highest number is now 41, so the new book is expected to get 42.
    insert.setSql("insert into dbook(numberb, nameb, numberg) values(41, 'Старая', 0)");
    insert.execSQL();
    fmain::main->CataloguesItem->trigger();
    Catalogues* window = cataloguesWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->onTake);
    // Calling the handler directly stands in for choosing a record, so the test needs no catalogue
    // search.
    window->onTake(Taken);
    ASSERT_NE(BOOK, nullptr);
    EXPECT_EQ(script->modals, QStringList({"Catalogues", "BOOK"}));
    EXPECT_TRUE(BOOK->editMode());
    EXPECT_EQ(BOOK->BQ->state(), DatasetState::Insert);
    EXPECT_EQ(BOOK->BQ->fieldByName("NUMBERB").asInteger(), 42);
    EXPECT_EQ(BOOK->BQ->fieldByName("DATAW").asDate(), today());
    EXPECT_EQ(BOOK->BQ->fieldByName("NAMEB").asString(), "Война и мир : роман");
    EXPECT_EQ(BOOK->BQ->fieldByName("YEARB").asInteger(), 1974);
    EXPECT_TRUE(BOOK->BQ->fieldByName("VOLUME").isNull());
    EXPECT_EQ(BOOK->DBEdit2->text(), "Война и мир : роман");
    EXPECT_EQ(storedBooks(), 1); // nothing stored yet
    BOOK->BQ->post();
    EXPECT_EQ(storedBooks(), 2);
    Query stored;
    stored.setSql("select nameb, avtor, annot from dbook where numberb = 42");
    stored.open();
    EXPECT_EQ(stored.fieldByName("avtor").asString(), "Толстой, Л. Н.");
    EXPECT_EQ(stored.fieldByName("annot").asString().size(), 10002);
}

TEST_F(AppTest, BookWindowOpensTheCataloguesInEditModeOnly) {
    fmain::main->N7Click();
    ASSERT_NE(BOOK, nullptr);
    // isVisibleTo asks whether the button would show if BOOK did, so the check does not depend on
    // the window being on screen.
    EXPECT_FALSE(BOOK->FromCatalogue->isVisibleTo(BOOK));
    BOOK->SpeedButton1->click();
    ASSERT_TRUE(BOOK->editMode());
    EXPECT_TRUE(BOOK->FromCatalogue->isVisibleTo(BOOK));
    EXPECT_EQ(BOOK->FromCatalogue->text(), "Из каталога");
    BOOK->FromCatalogue->click();
    EXPECT_EQ(script->modals, QStringList({"BOOK", "Catalogues"}));
    cataloguesWindow()->close();
    // F11 is tried as a second way to the same window, which adds another "Catalogues" to the
    // recorded modals.
    QApplication::setActiveWindow(BOOK);
    QTest::keyClick(BOOK, Qt::Key_F11);
    EXPECT_EQ(script->modals, QStringList({"BOOK", "Catalogues", "Catalogues"}));
    // Taken there, the record goes into this window.
    cataloguesWindow()->onTake(Taken);
    // Insert state shows that the record became a new book in the window already open.
    EXPECT_EQ(BOOK->BQ->state(), DatasetState::Insert);
    EXPECT_EQ(BOOK->BQ->fieldByName("CODD").asString(), "5020112828");
}

// When the catalogue window reports a book the library already holds, its number is passed to
// onShowBook, and the book window must open with that one record loaded.
TEST_F(AppTest, BookAlreadyInTheCatalogueIsShownInTheBookWindow) {
    Query insert;
    insert.setSql("insert into dbook(numberb, nameb, numberg) values(7, 'Война и мир', 0)");
    insert.execSQL();
    fmain::main->CataloguesItem->trigger();
    cataloguesWindow()->onShowBook(7);
    ASSERT_NE(BOOK, nullptr);
    ASSERT_TRUE(BOOK->BQ->active());
    EXPECT_EQ(BOOK->BQ->recordCount(), 1);
    EXPECT_EQ(BOOK->BQ->fieldByName("NAMEB").asString(), "Война и мир");
}

} // namespace
