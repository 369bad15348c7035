/*
 * Runs the search panels of the book and reader windows against a small fixed library, and
 * compares the SQL they build, the records they list and the archive they leave behind. The table
 * tests pass rows of inputs and expected results to one shared routine, which searches first in
 * all data and then within an archive filled by a seed search. The remaining tests drive the
 * widgets directly to check refused ranges, focus moves, zero defaults and the narrowing of
 * earlier results. Order matters: rows are added before a search, and an archive must be filled by
 * a search with the tick off before a ticked search can narrow it.
 */
#include "CatalogueFixture.h"
#include "catalogue/FBOOK.h"
#include "catalogue/fpeopl.h"

namespace {

// One search of the table of criteria: the inputs as a user sets them, the
// statement the list must get, and the records it must find without the
// archive and within the archive the test has left.
struct Case {
    // Index of the tab, counted from 0. It decides which of the inputs below are applied, so a row
    // leaves the others empty.
    int tab;
    // Kept as text because it is put into the edit fields as typed. Both ends belong to the range:
    // "5" to "5" finds book 5.
    QString from, to; // number inputs
    QString text;
    QDate firstDay, lastDay;
    int period; // radio group choice, -1 untouched
    QString statement;
    // Compared as a list, so the order of the numbers counts as well as their values.
    QList<int> found;
    QList<int> foundInArchive;
};

// Which inputs one tab shows. The numbers and dates flags each stand for a from and to pair, and a
// tab may set two flags: the period tab shows the numbers together with the radio group.
struct TabInputs {
    bool numbers;
    bool text;
    bool dates;
    bool period;
};

// The base class depends on Window, so its members are reached through this-> inside the template.
// The tests below use the two concrete aliases and can name the same members directly.
template <typename Window> class Search : public CatalogueTest<Window> {
protected:
    // Sets the inputs of one case and clicks the search button. The tab must be chosen first,
    // because the hidden state read afterwards tells which inputs belong to the criterion.
    void run(const Case& c) {
        this->chooseTab(c.tab);
        Window& w = *this->window;
        // One field of a pair is tested on behalf of both. Hidden inputs are skipped and keep what
        // an earlier case put there.
        if (!w.BSpinEdit3->isHidden()) {
            w.BSpinEdit3->setText(c.from);
            w.BSpinEdit4->setText(c.to);
        }
        if (!w.BEdit5->isHidden())
            w.BEdit5->setText(c.text);
        if (!w.BDateTimePicker3->isHidden()) {
            w.BDateTimePicker3->setDate(c.firstDay);
            w.BDateTimePicker4->setDate(c.lastDay);
        }
        // The group keeps its choice between cases, so the rows that depend on it name 0 or 1
        // themselves. With -1 the choice stays as it was.
        if (c.period >= 0)
            w.RadioG->setItemIndex(c.period);
        w.BBitBtn3->click();
    }

    // Every case without the tick, then with the tick inside the archive
    // that the seed search leaves.
    void runTable(const QList<Case>& cases, const Case& seed, const char* numberColumn,
                  const QString& archiveSuffix) {
        this->show(1);
        for (const Case& c : cases) {
            run(c);
            EXPECT_EQ(this->window->list()->sql(), c.statement) << c.tab;
            EXPECT_EQ(this->found(numberColumn), c.found) << c.statement.toStdString();
        }
        // The tick left by the previous case must be cleared before the seed runs, or the seed
        // itself would be narrowed. After the book case "АБ-12", for example, the archive holds
        // just book 1, and a ticked seed for 1 to 3 would find 1 instead of 1, 2, 3.
        for (const Case& c : cases) {
            this->window->CheckBox1->setChecked(false);
            run(seed);
            this->window->CheckBox1->setChecked(true);
            run(c);
            QString statement = c.statement;
            // Some statements end in a space when used alone, but the archive condition brings its
            // own leading space. "pablicy like :n " must therefore become "pablicy like :n AND
            // NUMBERB IN ...", with a single space at the join.
            if (statement.endsWith(' '))
                statement.chop(1);
            EXPECT_EQ(this->window->list()->sql(), statement + archiveSuffix) << c.tab;
            EXPECT_EQ(this->found(numberColumn), c.foundInArchive) << c.statement.toStdString();
        }
        // Errors and messages gather over both passes, so one check at the end covers all cases.
        // An empty message list also shows that no case was refused.
        EXPECT_TRUE(this->script->errors.isEmpty())
            << this->script->errors.join("\n").toStdString();
        EXPECT_TRUE(this->script->messages.isEmpty());
    }

    // Each tab's caption, the inputs it shows and the one taking the focus.
    void expectTabs(const QStringList& captions, const QList<TabInputs>& inputs) {
        Window& w = *this->window;
        // ASSERT leaves this method at once on a wrong count, before the loop can index past the
        // lists. Both lists run parallel to the tabs, so inputs needs an entry for each caption.
        ASSERT_EQ(w.BTabControl1->count(), captions.size());
        // Tab 0 is chosen at start: it comes last, after a change of tab.
        for (int step = 1; step <= captions.size(); ++step) {
            // With 9 captions the steps 1 to 9 give the tabs 1, 2, ... 8, 0.
            const int tab = step % captions.size();
            EXPECT_EQ(w.BTabControl1->tabText(tab), captions[tab]);
            w.BTabControl1->clickTab(tab);
            const TabInputs& shown = inputs[tab];
            EXPECT_EQ(!w.BSpinEdit3->isHidden(), shown.numbers) << tab;
            EXPECT_EQ(!w.BSpinEdit4->isHidden(), shown.numbers) << tab;
            EXPECT_EQ(!w.BEdit5->isHidden(), shown.text) << tab;
            EXPECT_EQ(!w.BDateTimePicker3->isHidden(), shown.dates) << tab;
            EXPECT_EQ(!w.BDateTimePicker4->isHidden(), shown.dates) << tab;
            EXPECT_EQ(!w.RadioG->isHidden(), shown.period) << tab;
            EXPECT_FALSE(w.CheckBox1->isHidden());
            EXPECT_FALSE(w.BBitBtn3->isHidden());
            // The order of the choice matters for the period tab: it shows numbers too, so the
            // from-number is expected to take the focus there, not the radio group.
            QWidget* first = shown.numbers ? static_cast<QWidget*>(w.BSpinEdit3)
                             : shown.text  ? static_cast<QWidget*>(w.BEdit5)
                                           : static_cast<QWidget*>(w.BDateTimePicker3);
            QWidget* focus = QApplication::focusWidget();
            // The focus may sit on a child of the input, such as the line edit inside a number
            // field, so an ancestor is accepted as well.
            EXPECT_TRUE(focus == first || first->isAncestorOf(focus)) << tab;
        }
    }
};

using BookSearch = Search<TBOOK>;
using ReaderSearch = Search<Tpeopl>;

BookRow book(int number, const QString& title, const QString& author, int year,
             const QString& publisher, const QString& code, const QDate& entered,
             const QString& specialCode) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.author = author;
    row.year = year;
    row.publisher = publisher;
    row.code = code;
    row.entered = entered;
    row.specialCode = specialCode;
    return row;
}

// The phone goes into phone1, the one the "Телефон 1" tab searches; fields of the row without an
// argument keep their defaults.
ReaderRow reader(int number, const QString& tabNumber, const QString& name, int year,
                 const QString& job, const QString& post, const QString& phone,
                 const QDate& entered) {
    ReaderRow row;
    row.number = number;
    row.tabNumber = tabNumber;
    row.name = name;
    row.year = year;
    row.job = job;
    row.post = post;
    row.phone1 = phone;
    row.entered = entered;
    return row;
}

// The days are in rising order. Two books and two readers share feb15, so a search from feb15 to
// feb15 must find two records, which proves that both ends are included.
const QDate jan10(2024, 1, 10);
const QDate feb1(2024, 2, 1);
const QDate feb15(2024, 2, 15);
const QDate mar1(2024, 3, 1);
const QDate mar20(2024, 3, 20);
const QDate mar31(2024, 3, 31);

// Reader 1 holds book 1, reader 2 holds book 3 and has returned book 2,
// reader 3 has returned book 5.
void addLibrary() {
    // The rows are picked to separate kinds of matching. "АБ-1" is the start of "АБ-12", so an
    // exact code search must tell books 1 and 2 apart. Book 4 has a null title, which a search for
    // empty text leaves out, and a special code in small letters with an extra character. Number
    // 40000 does not fit a signed 16-bit integer.
    addBooks({
        book(1, "Война и мир", "Толстой Л.Н.", 1869, "Наука", "АБ-12", jan10, "ОС-1"),
        book(2, "Мир приключений", "Иванов", 1950, "Детгиз", "АБ-1", feb15, "ОС-2"),
        book(3, "Анна Каренина", "Толстой Л.Н.", 1877, "Наука", "ВГ-3", feb15, ""),
        book(4, QString(), "Пушкин", 1830, "Гослит", "ДЕ-4", mar1, "ос-1х"),
        book(5, "Капитанская дочка", "Пушкин", 1836, "Наука и жизнь", "ЖЗ-5", mar20, ""),
        book(40000, "Большой номер", "Петров", 2001, "Мир", "ИК-9", QDate(2023, 5, 5), ""),
    });
    // Number 70000 lies beyond 16 bits even without a sign. Two job places begin with "Цех" and
    // two phones with "22-", so searches for a part of the text have more than one hit.
    addReaders({
        reader(1, "Т-100", "Иванов Иван", 1970, "Цех 1", "Токарь", "22-33", jan10),
        reader(2, "Т-200", "Петров Пётр", 1980, "Цех 2", "Слесарь", "44-55", feb15),
        reader(3, "К-300", "Сидорова Анна", 1990, "Бухгалтерия", "Бухгалтер", "22-77", feb15),
        reader(70000, "К-400", "Новиков Олег", 2000, "Склад", "Кладовщик", "90-00", mar1),
    });
    // The arguments are the loan's number, the book, the reader, the day given and, for a returned
    // book, the day it came back. Loans 1 and 3 are open; 2 and 4 are closed.
    addLoans({
        loan(1, 1, 1, jan10),
        loan(2, 2, 2, jan10, feb1),
        loan(3, 3, 2, feb15),
        loan(4, 5, 3, feb1, mar1),
    });
}

// Both windows keep their found numbers in one table, told apart by KOD: 1 for books and 2 for
// readers. The text adds a closing quote after the file name but no opening one, so the opening
// quote has to come with DataPath.
QString archiveSuffix(const char* column, int kind) {
    return QString(" AND ") + column + " IN (SELECT NUMBER FROM " + DataPath + "DARXB.db" + "'" +
           " WHERE KOD=" + QString::number(kind) + ")";
}

TEST_F(BookSearch, EveryCriterionWithAndWithoutTheArchive) {
    addLibrary();
    const QString s = "select * from dbook where ";
    // The last list of a row is the one before it cut down to the seed's books 1 to 3: entry dates
    // from feb1 to mar31 find 2, 3, 4, 5, and within the archive 2, 3. On tab 7, choice 1 adds
    // STATUS=TRUE, so readers 1 to 2 give the open loans of books 1 and 3. Choice 0 takes returned
    // books too, so readers 1 to 3 give 1, 2, 3, 5.
    const QList<Case> cases = {
        {0, "1", "3", {}, {}, {}, -1, s + "numberb between :n1 and :n2", {1, 2, 3}, {1, 2, 3}},
        {0, "5", "5", {}, {}, {}, -1, s + "numberb between :n1 and :n2", {5}, {}},
        {0, "40000", "40000", {}, {}, {}, -1, s + "numberb between :n1 and :n2", {40000}, {}},
        {1, {}, {}, "АБ-12", {}, {}, -1, s + "codd = :n", {1}, {1}},
        {1, {}, {}, "АБ-1", {}, {}, -1, s + "codd = :n", {2}, {2}},
        {1, {}, {}, "АБ", {}, {}, -1, s + "codd = :n", {}, {}},
        {2, {}, {}, "мир", {}, {}, -1, s + "nameb like :n", {1, 2}, {1, 2}},
        {2, {}, {}, "МИР", {}, {}, -1, s + "nameb like :n", {1, 2}, {1, 2}},
        {2, {}, {}, "", {}, {}, -1, s + "nameb like :n", {1, 2, 3, 5, 40000}, {1, 2, 3}},
        {3, {}, {}, "толстой", {}, {}, -1, s + "avtor like :n", {1, 3}, {1, 3}},
        {4, {}, {}, "Наука", {}, {}, -1, s + "pablicy like :n ", {1, 3, 5}, {1, 3}},
        {5, {}, {}, {}, feb15, feb15, -1, s + "dataw between :n1 and :n2", {2, 3}, {2, 3}},
        {5, {}, {}, {}, feb1, mar31, -1, s + "dataw between :n1 and :n2", {2, 3, 4, 5}, {2, 3}},
        {6, "1830", "1870", {}, {}, {}, -1, s + "yearb between :n1 and :n2", {1, 4, 5}, {1}},
        {7,
         "1",
         "2",
         {},
         {},
         {},
         1,
         s + "NUMBERB IN (SELECT NUMBERB FROM DGIVE WHERE STATUS=TRUE AND NUMBERP between :n1 "
             "and :n2)",
         {1, 3},
         {1, 3}},
        {7,
         "1",
         "3",
         {},
         {},
         {},
         0,
         s + "NUMBERB IN (SELECT NUMBERB FROM DGIVE WHERE NUMBERP between :n1 and :n2)",
         {1, 2, 3, 5},
         {1, 2, 3}},
        {8, {}, {}, "ос-1", {}, {}, -1, s + "kod2 like :n", {1, 4}, {1}},
    };
    // Leaves books 1, 2 and 3 in the archive. Its statement and result lists stay empty because
    // runTable does not compare them for the seed.
    const Case seed = {0, "1", "3", {}, {}, {}, -1, {}, {}, {}};
    runTable(cases, seed, "NUMBERB", archiveSuffix("NUMBERB", 1));
}

TEST_F(ReaderSearch, EveryCriterionWithAndWithoutTheArchive) {
    addLibrary();
    const QString s = "select * from DPEOPL where ";
    // Here the archive holds readers 1 and 2. On tab 7, books 2 to 5 match three loans, two of
    // them by reader 2, but the IN condition lists that reader once: 2, 3. With choice 1 the open
    // loan of book 3 remains, which gives 2. The tab number is matched by part of the text, unlike
    // the book code, which must be equal.
    const QList<Case> cases = {
        {0, "1", "2", {}, {}, {}, -1, s + "numberP between :n1 and :n2", {1, 2}, {1, 2}},
        {0, "70000", "70000", {}, {}, {}, -1, s + "numberP between :n1 and :n2", {70000}, {}},
        {1, {}, {}, "т-", {}, {}, -1, s + "TABNUMBER like :n ", {1, 2}, {1, 2}},
        {2, {}, {}, "АННА", {}, {}, -1, s + "nameP like :n", {3}, {}},
        {3, {}, {}, "цех", {}, {}, -1, s + "JOB like :n", {1, 2}, {1, 2}},
        {4, {}, {}, "бухг", {}, {}, -1, s + "OCCUPATION like :n ", {3}, {}},
        {5, {}, {}, {}, feb15, feb15, -1, s + "dataw between :n1 and :n2", {2, 3}, {2}},
        {6, {}, {}, "22-", {}, {}, -1, s + "TELEPHON1 like :n ", {1, 3}, {1}},
        {7,
         "2",
         "5",
         {},
         {},
         {},
         1,
         s + "NUMBERP IN (SELECT NUMBERP FROM DGIVE WHERE STATUS=TRUE AND NUMBERB between :n1 "
             "and :n2)",
         {2},
         {2}},
        {7,
         "2",
         "5",
         {},
         {},
         {},
         0,
         s + "NUMBERP IN (SELECT NUMBERP FROM DGIVE WHERE NUMBERB between :n1 and :n2)",
         {2, 3},
         {2}},
        {8, "1975", "1995", {}, {}, {}, -1, s + "YEARP between :n1 and :n2", {2, 3}, {2}},
    };
    const Case seed = {0, "1", "2", {}, {}, {}, -1, {}, {}, {}};
    runTable(cases, seed, "NUMBERP", archiveSuffix("NUMBERP", 2));
}

TEST_F(BookSearch, EachTabShowsTheInputsOfItsCriterion) {
    show(1);
    // The flags follow the field order of TabInputs: numbers, text, dates, period.
    const TabInputs numbers{true, false, false, false}, text{false, true, false, false},
        dates{false, false, true, false}, period{true, false, false, true};
    expectTabs({"Номер", "Код", "Название", "Автор", "Издательство", "Дата прихода", "Год издания",
                "Читатель", "Особый код"},
               {numbers, text, text, text, text, dates, numbers, period, text});
}

TEST_F(ReaderSearch, EachTabShowsTheInputsOfItsCriterion) {
    show(1);
    const TabInputs numbers{true, false, false, false}, text{false, true, false, false},
        dates{false, false, true, false}, period{true, false, false, true};
    expectTabs({"Номер", "Код", "ФИО", "Место работы", "Должность", "Дата записи", "Телефон 1",
                "Книга", "Год"},
               {numbers, text, text, text, text, dates, text, period, numbers});
}

TEST_F(BookSearch, SearchPanelStartsAsTheLibrarianExpects) {
    show(1);
    EXPECT_EQ(window->StaticText1->text(), "Поиск книг в хранилище данных по заданным критериям:");
    EXPECT_EQ(window->BTabControl1->tabIndex(), 0);
    EXPECT_EQ(window->BSpinEdit3->text(), "1");
    EXPECT_EQ(window->BSpinEdit4->text(), "1");
    EXPECT_EQ(window->BSpinEdit3->pos(), QPoint(19, 99));
    EXPECT_EQ(window->BSpinEdit4->pos(), QPoint(118, 99));
    // The height is taken from the widget itself, so the check fixes the position and the width
    // but leaves the height to the style.
    EXPECT_EQ(window->BEdit5->geometry(), QRect(8, 98, 195, window->BEdit5->height()));
    EXPECT_EQ(window->BDateTimePicker3->pos(), QPoint(8, 98));
    EXPECT_EQ(window->BDateTimePicker4->pos(), QPoint(115, 98));
    EXPECT_EQ(window->RadioG->pos(), QPoint(3, 124));
    EXPECT_EQ(window->RadioG->title(), "Книги у читателя за: ");
    // Choice 1 is set before the user touches the group; it is the one that limits the search to
    // open loans.
    EXPECT_EQ(window->RadioG->itemIndex(), 1);
    EXPECT_EQ(window->CheckBox1->pos(), QPoint(9, 168));
    EXPECT_EQ(window->CheckBox1->text(), "Поиск в \"Архиве\"");
    EXPECT_EQ(window->CheckBox1->toolTip(), "Метка для вторичного поиска");
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    EXPECT_EQ(window->BBitBtn3->pos(), QPoint(128, 167));
    EXPECT_EQ(window->BBitBtn3->text(), "Поиск");
    EXPECT_EQ(window->BBitBtn3->toolTip(), "Выполнить поиск");
}

TEST_F(BookSearch, ReversedRangeOrPeriodIsRefused) {
    addLibrary();
    show(1);
    searchNumbers(0, "1", "5");
    // Kept to show that a refused search leaves the status text of the last good one, while the
    // list's query is closed.
    const QString before = status();
    searchNumbers(0, "6", "5");
    EXPECT_EQ(script->messages, QStringList{"Неверный период данных"});
    EXPECT_FALSE(window->BQ->active());
    EXPECT_EQ(status(), before);

    searchDates(5, mar1, feb1);
    EXPECT_EQ(script->messages.size(), 2);
    EXPECT_EQ(script->messages.last(), "Неверный период данных");
    EXPECT_FALSE(window->BQ->active());

    // Equal ends are a valid range, and the earlier refusals do not block a later search. The
    // message count stays at 2.
    searchNumbers(6, "1877", "1877");
    EXPECT_EQ(found("NUMBERB"), QList<int>{3});
    EXPECT_EQ(script->messages.size(), 2);
}

TEST_F(ReaderSearch, ReversedPeriodIsRefused) {
    addLibrary();
    show(1);
    searchDates(5, feb15, jan10);
    EXPECT_EQ(script->messages, QStringList{"Неверный период данных"});
    EXPECT_FALSE(window->PQ->active());
    // The check covers years as well as dates; the second message comes from this tab.
    searchNumbers(8, "1990", "1980");
    EXPECT_EQ(script->messages.size(), 2);
}

TEST_F(BookSearch, LeavingTheFromNumberCopiesItToTheToNumber) {
    show(1);
    QLineEdit* from = window->BSpinEdit3->editor();
    QLineEdit* to = window->BSpinEdit4->editor();
    // The copy happens when the field loses the focus, so it must have the focus before the text
    // is set and the focus moves on.
    from->setFocus();
    window->BSpinEdit3->setText("7");
    to->setFocus();
    EXPECT_EQ(window->BSpinEdit4->text(), "7");

    // Leaving the to-number sends the focus to the search button.
    window->BitBtn3->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), window->BBitBtn3);

    // An empty from-number becomes "0" on leaving, and that 0 is what reaches the to-number.
    from->setFocus();
    window->BSpinEdit3->setText("");
    to->setFocus();
    EXPECT_EQ(window->BSpinEdit3->text(), "0");
    EXPECT_EQ(window->BSpinEdit4->text(), "0");

    // The to-number still has the focus from the step above, so moving to the button is what turns
    // its empty text into "0".
    window->BSpinEdit4->setText("");
    window->BBitBtn3->setFocus();
    EXPECT_EQ(window->BSpinEdit4->text(), "0");

    // Text that is no number counts as 0.
    from->setFocus();
    window->BSpinEdit3->setText("abc");
    window->BBitBtn3->setFocus();
    EXPECT_EQ(window->BSpinEdit4->text(), "0");
}

TEST_F(BookSearch, LeavingTheToNumberForTheFromNumberKeepsBothNumbers) {
    show(1);
    QLineEdit* from = window->BSpinEdit3->editor();
    from->setFocus();
    window->BSpinEdit3->setText("5");
    window->BSpinEdit4->editor()->setFocus();
    window->BSpinEdit4->setText("9");
    // The move back is diverted to the search button. If the from-number took the focus and lost
    // it again, its copy on leaving would overwrite the 9 with 5.
    from->setFocus();
    EXPECT_EQ(window->BSpinEdit3->text(), "5");
    EXPECT_EQ(window->BSpinEdit4->text(), "9");
    EXPECT_EQ(QApplication::focusWidget(), window->BBitBtn3);
}

TEST_F(BookSearch, LeavingTheFromDateCopiesItToTheToDate) {
    show(1);
    chooseTab(5);
    window->BDateTimePicker3->setFocus();
    window->BDateTimePicker3->setDate(feb15);
    window->BDateTimePicker4->setFocus();
    EXPECT_EQ(window->BDateTimePicker4->date(), feb15);
    // As with the numbers, leaving the to-date ends on the search button even when the from-date
    // was asked for.
    window->BDateTimePicker3->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), window->BBitBtn3);
}

TEST_F(BookSearch, LeavingTheTextSendsTheFocusToTheSearchButton) {
    show(1);
    chooseTab(2);
    EXPECT_EQ(QApplication::focusWidget(), window->BEdit5);
    window->BitBtn3->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), window->BBitBtn3);
    // Enter then runs the search from the keyboard.
    press(Qt::Key_Return);
    EXPECT_EQ(status(), expectedStatus(0));
}

TEST_F(BookSearch, NotANumberCountsAsZero) {
    // Book 1 is there to show that the range is really 0 to 0. If the from-number kept its
    // starting value 1, the range 1 to 0 would be reversed and refused.
    addBooks({book(0, "Нулевая", "", 0, "", "", {}, ""), book(1, "Первая", "", 0, "", "", {}, "")});
    show(1);
    searchNumbers(0, "x", "0");
    EXPECT_EQ(found("NUMBERB"), QList<int>{0});
}

TEST_F(BookSearch, FoundSetFillsArchiveStatusAndAttributes) {
    addLibrary();
    show(1);
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    // A search without a hit leaves the tick disabled, as there is no found set to search within,
    // and does not open the query in DataM.
    searchText(2, "нет такой книги");
    EXPECT_EQ(status(), expectedStatus(0));
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    EXPECT_FALSE(DataM->BQ->active());

    searchText(3, "Толстой");
    EXPECT_EQ(status(), expectedStatus(2));
    EXPECT_TRUE(window->CheckBox1->isEnabled());
    EXPECT_TRUE(DataM->BQ->active());
    EXPECT_EQ(archived(1), (QList<int>{1, 3}));
    // Once the archive is filled, the list must stand at record number 0 and not at the end, and
    // the query Qd must no longer be prepared.
    EXPECT_EQ(window->BQ->recNo(), 0);
    EXPECT_FALSE(window->BQ->eof());
    EXPECT_FALSE(DataM->Qd->prepared());
}

TEST_F(BookSearch, TickedSearchesNarrowTheResultStepByStep) {
    // Every third of the 12 tales is by the second author: 3, 6, 9, 12. Book 13 has the same
    // author but another title, so it would turn up in the second search if the archive were
    // ignored.
    QList<BookRow> rows;
    for (int number = 1; number <= 12; ++number)
        rows << book(number, "Сказки, том " + QString::number(number),
                     number % 3 == 0 ? "Братья Гримм" : "Андерсен", 1900, "", "", {}, "");
    rows << book(13, "Песни", "Братья Гримм", 1900, "", "", {}, "");
    addBooks(rows);
    show(1);
    searchText(2, "сказки");
    EXPECT_EQ(status(), expectedStatus(12));
    EXPECT_EQ(archived(1).size(), 12);

    window->CheckBox1->setChecked(true);
    searchText(3, "гримм");
    EXPECT_EQ(found("NUMBERB"), (QList<int>{3, 6, 9, 12}));
    EXPECT_EQ(archived(1), (QList<int>{3, 6, 9, 12}));

    // A ticked search that finds nothing must not empty the archive, or the user would lose the
    // result narrowed so far.
    searchText(3, "Толстой");
    EXPECT_EQ(status(), expectedStatus(0));
    EXPECT_EQ(archived(1), (QList<int>{3, 6, 9, 12}));

    // The kept archive narrows the next search as before.
    searchNumbers(0, "1", "6");
    EXPECT_EQ(found("NUMBERB"), (QList<int>{3, 6}));
}

TEST_F(BookSearch, BookAndReaderArchivesAreIndependent) {
    addLibrary();
    show(1);
    searchNumbers(0, "1", "3");
    {
        // The reader window lives in its own block, so it is closed and destroyed before the book
        // window searches again.
        Tpeopl readers;
        dialogs().showModal(readers);
        readers.BSpinEdit3->setText("2");
        readers.BSpinEdit4->setText("3");
        readers.BBitBtn3->click();
        readers.close();
    }
    EXPECT_EQ(archived(1), (QList<int>{1, 2, 3}));
    EXPECT_EQ(archived(2), (QList<int>{2, 3}));
    // Without the tick a new search replaces the archive of its own kind: book 5 takes the place
    // of 1, 2, 3, and the readers' numbers stay.
    searchNumbers(0, "5", "5");
    EXPECT_EQ(archived(1), QList<int>{5});
    EXPECT_EQ(archived(2), (QList<int>{2, 3}));
}

TEST_F(ReaderSearch, FoundReadersTakeTheFocusToTheTable) {
    addLibrary();
    show(1);
    EXPECT_EQ(window->StaticText1->text(),
              "Поиск читателей в хранилище данных по заданным критериям:");
    EXPECT_EQ(window->CheckBox1->toolTip(), "Метка вторичного поиска");
    // When readers are found the focus goes on to the table rather than staying on the search
    // button. Reader 70000 lies outside the range, which leaves 3 of the 4.
    searchNumbers(0, "1", "3");
    EXPECT_EQ(QApplication::focusWidget(), window->grid);
    EXPECT_EQ(window->grid->objectName(), "PDBGrid1");
    EXPECT_EQ(status(), expectedStatus(3));
    EXPECT_TRUE(DataM->PQ->active());
    EXPECT_EQ(archived(2), (QList<int>{1, 2, 3}));
}

} // namespace
