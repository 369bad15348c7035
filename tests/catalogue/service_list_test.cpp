/*
 * Tests the list box in which the user collects books or readers. Both kinds share the table
 * DLIST, told apart by its TYP column, and each window may show, add to, remove from or clear only
 * its own kind. The table keeps repeats while the grid shows a number once, so the tests compare
 * stored(), which reads the table directly, with shown(), which reads the grid. Most of them fill
 * the tables, show a window, search to get a current record and then click the list buttons.
 * DataM->QLIST feeds the grid, and whether it is open is part of what is checked.
 */
#include "AttributeFixture.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"
#include <QHeaderView>

namespace {

using BookList = CatalogueTest<TBOOK>;
using ReaderList = CatalogueTest<Tpeopl>;

// Code and title follow from the number so that expected rows can be written out by hand: book 2
// of addShelf() ends up in the list as {1, 2, "К2", "Книга 2"}.
BookRow book(int number, const QString& title, int loan = 0) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.code = "К" + QString::number(number);
    row.loan = loan;
    return row;
}

void addShelf(int count) {
    QList<BookRow> rows;
    for (int number = 1; number <= count; ++number)
        rows << book(number, "Книга " + QString::number(number));
    addBooks(rows);
}

// One row of DLIST. The defaulted comparison covers all four fields, so comparing lists or calling
// contains() also catches a wrong code or name, not only a wrong number.
struct ListRow {
    int kind;
    int number;
    QString code;
    QString name;
    bool operator==(const ListRow&) const = default;
};

// The rows of DLIST, repeats included, ordered.
QList<ListRow> stored() {
    QList<ListRow> rows;
    // A separate query is used rather than the window's QLIST, which hides repeats and the other
    // kind. Sorting by TYP first puts books before readers in the expected lists.
    Query query;
    query.setSql("select TYP, NUMBER, KOD, NAME from DLIST order by TYP, NUMBER");
    query.open();
    for (; !query.eof(); query.next())
        rows << ListRow{query.field(0).asInteger(), query.field(1).asInteger(),
                        query.field(2).asString(), query.field(3).asString()};
    return rows;
}

void addToList(int kind, int number, const QString& code, const QString& name) {
    execute(QString("insert into DLIST values(%1, %2, '%3', '%4')")
                .arg(kind)
                .arg(number)
                .arg(code, name));
}

// The numbers the list grid shows, in its order.
QList<int> shown(DBGrid* grid) {
    QList<int> numbers;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        numbers << grid->model()->index(row, 0).data().toInt();
    // Sorting makes the result independent of the grid's row order, so expectations are written in
    // ascending order.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print rows when a comparison
// fails, so it has to stay in the same namespace as ListRow.
void PrintTo(const ListRow& row, std::ostream* out) {
    *out << row.kind << "," << row.number << "," << row.code.toStdString() << ","
         << row.name.toStdString();
}

TEST_F(BookList, BoxHoldsItsButtonsAndGrid) {
    show(0);
    EXPECT_TRUE(window->GroupBox1->isHidden());
    EXPECT_EQ(window->GroupBox1->title(), " Список ");
    EXPECT_TRUE(window->GroupBox1->font().bold());
    EXPECT_EQ(window->GroupBox1->width(), 304);
    EXPECT_EQ(window->SpeedButton3->text(), "Список");
    struct Button {
        QPushButton* button;
        const char* caption;
        const char* hint;
    };
    const Button buttons[] = {
        {window->BitBtn17, "Перенести", "Добавить все выбранные записи в список"},
        {window->BitBtn14, "Добавить", "Добавить выбранную запись в список"},
        {window->BitBtn13, "Удалить", "Удалить запись из списка"},
        {window->BitBtn15, "Очистить", "Очистить список"},
    };
    // Starting below zero lets the first button stand at x 0. Each later one must lie further
    // right than the one before, so the order of the array is the order on screen.
    int left = -1;
    for (const Button& button : buttons) {
        EXPECT_EQ(button.button->text(), QString::fromUtf8(button.caption));
        EXPECT_EQ(button.button->toolTip(), QString::fromUtf8(button.hint));
        EXPECT_EQ(button.button->size(), QSize(72, 22));
        EXPECT_GT(button.button->x(), left);
        left = button.button->x();
    }
    DBGrid& grid = *window->DBGrid2;
    EXPECT_EQ(grid.dataSource(), DataM->DSLIST);
    EXPECT_TRUE(grid.isReadOnly());
    // The loop below indexes three columns, so a different count has to end the test here.
    ASSERT_EQ(grid.columnCountDefined(), 3);
    const QStringList titles = {"Номер", "Код", "  Текст"};
    const QStringList fields = {"Number", "Kod", "Name"};
    const QList<int> widths = {50, 50, 164};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(grid.column(column).title, titles[column]);
        EXPECT_EQ(grid.column(column).field, fields[column]);
        EXPECT_EQ(grid.columnWidth(column), widths[column]);
    }
    EXPECT_EQ(grid.column(0).titleAlignment, Qt::AlignCenter);
    EXPECT_TRUE(grid.horizontalHeader()->font().bold());
}

// Only the box's caption and the grid's titles are bold; the buttons and
// the grid's cells keep the window's own font, shown or not.
template <typename Window> void expectPlainButtonsAndCells(Window& window) {
    // Qt passes a parent's font down to its children, so the bold set on the group box would reach
    // the buttons and cells unless they have a font of their own. The header is the one child
    // expected to be bold.
    for (bool shownBox : {false, true}) {
        window.GroupBox1->setVisible(shownBox);
        EXPECT_TRUE(window.GroupBox1->font().bold());
        for (QPushButton* button :
             {window.BitBtn17, window.BitBtn14, window.BitBtn13, window.BitBtn15}) {
            EXPECT_FALSE(button->font().bold()) << button->objectName().toStdString();
            EXPECT_EQ(button->font().pixelSize(), window.font().pixelSize());
        }
        EXPECT_FALSE(window.DBGrid2->font().bold());
        EXPECT_FALSE(window.DBGrid2->viewport()->font().bold());
        EXPECT_TRUE(window.DBGrid2->horizontalHeader()->font().bold());
    }
}

TEST_F(BookList, OnlyTheCaptionAndTheGridTitlesOfTheBoxAreBold) {
    expectPlainButtonsAndCells(show(0));
}

TEST_F(ReaderList, OnlyTheCaptionAndTheGridTitlesOfTheBoxAreBold) {
    expectPlainButtonsAndCells(show(1));
}

TEST_F(BookList, ListButtonOpensAndClosesTheBoxWithTheBooksOfTheList) {
    // Book 4 is stored twice and must appear once; reader 7 belongs to the other kind and must not
    // appear at all.
    addToList(1, 4, "К4", "Книга 4");
    addToList(1, 4, "К4", "Книга 4");
    addToList(2, 7, "Т7", "Читатель 7");
    show(0);
    window->SpeedButton3->click();
    EXPECT_FALSE(window->GroupBox1->isHidden());
    EXPECT_TRUE(DataM->QLIST->active());
    EXPECT_EQ(shown(window->DBGrid2), QList<int>{4});
    EXPECT_EQ(window->DBGrid2->model()->index(0, 2).data().toString(), "Книга 4");
    window->SpeedButton3->click();
    EXPECT_TRUE(window->GroupBox1->isHidden());
    EXPECT_FALSE(DataM->QLIST->active());
}

TEST_F(BookList, BoxStaysOpenAcrossClosingTheWindow) {
    show(0);
    window->SpeedButton3->click();
    reopen(0);
    EXPECT_FALSE(window->GroupBox1->isHidden());
    EXPECT_TRUE(DataM->QLIST->active());
}

// The holder box and the list box share one place; one hides the other.
TEST_F(BookList, HolderBoxAndListBoxAreNeverShownTogether) {
    addBooks({book(1, "Книга 1", 1)});
    ReaderRow holder;
    holder.number = 3;
    holder.name = "Иванов";
    addReaders({holder});
    addLoans({loan(1, 1, 3, QDate(2024, 5, 1))});
    show(0);
    searchNumbers(0, "1", "1");
    window->SpeedButton4->click();
    // If the holder box did not open, finding it hidden after the next click would prove nothing,
    // so the test stops here.
    ASSERT_FALSE(window->GroupBox2->isHidden());
    window->SpeedButton3->click();
    EXPECT_TRUE(window->GroupBox2->isHidden());
    EXPECT_FALSE(window->GroupBox1->isHidden());
    window->SpeedButton4->click();
    EXPECT_TRUE(window->GroupBox1->isHidden());
    EXPECT_FALSE(window->GroupBox2->isHidden());
}

TEST_F(BookList, AddBeforeASearchOrOnAnEmptyResultDoesNothing) {
    addShelf(2);
    show(0);
    window->BitBtn14->click();
    // The shelf ends at book 2, so this search succeeds in running but leaves no current record to
    // add.
    searchNumbers(0, "5", "6");
    window->BitBtn14->click();
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_F(BookList, SameBookAddedTwiceIsShownOnceAndRemovedAtOnce) {
    addShelf(3);
    // The reader has the same number as the book, so a removal that matched the number without the
    // kind would delete this row too.
    addToList(2, 2, "Т2", "Читатель 2");
    show(0);
    searchNumbers(0, "2", "3");
    window->BitBtn14->click();
    window->BitBtn14->click();
    EXPECT_EQ(stored(),
              (QList<ListRow>{
                  {1, 2, "К2", "Книга 2"}, {1, 2, "К2", "Книга 2"}, {2, 2, "Т2", "Читатель 2"}}));
    EXPECT_TRUE(DataM->QLIST->active());
    EXPECT_EQ(shown(window->DBGrid2), QList<int>{2});

    // One click removes both stored copies of book 2, in line with the grid, which showed them as
    // a single row.
    window->BitBtn13->click();
    EXPECT_EQ(stored(), (QList<ListRow>{{2, 2, "Т2", "Читатель 2"}}));
    EXPECT_TRUE(shown(window->DBGrid2).isEmpty());
}

// Two books in the list, then a search finding five including those two.
TEST_F(BookList, TransferAddsEveryFoundBookAndTheListShowsEachOnce) {
    addShelf(8);
    show(0);
    for (int number : {2, 4}) {
        searchNumbers(0, QString::number(number), QString::number(number));
        window->BitBtn14->click();
    }
    searchNumbers(0, "1", "5");
    window->BitBtn17->click();
    EXPECT_EQ(shown(window->DBGrid2), (QList<int>{1, 2, 3, 4, 5}));
    // Two books added singly and five transferred make 7 stored rows, although the grid shows 5
    // numbers: the transfer does not skip what is already in the list.
    EXPECT_EQ(stored().size(), 7);
    EXPECT_TRUE(stored().contains(ListRow{1, 3, "К3", "Книга 3"}));
    EXPECT_TRUE(window->BQ->eof());
    EXPECT_FALSE(DataM->QLIST->prepared());
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_F(BookList, TransferOfAnEmptyResultAddsNothingAndShowsTheList) {
    addShelf(2);
    addToList(1, 1, "К1", "Книга 1");
    show(0);
    window->BitBtn17->click(); // no search yet: nothing at all
    EXPECT_FALSE(DataM->QLIST->active());
    searchNumbers(0, "7", "9");
    // Unlike the click before any search, this one opens the list even though nothing was found,
    // so the book stored earlier becomes visible.
    window->BitBtn17->click();
    EXPECT_EQ(stored().size(), 1);
    EXPECT_TRUE(DataM->QLIST->active());
    EXPECT_EQ(shown(window->DBGrid2), QList<int>{1});
}

TEST_F(BookList, ClearLeavesTheReadersAndEmptiesTheGridAtOnce) {
    addToList(1, 1, "К1", "Книга 1");
    addToList(1, 2, "К2", "Книга 2");
    addToList(2, 1, "Т1", "Читатель 1");
    show(0);
    window->SpeedButton3->click();
    window->BitBtn15->click();
    EXPECT_EQ(stored(), (QList<ListRow>{{2, 1, "Т1", "Читатель 1"}}));
    // Clearing also closes the query, which is what the next step relies on.
    EXPECT_FALSE(DataM->QLIST->active());
    EXPECT_EQ(window->DBGrid2->model()->rowCount(), 0);

    // With the list closed, "Удалить" does nothing.
    window->BitBtn13->click();
    EXPECT_EQ(stored().size(), 1);
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_F(BookList, ListKeepsTheTitleTheBookHadWhenAdded) {
    addShelf(1);
    show(1);
    searchNumbers(0, "1", "1");
    window->BitBtn14->click();
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
    // The title changes after the book was added. The list holds its own copy of the name, so both
    // the table and the grid must still give the old one.
    execute("update dbook set nameb='Новое название' where numberb=1");
    window->SpeedButton3->click();
    EXPECT_EQ(stored(), (QList<ListRow>{{1, 1, "К1", "Книга 1"}}));
    EXPECT_EQ(window->DBGrid2->model()->index(0, 2).data().toString(), "Книга 1");
}

TEST_F(ReaderList, AddAndTransferCopyTheTabNumberAndName) {
    addStaff(3);
    addToList(1, 2, "К2", "Книга 2");
    show(0);
    searchNumbers(0, "2", "2");
    window->BitBtn14->click();
    EXPECT_EQ(shown(window->DBGrid2), QList<int>{2});
    searchNumbers(0, "1", "3");
    window->BitBtn17->click();
    EXPECT_EQ(shown(window->DBGrid2), (QList<int>{1, 2, 3}));
    // Reader 2 appears twice, once from the single add and once from the transfer of 1 to 3. The
    // book with number 2 shares the table but is left alone, here and by the clearing below.
    EXPECT_EQ(stored(), (QList<ListRow>{{1, 2, "К2", "Книга 2"},
                                        {2, 1, "Т1", "Читатель 1"},
                                        {2, 2, "Т2", "Читатель 2"},
                                        {2, 2, "Т2", "Читатель 2"},
                                        {2, 3, "Т3", "Читатель 3"}}));
    window->BitBtn15->click();
    EXPECT_EQ(stored(), (QList<ListRow>{{1, 2, "К2", "Книга 2"}}));
}

} // namespace
