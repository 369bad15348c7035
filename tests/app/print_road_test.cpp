#include "AppFixture.h"
#include "app/fmain.h"
#include "catalogue/FBOOK.h"
#include "data/DAT.h"
#include "output/pr1.h"
#include "support/Fixture.h"
#include <QAction>
#include <QFile>
#include <QPushButton>

// From the menu to the print file: the book window's "Печать списка" shows
// the print dialog made at start-up, which writes the books of the service list.
TEST_F(AppTest, TheBookWindowPrintsTheBooksOfTheServiceList) {
    BookRow book;
    book.number = 7;
    book.code = "Ш7";
    book.title = "Тихий Дон";
    book.author = "Шолохов М.А.";
    book.year = 1957;
    addBooks({book});
    addListRows({{1, 7, "Ш7", "Тихий Дон"}});
    fmain::main->show();
    fmain::main->N7->trigger();

    BOOK->findChild<QPushButton*>("BitBtn12")->click();
    ASSERT_NE(FPRN, nullptr);
    EXPECT_EQ(script->modals.last(), "FPRN");
    FPRN->Button1->click();

    QFile file("text");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 6); // four heading lines, one row, nothing after the last CR LF
    EXPECT_TRUE(lines[4].startsWith("    7|"));
    EXPECT_EQ(script->viewed, QStringList{"text"});
}
