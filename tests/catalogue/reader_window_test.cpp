/*
 * Checks the reader window's layout, its edit mode, inserting and deleting readers, moving by the
 * arrow keys and what it leaves in the shared DataM. Tests that need readers add them first, then
 * show the window, press F4 if records are to be edited, and search, which fills the list. Results
 * are read back from dpeopl and dgive by SQL, while the scripted dialogs record the confirmations,
 * messages and errors met on the way.
 */
#include "CatalogueFixture.h"
#include "catalogue/fpeopl.h"

namespace {

using ReaderWindow = CatalogueTest<Tpeopl>;

ReaderRow reader(int number, const QString& name) {
    // Columns not set here keep the defaults of ReaderRow. The date is a fixed day in the past, so
    // a date filled in by the window cannot be mistaken for it.
    ReaderRow row;
    row.number = number;
    row.name = name;
    row.tabNumber = "Т-" + QString::number(number);
    row.entered = QDate(2024, 1, 10);
    return row;
}

int readerCount() {
    return scalar("select count(*) from dpeopl").toInt();
}

TEST_F(ReaderWindow, RecordFieldsStandAtTheirPlacesBoundToTheirColumns) {
    struct Place {
        const char* name;
        const char* column;
        const char* caption;
        QRect geometry;
    };
    // Rectangles are x, y, width, height. Captions are compared to the letter, with their double
    // and trailing spaces.
    const Place places[] = {
        {"DBEdit1", "NAMEP", "Фамилия  Имя Отчество ", {328, 24, 336, 23}},
        {"DBEdit2", "TABNUMBER", "Табельный", {235, 64, 80, 23}},
        {"DBEdit3", "JOB", "Место работы", {328, 64, 161, 23}},
        {"DBEdit4", "OCCUPATION", "Должность", {504, 64, 161, 23}},
        {"DBEdit5", "YEARP", "Год", {235, 108, 80, 23}},
        {"DBEdit6", "SEX", "Пол", {328, 108, 33, 23}},
        {"DBEdit7", "DATAW", "Дата записи", {375, 108, 80, 23}},
        {"DBEdit8", "TELEPHON1", "Телефон 1", {475, 108, 80, 23}},
        {"DBEdit9", "TELEPHON2", "Телефон 2", {584, 108, 80, 23}},
        {"DBEdit10", "ADRESS", "Адрес", {235, 160, 429, 23}},
    };
    show(1);
    for (const Place& place : places) {
        auto* field = find<DBEdit>(place.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->geometry(), place.geometry) << place.name;
        EXPECT_EQ(field->dataField(), place.column) << place.name;
        EXPECT_EQ(captionOf(field), QString::fromUtf8(place.caption)) << place.name;
    }
    EXPECT_EQ(window->DBMemo1->geometry(), QRect(235, 200, 429, 49));
    EXPECT_EQ(window->DBMemo1->dataField(), "PRIMAP");
    EXPECT_EQ(window->DBText1->geometry(), QRect(235, 24, 80, 21));
    EXPECT_EQ(window->DBText1->dataField(), "NUMBERP");
    EXPECT_EQ(window->SpeedButton2->pos(), QPoint(221, 275));
    EXPECT_EQ(window->GB2->pos(), QPoint(291, 271));
    EXPECT_EQ(window->DBGrid1->pos(), QPoint(220, 317));
    EXPECT_EQ(window->SpeedButton3->pos(), QPoint(675, 224));
    EXPECT_EQ(window->GroupBox1->pos(), QPoint(467, 255));
    EXPECT_EQ(window->BitBtn3->toolTip(), "Режим таблицы");
    EXPECT_EQ(window->findChild<QWidget*>("SpeedButton4"), nullptr);

    const QStringList titles = {
        "№",       "Таб. №", "Фамилия Имя Отчество", "Год", "Пол", "Цех / работа", "Должность",
        "Телефон", "Адрес",  "Примечание",           "Дата"};
    const QStringList fields = {"NUMBERP",    "TABNUMBER", "NAMEP",  "YEARP",  "SEX",  "JOB",
                                "OCCUPATION", "TELEPHON1", "ADRESS", "PRIMAP", "DATAW"};
    DBGrid* grid = find<DBGrid>("PDBGrid1");
    // Stops here if the count differs, as column(i) below could otherwise run past the columns.
    ASSERT_EQ(grid->columnCountDefined(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(grid->column(i).title, titles[i]);
        EXPECT_EQ(grid->column(i).field, fields[i]);
        EXPECT_EQ(grid->column(i).readOnly, i == 0);
    }
}

TEST_F(ReaderWindow, NavigatorWidensInEditMode) {
    show(1);
    const QList<NavButton> always = {NavButton::First, NavButton::Prior,  NavButton::Next,
                                     NavButton::Last,  NavButton::Cancel, NavButton::Refresh};
    const QList<NavButton> editing = {NavButton::Insert, NavButton::Delete, NavButton::Edit,
                                      NavButton::Post};
    EXPECT_TRUE(window->DBN->isHidden());
    // The buttons have a setting of their own, readable while the navigator is hidden. Post starts
    // out on, yet goes off with the other editing buttons once edit mode has been left.
    EXPECT_TRUE(window->DBN->buttonVisible(NavButton::Post));
    EXPECT_FALSE(window->DBN->buttonVisible(NavButton::Insert));
    press(Qt::Key_F4);
    EXPECT_FALSE(window->DBN->isHidden());
    for (NavButton button : always + editing)
        EXPECT_TRUE(window->DBN->buttonVisible(button));
    press(Qt::Key_F4);
    EXPECT_TRUE(window->DBN->isHidden());
    for (NavButton button : always)
        EXPECT_TRUE(window->DBN->buttonVisible(button));
    for (NavButton button : editing)
        EXPECT_FALSE(window->DBN->buttonVisible(button));
}

TEST_F(ReaderWindow, RegistrationDateStaysReadOnlyInEditMode) {
    show(1);
    press(Qt::Key_F4);
    EXPECT_TRUE(window->DBEdit7->isReadOnly());
    for (QLineEdit* field :
         {window->DBEdit1, window->DBEdit2, window->DBEdit3, window->DBEdit4, window->DBEdit5,
          window->DBEdit6, window->DBEdit8, window->DBEdit9, window->DBEdit10})
        EXPECT_FALSE(field->isReadOnly()) << field->objectName().toStdString();
    EXPECT_FALSE(window->DBMemo1->isReadOnly());
}

TEST_F(ReaderWindow, ListIsLiveInBrowseModeToo) {
    addReaders({reader(1, "Иванов")});
    show(1);
    // On and off again, so the list is opened outside edit mode after edit mode has been used. It
    // can still be modified, so the dataset is not what holds edits back there.
    press(Qt::Key_F4);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "1");
    EXPECT_TRUE(window->PQ->canModify());
}

TEST_F(ReaderWindow, InsertNumbersTheNewReaderWithTheFocusInTheName) {
    addReaders({reader(100, "Иванов"), reader(3, "Петров")});
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "3", "3");
    window->DBN->clickButton(NavButton::Insert);
    // The new number is the highest in the whole table plus one, 100 + 1. The list shows just
    // reader 3, so counting from the list would give 4, and counting rows would give 3.
    EXPECT_EQ(window->DBText1->text(), "101");
    EXPECT_EQ(window->DBEdit7->text(), shortDate(today()));
    EXPECT_EQ(QApplication::focusWidget(), window->DBEdit1);
    QTest::keyClicks(window->DBEdit1, "Smith");
    window->DBN->clickButton(NavButton::Post);
    EXPECT_EQ(scalar("select namep from dpeopl where numberp=101").toString(), "Smith");
    EXPECT_EQ(scalar("select dataw from dpeopl where numberp=101").toDate(), today());
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
}

TEST_F(ReaderWindow, ReaderWithBooksOutCannotBeDeleted) {
    addReaders({reader(1, "Иванов"), reader(2, "Петров")});
    const QDate issued(2024, 4, 1);
    // Reader 1 has books 10 and 11 out; loan 3 belongs to reader 2 and has a return date, so it
    // holds nobody back.
    addLoans({loan(1, 10, 1, issued), loan(2, 11, 1, issued), loan(3, 12, 2, issued, issued)});
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "2");

    window->DBN->clickButton(NavButton::Delete);
    // The user is asked for confirmation even though the delete is refused, and the refusal
    // arrives as a message, not as an error.
    EXPECT_EQ(script->confirmations.size(), 1);
    EXPECT_EQ(script->messages, QStringList{"Выданы книги, не могу удалить"});
    EXPECT_TRUE(script->errors.isEmpty());
    EXPECT_EQ(readerCount(), 2);
    EXPECT_EQ(window->DBText1->text(), "1");

    // Once both books are back the same delete goes through.
    execute("update dgive set status=false, datat='2024-04-10' where numberp=1");
    window->DBN->clickButton(NavButton::Delete);
    EXPECT_EQ(script->messages.size(), 1);
    EXPECT_EQ(readerCount(), 1);
    // Deleting the reader leaves all three loan rows in place.
    EXPECT_EQ(scalar("select count(*) from dgive").toInt(), 3);
}

TEST_F(ReaderWindow, ReaderWhoseLoansAreReturnedCanBeDeleted) {
    addReaders({reader(1, "Иванов"), reader(2, "Петров")});
    const QDate issued(2024, 4, 1);
    // The mirror case: the reader to be deleted has returned the book, and the loan still out is
    // another reader's.
    addLoans({loan(1, 10, 2, issued, issued), loan(2, 11, 1, issued)});
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "2", "2");
    window->DBN->clickButton(NavButton::Delete);
    EXPECT_TRUE(script->messages.isEmpty());
    EXPECT_EQ(scalar("select count(*) from dpeopl where numberp=2").toInt(), 0);
    EXPECT_EQ(readerCount(), 1);
}

TEST_F(ReaderWindow, DownInFormViewAfterASearchMovesOneReader) {
    addReaders({reader(1, "Иванов"), reader(2, "Петров"), reader(3, "Сидоров")});
    show(1);
    searchNumbers(0, "1", "3");
    ASSERT_EQ(QApplication::focusWidget(), window->grid);
    ASSERT_EQ(window->grid->width(), 0);
    // With the focus in the grid, both the grid and the window could act on Down; a step handled
    // twice would land on 2 here.
    press(Qt::Key_Down);
    EXPECT_EQ(window->PQ->recNo(), 1);
    press(Qt::Key_Down);
    EXPECT_EQ(window->PQ->recNo(), 2);
    press(Qt::Key_Up);
    EXPECT_EQ(window->PQ->recNo(), 1);
}

TEST_F(ReaderWindow, DownInTheCellEditorOfTheHiddenGridMovesOneReader) {
    addReaders({reader(1, "Иванов"), reader(2, "Петров"), reader(3, "Сидоров")});
    show(1);
    press(Qt::Key_F4);
    searchNumbers(0, "1", "3");
    ASSERT_EQ(window->grid->width(), 0);
    const QModelIndex name = window->grid->model()->index(0, 2);
    window->grid->setCurrentIndex(name);
    // Opened by a direct call, since typed keys open no editor in the hidden grid. The ASSERT then
    // makes sure the Down below goes to that editor.
    window->grid->edit(name);
    ASSERT_TRUE(window->grid->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_Down);
    EXPECT_EQ(window->PQ->recNo(), 1);
}

TEST_F(ReaderWindow, ActivationClosesTheLoanSearchAndKeepsTheStatusLine) {
    addReaders({reader(1, "Иванов")});
    show(1);
    searchNumbers(0, "1", "1");
    window->close();
    // Opened by hand, as a loan search would leave it; showing the window must close it.
    DataM->QLB->setSql("select * from dgive");
    DataM->QLB->open();
    show(0);
    EXPECT_FALSE(DataM->QLB->active());
    EXPECT_FALSE(window->PQ->active());
    EXPECT_EQ(status(), expectedStatus(1));
    // 2 is the readers' kind in the attribute dictionary, so the book attributes are left out.
    EXPECT_EQ(DataM->TSPR->filter(), "TYP=2");
}

TEST_F(ReaderWindow, PrintKeyShowsThePrintDialogForReaders) {
    show(0);
    press(Qt::Key_F6);
    EXPECT_EQ(PrintKind, 2);
    EXPECT_EQ(script->modals, (QStringList{"peopl", "FPRN"}));
}

TEST_F(ReaderWindow, DestroyingTheWindowForgetsIt) {
    // The global is set by hand here, while the data source is already set once the window is
    // shown. Both point to the window or a part of it, so both must be cleared on destruction or
    // they would dangle.
    peopl = &show(1);
    EXPECT_EQ(DataM->PQ->dataSource(), window->DPQ);
    window.reset();
    EXPECT_EQ(peopl, nullptr);
    EXPECT_EQ(DataM->PQ->dataSource(), nullptr);
}

} // namespace
