/*
 * Drives the attribute controls of the book and reader windows: giving an attribute to the current
 * record, removing it, and searching by it. Tests fill the tables first, show a window, pick a row
 * in the shared dictionary TSPR, and click. Results are then checked on two sides: in the database
 * through assignments(), archived() and plain SQL, and on screen through the record's attribute
 * query, DataM->BQ for books and DataM->PQ for readers. These are not the window's own BQ and PQ,
 * which hold the found records. Kind 1 marks book attributes and kind 2 reader attributes, and
 * neither window may mix them.
 */
#include "AttributeFixture.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"

namespace {

using BookAttributes = CatalogueTest<TBOOK>;
using ReaderAttributes = CatalogueTest<Tpeopl>;

// Even numbers get a title starting with "Сказки" and odd ones "Повесть", so a text search can
// split the shelf: of ten books, "сказки" finds 2, 4, 6, 8 and 10.
void addShelf(int count) {
    QList<BookRow> rows;
    for (int number = 1; number <= count; ++number) {
        BookRow row;
        row.number = number;
        row.title = number % 2 == 0 ? "Сказки " + QString::number(number)
                                    : "Повесть " + QString::number(number);
        row.code = "К" + QString::number(number);
        rows << row;
    }
    addBooks(rows);
}

// Replaces the field's text as typing does.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    // insert() replaces the selection, so without selecting everything first the old text would
    // remain next to the new one.
    field->selectAll();
    field->insert(text);
}

// Both windows' attribute controls, with each window's texts.
template <typename Window>
void expectAttributeControls(Window& window, const QString& heading, const QString& searchHint,
                             const QString& giveHint, const QString& removeHint,
                             DataSource* attributes) {
    EXPECT_EQ(window.StaticText2->text(), heading);
    // Both windows search from the same dictionary source, while the grid of the record's own
    // attributes differs by window, which is why the caller passes its source in.
    EXPECT_EQ(window.CLB->dataSource(), DataM->DTSPR);
    // A failed ASSERT returns from this helper before column(0) is read, but the calling test goes
    // on.
    ASSERT_EQ(window.CLB->columnCountDefined(), 1);
    EXPECT_EQ(window.CLB->column(0).field, "TEXT");
    EXPECT_EQ(window.CLB->column(0).title, "Название признака");
    EXPECT_EQ(window.CLB->columnWidth(0), 174);
    EXPECT_TRUE(window.CLB->isReadOnly());
    EXPECT_EQ(window.BitBtn2->text(), "Поиск");
    EXPECT_EQ(window.BitBtn2->toolTip(), searchHint);
    EXPECT_EQ(window.SpeedButton2->text(), "Признаки");
    EXPECT_EQ(window.SpeedButton2->toolTip(), "Панель признаков");
    EXPECT_TRUE(window.SpeedButton2->isCheckable());
    EXPECT_EQ(window.GB2->title(), " Признаки: ");
    EXPECT_EQ(window.BitBtn8->text(), "Присвоить");
    EXPECT_EQ(window.BitBtn8->toolTip(), giveHint);
    EXPECT_EQ(window.BitBtn10->text(), "Удалить");
    EXPECT_EQ(window.BitBtn10->toolTip(), removeHint);
    EXPECT_EQ(window.DBGrid1->dataSource(), attributes);
    EXPECT_EQ(window.DBGrid1->column(0).title, "Название признака");
    EXPECT_EQ(window.DBGrid1->columnWidth(0), 211);
    EXPECT_TRUE(window.DBGrid1->isHidden());
}

TEST_F(BookAttributes, ControlsCarryTheBookWindowsTexts) {
    show(1);
    expectAttributeControls(*window, "  Поиск книг по заданным признакам:", "Выполнить поиск",
                            "Присвоить признаки книге", "Удалить признак у книги", DataM->DBQ);
}

TEST_F(ReaderAttributes, ControlsCarryTheReaderWindowsTexts) {
    show(1);
    expectAttributeControls(
        *window, "  Поиск читателей по заданным признакам:", "Выполнить поиск по признакам",
        "Присвоить признак читателю", "Удалить признак", DataM->DPQ);
}

TEST_F(BookAttributes, RecordsAttributeGridIsShownExactlyWhileItsButtonIsDown) {
    show(1);
    window->SpeedButton2->click();
    EXPECT_FALSE(window->DBGrid1->isHidden());
    window->SpeedButton2->click();
    EXPECT_TRUE(window->DBGrid1->isHidden());
}

TEST_F(BookAttributes, DictionaryGridListsTheBookAttributesOnly) {
    // One attribute of each kind is defined, so a dictionary that ignored the kind would list two
    // names instead of one.
    defineAttribute("Классика", 1);
    defineAttribute("Дежурный", 2);
    show(0);
    EXPECT_EQ(texts(*DataM->TSPR), QStringList{"Классика"});
}

// Given twice, an attribute is stored twice and listed once; one removal takes both.
TEST_F(BookAttributes, GiveTwiceShownOnceRemoveRemovesBoth) {
    addShelf(3);
    const int classic = defineAttribute("Классика", 1);
    defineAttribute("Фантастика", 1);
    show(1);
    // The tests here that click BitBtn8 or BitBtn10 press F4 first; those that only search or
    // browse do not.
    press(Qt::Key_F4);
    searchNumbers(0, "2", "2");
    chooseAttribute(classic);
    window->BitBtn8->click();
    EXPECT_EQ(texts(*DataM->BQ), QStringList{"Классика"});
    window->BitBtn8->click();
    // The two sides differ on purpose: assignments() counts the stored rows, two after two clicks,
    // while the query behind the grid shows the name once.
    EXPECT_EQ(assignments(classic, 2), 2);
    EXPECT_EQ(texts(*DataM->BQ), QStringList{"Классика"});

    window->BitBtn10->click();
    EXPECT_EQ(assignments(classic, 2), 0);
    EXPECT_TRUE(texts(*DataM->BQ).isEmpty());
    // Removing the last attribute must leave the query open and empty, not closed, since a closed
    // query is the state before a search.
    EXPECT_TRUE(DataM->BQ->active());
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_F(ReaderAttributes, GiveTwiceShownOnceRemoveRemovesBoth) {
    addStaff(3);
    const int duty = defineAttribute("Дежурный", 2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "3");
    // Record numbers count from zero, so 1 is the second of the readers 1 to 3. Standing on reader
    // 2 exposes a refresh that falls back to the first row, because DBText1 would then show 1.
    window->PQ->setRecNo(1);
    chooseAttribute(duty);
    window->BitBtn8->click();
    window->BitBtn8->click();
    EXPECT_EQ(assignments(duty, 2), 2);
    EXPECT_EQ(window->DBText1->text(), "2");
    EXPECT_EQ(texts(*DataM->PQ), QStringList{"Дежурный"});

    window->BitBtn10->click();
    EXPECT_EQ(assignments(duty, 2), 0);
    EXPECT_TRUE(texts(*DataM->PQ).isEmpty());
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

// The window stays on the reader who got or lost the attribute, also when
// the search that found the list no longer finds that reader: a new reader
// outside the searched numbers, a reader renamed away from the searched name.
TEST_F(ReaderAttributes, GiveAndRemoveStayOnTheReaderTheSearchNoLongerFinds) {
    addStaff(5);
    execute("update DPEOPL set NAMEP='Иванов Петр' where NUMBERP=3");
    const int donor = defineAttribute("Донор", 2);
    show(1);
    press(Qt::Key_F4);

    searchNumbers(0, "1", "5");
    window->DBN->clickButton(NavButton::Insert);
    typeInto(window->DBEdit1, "Новый Читатель");
    chooseAttribute(donor);
    window->BitBtn8->click();
    // Nothing in the test posts the new reader: the click on BitBtn8 has to store it before the
    // attribute can refer to it. With five readers present it gets number 6, which lies outside
    // the searched range 1 to 5.
    EXPECT_EQ(window->DBText1->text(), "6");
    EXPECT_EQ(window->DBEdit1->text(), "Новый Читатель");
    EXPECT_EQ(scalar("select NAMEP from DPEOPL where NUMBERP=6").toString(), "Новый Читатель");
    EXPECT_EQ(texts(*DataM->PQ), QStringList{"Донор"});
    window->BitBtn8->click();
    EXPECT_EQ(assignments(donor, 6), 2);
    // Reader 1 heads the searched list, so an assignment here would mean that the window had
    // jumped back before the second click.
    EXPECT_EQ(assignments(donor, 1), 0);
    window->BitBtn10->click();
    EXPECT_EQ(assignments(donor, 6), 0);
    EXPECT_EQ(window->DBText1->text(), "6");
    EXPECT_TRUE(texts(*DataM->PQ).isEmpty());

    searchText(2, "Иванов");
    // Only reader 3 was renamed to match this search, and the steps below rely on standing there,
    // so a mismatch ends the test.
    ASSERT_EQ(window->DBText1->text(), "3");
    typeInto(window->DBEdit1, "Петров Иван");
    window->BitBtn8->click();
    // The click also stores the pending new name. "Петров Иван" no longer contains "Иванов", so
    // simply repeating the search would give 0 records; the expected 1 is the reader being kept.
    EXPECT_EQ(window->PQ->recordCount(), 1);
    EXPECT_EQ(window->DBText1->text(), "3");
    EXPECT_EQ(window->DBEdit1->text(), "Петров Иван");
    EXPECT_EQ(assignments(donor, 3), 1);
    EXPECT_EQ(texts(*DataM->PQ), QStringList{"Донор"});
    window->BitBtn10->click();
    EXPECT_EQ(window->DBText1->text(), "3");
    EXPECT_EQ(assignments(donor, 3), 0);
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

// A new book is stored before it gets an attribute, so the attribute goes to
// the number the book is stored under, and the window stays on it.
TEST_F(BookAttributes, GiveToANewBookStoresTheBookAndStaysOnIt) {
    addShelf(3);
    const int classic = defineAttribute("Классика", 1);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "3");
    window->BQ->setRecNo(1);
    window->DBN->clickButton(NavButton::Insert);
    typeInto(window->DBEdit2, "Новая книга");
    // Another program stores book 4 meanwhile: the new book becomes 5.
    execute("insert into DBOOK (NUMBERB, NAMEB, NUMBERG) values (4, 'Чужая', 0)");
    chooseAttribute(classic);
    window->BitBtn8->click();
    EXPECT_EQ(window->DBText1->text(), "5");
    EXPECT_EQ(window->DBEdit2->text(), "Новая книга");
    EXPECT_EQ(scalar("select NAMEB from DBOOK where NUMBERB=5").toString(), "Новая книга");
    // The number has to be settled when the book is stored. With books 1 to 3 on the shelf, a
    // number fixed when Insert was clicked would be 4, and the attribute would go to the other
    // program's book.
    EXPECT_EQ(assignments(classic, 5), 1);
    EXPECT_EQ(assignments(classic, 4), 0);
    EXPECT_EQ(texts(*DataM->BQ), QStringList{"Классика"});
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_F(BookAttributes, AttributesFollowTheCurrentBook) {
    addShelf(3);
    const int classic = defineAttribute("Классика", 1);
    const int tales = defineAttribute("Сказки", 1);
    // Book 1 gets one attribute, book 2 two and book 3 none, so each step through the list must
    // change the count: 1, then 2, then 0.
    giveAttribute(classic, 1);
    giveAttribute(tales, 2);
    giveAttribute(classic, 2);
    show(0);
    searchNumbers(0, "1", "3");
    EXPECT_EQ(texts(*DataM->BQ), QStringList{"Классика"});
    window->BQ->next();
    EXPECT_EQ(texts(*DataM->BQ).size(), 2);
    window->BQ->next();
    EXPECT_TRUE(texts(*DataM->BQ).isEmpty());
    // Closing the window must also close the attribute query, which lives in the shared DataM and
    // not in the window.
    window->close();
    EXPECT_FALSE(DataM->BQ->active());
}

// Before a successful search the attribute query is inactive: nothing happens.
TEST_F(BookAttributes, GiveAndRemoveBeforeASearchDoNothing) {
    addShelf(1);
    const int classic = defineAttribute("Классика", 1);
    giveAttribute(classic, 1);
    show(1);
    press(Qt::Key_F4);
    chooseAttribute(classic);
    window->BitBtn8->click();
    window->BitBtn10->click();
    // The one row is the assignment made during setup: a count of 2 would mean that the give
    // worked, 0 that the removal did.
    EXPECT_EQ(scalar("select count(*) from DPRZ").toInt(), 1);
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_TRUE(script->messages.isEmpty());
}

// With no attribute of the window's kind there is nothing to give: no row
// with the code 0 is stored.
TEST_F(BookAttributes, GiveWithNoAttributeOfTheKindIsRefused) {
    addShelf(2);
    // The only attribute is of the reader kind, so the book window's dictionary has no row to take
    // a code from.
    defineAttribute("Дежурный", 2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    window->BitBtn8->click();
    EXPECT_EQ(scalar("select count(*) from DPRZ").toInt(), 0);
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_TRUE(script->messages.isEmpty());
}

TEST_F(ReaderAttributes, GiveWithNoAttributeOfTheKindIsRefused) {
    addStaff(2);
    // The same check with the kinds swapped: a book attribute must not count as something to give
    // to a reader.
    defineAttribute("Классика", 1);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    window->BitBtn8->click();
    EXPECT_EQ(scalar("select count(*) from DPRZ").toInt(), 0);
}

TEST_F(BookAttributes, DeletedAttributeVanishesFromListsAndSearchesAndPassesToNoOne) {
    addShelf(3);
    defineAttribute("Классика", 1);
    const int gone = defineAttribute("Фантастика", 1);
    giveAttribute(gone, 1);
    // Just the dictionary row is deleted by this statement, after book 1 has received the
    // attribute. The checks below look at what the window shows, not at what remains in the
    // assignment table.
    execute("delete from DKPRZB where KOD=" + QString::number(gone));
    show(1);
    EXPECT_EQ(texts(*DataM->TSPR), QStringList{"Классика"});
    searchNumbers(0, "1", "1");
    EXPECT_TRUE(texts(*DataM->BQ).isEmpty());

    // The next attribute defined takes a new code and none of the old assignments.
    AttrKind = 1;
    // AttrKind is a global that is 1, the book kind, while the row is appended and posted. It is
    // set back to 0 afterwards so that the value does not carry over into later steps.
    DataM->TSPR->append();
    DataM->TSPR->fieldByName("TEXT").setAsString("Поэзия");
    DataM->TSPR->post();
    AttrKind = 0;
    const int fresh = scalar("select KOD from DKPRZB where TEXT='Поэзия'").toInt();
    // If the deleted code were handed out again, an assignment left from book 1 would attach
    // itself to the new attribute.
    EXPECT_NE(fresh, gone);
    window->BQ->first();
    EXPECT_TRUE(texts(*DataM->BQ).isEmpty());
    chooseAttribute(fresh);
    // The search by the new attribute checks the same from the other side: no book may be found.
    window->BitBtn2->click();
    EXPECT_EQ(status(), expectedStatus(0));
}

TEST_F(BookAttributes, SearchFindsTheBooksWithTheAttributeAndRewritesTheArchive) {
    addShelf(6);
    const int tales = defineAttribute("Сказки", 1);
    for (int number : {2, 4, 5})
        giveAttribute(tales, number);
    // Book 4 now holds the attribute twice but must be found once, so the status says 3 and not 4.
    giveAttribute(tales, 4);
    show(0);
    chooseAttribute(tales);
    window->BitBtn2->click();
    EXPECT_EQ(found("NUMBERB"), (QList<int>{2, 4, 5}));
    EXPECT_EQ(status(), expectedStatus(3));
    EXPECT_EQ(archived(1), (QList<int>{2, 4, 5}));
    EXPECT_TRUE(window->CheckBox1->isEnabled());
    EXPECT_TRUE(DataM->BQ->active());
    EXPECT_EQ(QApplication::focusWidget(), window->grid);
    // The list is left after its last record, not moved back to the first.
    EXPECT_TRUE(window->BQ->eof());
    // Counted from zero, the last of three records is number 2.
    EXPECT_EQ(window->BQ->recNo(), 2);
}

// Ticked after a criteria search: only the earlier result's books with the
// attribute, and the archive becomes that smaller set. A search that then
// finds nothing keeps it.
TEST_F(BookAttributes, TickedSearchNarrowsTheEarlierResult) {
    addShelf(10);
    const int tales = defineAttribute("Сказки", 1);
    const int none = defineAttribute("Никому", 1);
    // The attribute is on 1, 2, 3, 8 and 9, and the text search finds the even books, so only 2
    // and 8 are in both sets. Each set also has numbers that the other lacks, so ignoring either
    // condition gives a different result.
    for (int number : {1, 2, 3, 8, 9})
        giveAttribute(tales, number);
    show(0);
    searchText(2, "сказки"); // the even books
    EXPECT_EQ(archived(1), (QList<int>{2, 4, 6, 8, 10}));
    window->CheckBox1->setChecked(true);
    chooseAttribute(tales);
    window->BitBtn2->click();
    EXPECT_EQ(found("NUMBERB"), (QList<int>{2, 8}));
    EXPECT_EQ(archived(1), (QList<int>{2, 8}));

    chooseAttribute(none);
    window->BitBtn2->click();
    EXPECT_EQ(status(), expectedStatus(0));
    EXPECT_TRUE(found("NUMBERB").isEmpty());
    EXPECT_EQ(archived(1), (QList<int>{2, 8}));
}

TEST_F(ReaderAttributes, TickedSearchNarrowsTheEarlierResult) {
    addStaff(6);
    const int duty = defineAttribute("Дежурный", 2);
    // Of these readers only 4 and 5 lie in the searched range 3 to 5; reader 3 is in the range but
    // lacks the attribute.
    for (int number : {1, 4, 5, 6})
        giveAttribute(duty, number);
    // A book with a reader's number and an attribute of its own stays out.
    const int classic = defineAttribute("Классика", 1);
    // Number 3 falls inside the searched range, so confusing the two kinds would add a third hit.
    giveAttribute(classic, 3);
    show(0);
    searchNumbers(0, "3", "5");
    window->CheckBox1->setChecked(true);
    chooseAttribute(duty);
    window->BitBtn2->click();
    EXPECT_EQ(found("NUMBERP"), (QList<int>{4, 5}));
    EXPECT_EQ(archived(2), (QList<int>{4, 5}));
    EXPECT_EQ(status(), expectedStatus(2));
    EXPECT_EQ(QApplication::focusWidget(), window->grid);

    // Without the tick the earlier result no longer limits the search: readers 1 and 6 come back,
    // and the archive is rewritten with all four.
    window->CheckBox1->setChecked(false);
    window->BitBtn2->click();
    EXPECT_EQ(found("NUMBERP"), (QList<int>{1, 4, 5, 6}));
    EXPECT_EQ(archived(2), (QList<int>{1, 4, 5, 6}));
}

TEST_F(BookAttributes, SearchWithNoAttributeDefinedFindsNothing) {
    addShelf(2);
    show(0);
    window->BitBtn2->click();
    EXPECT_EQ(status(), expectedStatus(0));
    // The box stays disabled because no search has yet produced a result that could be narrowed.
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

} // namespace
