#include "AppFixture.h"
#include "app/fmain.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"
#include "data/DAT.h"
#include "lending/FGIV.h"
#include "lending/FGIVE.h"
#include "support/Fixture.h"
#include "toolkit/Controls.h"
#include "toolkit/DBChart.h"
#include "toolkit/DataControls.h"
#include "toolkit/RunTime.h"
#include <QAction>
#include <QPushButton>

namespace {

template <typename T = QWidget> T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs the number criterion of a catalogue window for one record number.
void searchNumber(QWidget* window, int number) {
    child<TabControl>(window, "BTabControl1")->clickTab(0);
    child<SpinEdit>(window, "BSpinEdit3")->setText(QString::number(number));
    child<SpinEdit>(window, "BSpinEdit4")->setText(QString::number(number));
    child<QPushButton>(window, "BBitBtn3")->click();
}

// Opens the desk from the menu, lends the book to the reader and closes the desk.
void lendAtTheDesk(int reader, int book) {
    fmain::main->N2->trigger();
    GIVE->SpinEdit1->setText(QString::number(reader));
    GIVE->BitBtn4->click();
    GIVE->SpinEdit3->setText(QString::number(book));
    GIVE->BitBtn5->click();
    GIVE->BitBtn2->click();
    GIVE->close();
}

// Opens the desk from the menu, takes back the reader's current loan and closes the desk.
void returnAtTheDesk(int reader) {
    fmain::main->N2->trigger();
    GIVE->SpeedButton2->click();
    GIVE->SpinEdit1->setText(QString::number(reader));
    GIVE->BitBtn4->click();
    GIVE->BitBtn3->click();
    GIVE->close();
}

} // namespace

// The librarian's road through the menu: the desk lends a book, the book
// window then shows it as issued with its holder, and the reader window
// refuses to delete the reader; after the return the reader may go.
TEST_F(AppTest, BookIssuedAtTheDeskShowsInTheCatalogueWindows) {
    BookRow book;
    book.number = 7;
    book.title = "Тихий Дон";
    book.author = "Шолохов М.А.";
    addBooks({book});
    ReaderRow reader;
    reader.number = 3;
    reader.name = "Сидоров Пётр Ильич";
    reader.tabNumber = "Т-303";
    addReaders({reader});
    fmain::main->show();

    lendAtTheDesk(3, 7);
    ASSERT_EQ(scalar("select NUMBERG from DBOOK where NUMBERB=7").toInt(), 1);

    fmain::main->N12->trigger();
    searchNumber(BOOK, 7);
    auto* issued = child<QAbstractButton>(BOOK, "SpeedButton4");
    EXPECT_TRUE(issued->isEnabled());
    issued->click();
    EXPECT_TRUE(child(BOOK, "GroupBox2")->isVisibleTo(BOOK));
    EXPECT_EQ(child<QLabel>(BOOK, "StaticText3")->text(), "Сидоров Пётр Ильич");
    EXPECT_EQ(child<QLabel>(BOOK, "StaticText5")->text(), "Т-303");
    BOOK->close();

    fmain::main->N9->trigger();
    searchNumber(peopl, 3);
    child<SpeedButton>(peopl, "SpeedButton1")->click();
    child<DBNavigator>(peopl, "DBN")->clickButton(NavButton::Delete);
    EXPECT_EQ(script->messages, QStringList{"Выданы книги, не могу удалить"});
    EXPECT_EQ(scalar("select count(*) from DPEOPL").toInt(), 1);
    peopl->close();

    returnAtTheDesk(3);

    fmain::main->N9->trigger();
    searchNumber(peopl, 3);
    child<DBNavigator>(peopl, "DBN")->clickButton(NavButton::Delete);
    EXPECT_EQ(scalar("select count(*) from DPEOPL").toInt(), 0);
    EXPECT_EQ(script->errors, QStringList{});
    peopl->close();
}

// A loan made at the desk is listed by the loan search and counted by its
// chart, on its issue day and, once the book is back, on its return day. The
// desk's statements go through QLB too, so the search result is gone after it.
TEST_F(AppTest, LoanMadeAtTheDeskIsFoundByTheLoanSearchAndCountedByTheChart) {
    BookRow book;
    book.number = 7;
    book.title = "Тихий Дон";
    addBooks({book});
    ReaderRow reader;
    reader.number = 3;
    reader.name = "Сидоров Пётр Ильич";
    addReaders({reader});
    fmain::main->show();
    lendAtTheDesk(3, 7);

    const auto dayPoints = [] {
        QList<std::pair<QDate, int>> points;
        for (const QPointF& point : GIV->Series1->points())
            points.append(
                {QDateTime::fromMSecsSinceEpoch(qint64(point.x())).date(), int(point.y())});
        return points;
    };
    const QList<std::pair<QDate, int>> todayOnce{{today(), 1}};
    fmain::main->N8->trigger();
    GIV->BTabControl1->clickTab(1);
    GIV->BSpinEdit3->setText("7");
    GIV->BSpinEdit4->setText("7");
    GIV->BBitBtn3->click();
    ASSERT_EQ(DataM->QLB->recordCount(), 1);
    EXPECT_EQ(DataM->QLB->fieldByName("NUMBERP").asInteger(), 3);
    EXPECT_EQ(DataM->QLB->fieldByName("DATAG").asDate(), today());
    GIV->Dat1->setDate(today().addDays(-1));
    GIV->BitBtn2->click();
    EXPECT_EQ(dayPoints(), todayOnce);
    GIV->close();

    returnAtTheDesk(3);

    fmain::main->N8->trigger();
    EXPECT_EQ(GIV->DBGrid1->model()->rowCount(), 0);
    EXPECT_TRUE(dayPoints().isEmpty());
    GIV->TabC->clickTab(1);
    GIV->Dat1->setDate(today().addDays(-1));
    GIV->BitBtn2->click();
    EXPECT_EQ(dayPoints(), todayOnce);
    EXPECT_TRUE(script->messages.isEmpty());
    EXPECT_TRUE(script->errors.isEmpty());
    GIV->close();
}
