/*
 * Triggers the two report items of the main menu and checks the list they build in DataM->QLIST
 * from the service list, the table DLIST. Each item selects one kind of entry through ListKind,
 * opens the query and then shows the shared Report window on the work area. If the query cannot be
 * opened, the error is reported and the window stays hidden.
 */
#include "AppFixture.h"
#include "app/Decor.h"
#include "app/fmain.h"
#include "data/DAT.h"
#include "output/Freport.h"
#include "support/Fixture.h"
#include "toolkit/RunTime.h"
#include <QLineEdit>

namespace {

// Reads the list by moving its cursor, which is left at the end afterwards.
QList<int> listNumbers(const QString& field) {
    QList<int> numbers;
    for (DataM->QLIST->first(); !DataM->QLIST->eof(); DataM->QLIST->next())
        numbers << DataM->QLIST->fieldByName(field).asInteger();
    return numbers;
}

class ReportMenuTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        fmain::main->show();
        // Only the numbers are filled in, since the tests identify the rows by number alone.
        QList<BookRow> books(3);
        for (int number = 1; number <= 3; ++number)
            books[number - 1].number = number;
        addBooks(books);
        QList<ReaderRow> readers(2);
        readers[0].number = 1;
        readers[1].number = 2;
        addReaders(readers);
        // Book 2 twice, reader 1 once; the other kind's numbers do not count.
        addListRows({{1, 2, "", "Б"}, {1, 3, "", ""}, {1, 2, "", "Б"}, {2, 1, "", "Иванов"}});
    }
};

TEST_F(ReportMenuTest, BooksItemListsTheBooksOfTheServiceListOnce) {
    fmain::main->N19->trigger();
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_EQ(ListKind, 1);
    EXPECT_EQ(script->modals, QStringList{"Report"});
    EXPECT_EQ(DataM->QLIST->fieldCount(), 15);
    // The entries of kind 1 name the books 2, 3 and 2; the repeated 2 is merged and the reader
    // entry left out.
    EXPECT_EQ(listNumbers("NUMBERB"), (QList<int>{2, 3}));
    const QRect panel = fmain::main->GradP1->geometry();
    EXPECT_EQ(Report->x(), panel.left());
    EXPECT_EQ(Report->y(), screenHeight() - panel.height() - panel.top());
    EXPECT_EQ(Report->size(), panel.size());
    Report->close();
}

TEST_F(ReportMenuTest, ReadersItemListsTheReadersAndKeepsTheLayout) {
    fmain::main->N19->trigger();
    // Typed before the window is closed, to show later that switching to the other kind does not
    // reset the layout.
    Report->Edit1->setText("Список");
    Report->close();
    fmain::main->N20->trigger();
    EXPECT_EQ(ListKind, 2);
    EXPECT_EQ(DataM->QLIST->fieldCount(), 12);
    EXPECT_EQ(listNumbers("NUMBERP"), (QList<int>{1}));
    EXPECT_EQ(Report->Edit1->text(), "Список");
    EXPECT_EQ(script->modals, QStringList({"Report", "Report"}));
    Report->close();
}

TEST_F(ReportMenuTest, EmptyServiceListGivesAnOpenEmptyList) {
    execute("delete from DLIST");
    fmain::main->N20->trigger();
    EXPECT_TRUE(DataM->QLIST->active());
    EXPECT_TRUE(DataM->QLIST->isEmpty());
    EXPECT_EQ(script->modals, QStringList{"Report"});
    Report->close();
}

TEST_F(ReportMenuTest, UnreadableServiceListShowsTheErrorAndNotTheWindow) {
    // With the table gone, opening the query fails before the window would be shown.
    execute("drop table DLIST");
    fmain::main->N19->trigger();
    EXPECT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->modals.isEmpty());
    EXPECT_FALSE(Report->isVisible());
}

} // namespace
