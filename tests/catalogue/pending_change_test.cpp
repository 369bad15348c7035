/*
 * Types a change into a book or reader record, leaves the list or edit mode, and compares what the
 * database holds with what the window still shows. BookLeaving runs three tests over seven ways
 * out: openOnSecondBook() sets the scene, the test types, and way().leave() goes. Storing fails in
 * two manners here, through an SQLite trigger or through a date not typed to its end. The typing
 * helpers send to the widget with the focus, so the focus has to be set first.
 */
#include "CatalogueFixture.h"
#include "NumberedRows.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"
#include "support/TestBackend.h"
#include <functional>

// A change typed in edit mode and not saved yet is stored whenever the list
// is closed or edit mode is switched off, as moving to another record stores
// it; when storing fails, the window stays as it was.

namespace {

using BookEditing = CatalogueTest<TBOOK>;
using ReaderEditing = CatalogueTest<Tpeopl>;

QString storedTitle(int number) {
    return scalar("select nameb from dbook where numberb=" + QString::number(number)).toString();
}

int bookCount() {
    return scalar("select count(*) from dbook").toInt();
}

// The engine refuses every change of a book from now on.
void refuseBookChanges() {
    // raise(abort) undoes the statement and hands the message back as an error. The triggers must
    // come after the books are added, as they would refuse those inserts too; being temporary,
    // they end with the connection.
    execute("create temp trigger refuse_update before update on dbook "
            "begin select raise(abort, 'Изменение запрещено'); end");
    execute("create temp trigger refuse_insert before insert on dbook "
            "begin select raise(abort, 'Изменение запрещено'); end");
}

// Types where the focus is, character by character as the keyboard sends them.
void type(const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
}

// Types at the end of a record field.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Moves the cursor without selecting, so the text is appended to the value and does not
    // replace it: Книга 2 becomes Книга 2X.
    field->end(false);
    type(text);
}

// Each way the list or edit mode is left, with its name for the messages.
class BookLeaving;
struct Leaving {
    const char* name;
    std::function<void(BookLeaving&)> leave;
};

class BookLeaving : public BookEditing, public testing::WithParamInterface<int> {
protected:
    // Being a member gives the lambdas the class's own access to the fixture. The test parameter
    // is an index into this list.
    static QList<Leaving> ways() {
        return {
            {"search button", [](BookLeaving& t) { t.window->BBitBtn3->click(); }},
            {"Enter on the search button",
             [](BookLeaving& t) { t.pressIn(t.window->BBitBtn3, Qt::Key_Return); }},
            {"F9", [](BookLeaving& t) { t.press(Qt::Key_F9); }},
            {"close button", [](BookLeaving& t) { t.window->BitBtn1->click(); }},
            {"F4", [](BookLeaving& t) { t.press(Qt::Key_F4); }},
            {"edit switch", [](BookLeaving& t) { t.window->SpeedButton1->click(); }},
            {"attribute search", [](BookLeaving& t) { t.window->BitBtn2->click(); }},
        };
    }
    const Leaving& way() const {
        static const QList<Leaving> all = ways();
        return all[GetParam()];
    }
    void openOnSecondBook() {
        addNumberedBooks(3);
        show(1);
        press(Qt::Key_F4);
        searchNumbers(0, "1", "3");
        // From position 0 to 1, which is book 2.
        window->BQ->next();
    }
};

TEST_P(BookLeaving, StoresTheChangeTypedIntoTheRecord) {
    openOnSecondBook();
    typeInto(window->DBEdit2, "X");
    ASSERT_EQ(window->BQ->state(), DatasetState::Edit);
    way().leave(*this);
    EXPECT_EQ(storedTitle(2), "Книга 2X") << way().name;
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_P(BookLeaving, StoresANewRecordTyped) {
    openOnSecondBook();
    window->DBN->clickButton(NavButton::Insert);
    type("Новая");
    way().leave(*this);
    // The three books plus the new one, which gets the next number, 3 + 1 = 4.
    EXPECT_EQ(bookCount(), 4) << way().name;
    EXPECT_EQ(storedTitle(4), "Новая") << way().name;
}

TEST_P(BookLeaving, WhenStoringFailsTheWindowStaysOnTheRecord) {
    SKIP_ON_SERVER(); // the failure is made by an SQLite trigger
    openOnSecondBook();
    const QString statusBefore = status();
    typeInto(window->DBEdit2, "X");
    // Refusal starts once the text is typed, so it is the storing that fails and not the setup.
    refuseBookChanges();
    way().leave(*this);
    ASSERT_EQ(script->errors.size(), 1) << way().name;
    EXPECT_TRUE(script->errors[0].contains("Изменение запрещено"));
    EXPECT_TRUE(window->isVisible()) << way().name;
    EXPECT_TRUE(window->BQ->active());
    EXPECT_EQ(window->BQ->recNo(), 1);
    EXPECT_EQ(window->BQ->state(), DatasetState::Edit);
    EXPECT_EQ(window->DBEdit2->text(), "Книга 2X");
    EXPECT_EQ(status(), statusBefore);
    // Edit mode stays on with the record editable.
    EXPECT_TRUE(window->editMode());
    EXPECT_FALSE(window->DBEdit2->isReadOnly());
    EXPECT_FALSE(window->DBN->isHidden());
    EXPECT_EQ(storedTitle(2), "Книга 2");
}

// Range leaves out its upper end, so this gives 0 to 6, one for each entry of ways(); an eighth
// way would not run until the 7 is raised.
INSTANTIATE_TEST_SUITE_P(EveryWay, BookLeaving, testing::Range(0, 7));

TEST_F(BookEditing, EditModeOffLeavesTheRecordStoredAndReadOnly) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    typeInto(window->DBEdit2, "X");
    press(Qt::Key_F4);
    EXPECT_EQ(window->BQ->state(), DatasetState::Browse);
    EXPECT_TRUE(window->DBEdit2->isReadOnly());
    EXPECT_TRUE(window->DBN->isHidden());
    // The next move has nothing left to save.
    press(Qt::Key_Down);
    EXPECT_EQ(window->BQ->recNo(), 1);
    EXPECT_EQ(storedTitle(1), "Книга 1X");
}

TEST_F(BookEditing, NothingChangedLeavesTheTableAsItWas) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    // Enters the Edit state with nothing typed, so the search button meets an open edit that has
    // no change to store.
    window->DBN->clickButton(NavButton::Edit);
    window->BBitBtn3->click();
    press(Qt::Key_F9);
    EXPECT_EQ(bookCount(), 2);
    EXPECT_EQ(storedTitle(1), "Книга 1");
    EXPECT_TRUE(script->errors.isEmpty());
}

// A date half typed is refused as the field refuses it, never dropped.
TEST_F(BookEditing, AHalfTypedDateKeepsTheWindowOpenUntilItIsADate) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    window->DBEdit9->setFocus();
    window->DBEdit9->selectAll();
    type("11.02");
    ASSERT_EQ(window->BQ->state(), DatasetState::Edit);
    // F9, Down and the search are tried in turn, and each adds one error, 1 to 3, without losing
    // the typed text or leaving the record.
    press(Qt::Key_F9);
    EXPECT_EQ(script->errors.size(), 1);
    ASSERT_TRUE(window->isVisible());
    press(Qt::Key_Down);
    EXPECT_EQ(script->errors.size(), 2);
    EXPECT_EQ(window->BQ->recNo(), 0);
    window->BBitBtn3->click();
    EXPECT_EQ(script->errors.size(), 3);
    EXPECT_TRUE(window->BQ->active());
    EXPECT_EQ(window->DBEdit9->text(), "11.02");
    EXPECT_EQ(window->BQ->state(), DatasetState::Edit);

    // The cursor still stands after 11.02, so this completes 11.02.2024, read day first as 11
    // February.
    type(".2024");
    press(Qt::Key_F9);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(scalar("select dataw from dbook where numberb=1").toDate(), QDate(2024, 2, 11));
    EXPECT_EQ(script->errors.size(), 3);
}

TEST_F(BookEditing, AHalfTypedDateInTheTableViewKeepsTheWindowOpen) {
    addNumberedBooks(2);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");
    press(Qt::Key_F7);
    window->grid->setFocus();
    window->grid->setCurrentIndex(window->grid->model()->index(0, 7)); // Dataw
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    type("11.02");
    press(Qt::Key_F9);
    EXPECT_EQ(script->errors.size(), 1);
    ASSERT_TRUE(window->isVisible());
    // The editor has to outlive the refusal with its text, since the rest of the date is typed
    // into it.
    EXPECT_EQ(editor->text(), "11.02");
    type(".2024");
    press(Qt::Key_F9);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(scalar("select dataw from dbook where numberb=1").toDate(), QDate(2024, 2, 11));
    EXPECT_EQ(script->errors.size(), 1);
}

TEST_F(ReaderEditing, TypedChangeIsStoredBySearchAndByClose) {
    addNumberedReaders(1);
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "1");
    typeInto(window->DBEdit1, "a");
    window->BBitBtn3->click();
    EXPECT_EQ(scalar("select namep from dpeopl where numberp=1").toString(), "Читатель 1a");
    // The search left edit mode on, so the b goes after the stored a, and closing has a second
    // change to store.
    typeInto(window->DBEdit1, "b");
    press(Qt::Key_F9);
    EXPECT_EQ(scalar("select namep from dpeopl where numberp=1").toString(), "Читатель 1ab");
    EXPECT_TRUE(window->isHidden());
}

} // namespace
