/*
 * Drives the loan search window through its own widgets and checks what it then shows. The fixture
 * fills a small loan register and opens the window; helpers choose a tab, fill in the inputs and
 * press the button, and others read the result back from the grid model, the chart series and the
 * recorded dialogs. Lists go through the query DataM->QLB and charts through DataM->Qgraf, so
 * several tests also check whether those are left open or closed. Expected results all derive from
 * the five loans added in SetUp, so a change to one loan alters many of them.
 */
#include "data/DAT.h"
#include "lending/FGIV.h"
#include "output/pr1.h"
#include "support/Fixture.h"
#include "toolkit/Controls.h"
#include "toolkit/DBChart.h"
#include "toolkit/DataControls.h"
#include "toolkit/DatasetModel.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QAction>
#include <QApplication>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QLegendMarker>
#include <QPushButton>
#include <QSplitter>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Passed to clickTab as tab positions, so the order must follow the captions checked below, from
// "Номер" at 0 to "Примечание" at 5.
enum Tab { NumberTab, BookTab, ReaderTab, IssueDateTab, ReturnDateTab, NoteTab };
// The values are item indexes of RadioG. OpenNow keeps only loans without a return date: of loans
// 1 to 4 it leaves 2 and 3.
enum Period { WholePeriod = 0, OpenNow = 1 };

// The search button reports a bad range with PeriodMessage and the chart button with ChartMessage;
// tests compare the texts exactly, so they must match the window's wording.
const QString PeriodMessage = "Неверный период данных";
const QString ChartMessage = "Не верно задан период дат";

QDate march(int day) {
    return QDate(2024, 3, day);
}

// One chart point turned back into a calendar day and its number of loans. The defaulted
// comparison lets whole lists of points be checked with one EXPECT_EQ.
struct DayCount {
    QDate day;
    int count;
    bool operator==(const DayCount&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DayCount. A failure then prints a point as "2024-03-01: 2" instead of raw bytes.
void PrintTo(const DayCount& point, std::ostream* out) {
    *out << point.day.toString(Qt::ISODate).toStdString() << ": " << point.count;
}

// The window over a small register of loans: two returned and three open, one
// of these numbered beyond 16 bits, as are its book and its reader.
class LoanSearchTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the print dialog and the window and destroyed after
    // them.
    TestLibrary library;
    // Records what would have been shown to a user: message texts, error texts and the modal forms
    // opened, by name. The lists grow through a test, so a second message is checked as a list of
    // two.
    ScriptedDialogs& shown = installScriptedDialogs();
    // Owns the form that the global FPRN points to while a test runs.
    std::unique_ptr<TFPRN> printDialog = std::make_unique<TFPRN>();
    std::unique_ptr<TGIV> window;

    // The print form and the loans are in place before the window is built and opened, so each
    // test starts with the window already showing.
    void SetUp() override {
        FPRN = printDialog.get();
        // Arguments are loan, book, reader, issue day, return day and note. An empty or omitted
        // return day leaves the loan open, as with 2, 3 and 40000. The numbers 40000 and 33000
        // exceed 32767, the largest signed 16-bit value.
        addLoans({loan(1, 10, 1, march(1), march(5), "срочно"), loan(2, 11, 1, march(1)),
                  loan(3, 12, 2, march(3), {}, "по заявке"), loan(4, 10, 2, march(6), march(10)),
                  loan(40000, 40000, 33000, march(10))});
        window = std::make_unique<TGIV>();
        open();
    }
    // The window goes first, while the print form and the scripted dialogs still exist, and the
    // dialogs are uninstalled last.
    void TearDown() override {
        window.reset();
        printDialog.reset();
        setDialogs(nullptr);
    }

    // Has to come back with the window still open, because the tests go on to operate its controls
    // after this call.
    void open() { dialogs().showModal(*window); }
    // Shows the same window object again, so inputs survive unless opening resets them. That is
    // how the tests tell the pickers, which return to today, from the inputs that are kept.
    void reopen() {
        window->close();
        open();
    }

    // Finds a child by both type and object name. A missing one is recorded as a failure under its
    // name and null is returned; the ASSERT macros cannot be used in a function that returns a
    // value.
    template <typename W> W* control(const char* name) {
        W* widget = window->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The tab decides which number the bounds apply to: 10 to 10 on BookTab finds loans 1 and 4,
    // while no loan is itself numbered 10. Both bounds are included.
    void searchNumbers(Tab tab, Period period, int from, int to) {
        window->BTabControl1->clickTab(tab);
        window->RadioG->setItemIndex(period);
        window->BSpinEdit3->setValue(from);
        window->BSpinEdit4->setValue(to);
        window->BBitBtn3->click();
    }
    // Uses the same button as the number search; the selected tab determines that the pickers are
    // read instead of the spin boxes.
    void searchDates(Tab tab, Period period, const QDate& from, const QDate& to) {
        window->BTabControl1->clickTab(tab);
        window->RadioG->setItemIndex(period);
        window->BDateTimePicker3->setDate(from);
        window->BDateTimePicker4->setDate(to);
        window->BBitBtn3->click();
    }
    void searchNote(Period period, const QString& fragment) {
        window->BTabControl1->clickTab(NoteTab);
        window->RadioG->setItemIndex(period);
        window->BEdit5->setText(fragment);
        window->BBitBtn3->click();
    }

    // Loan numbers of the rows the grid shows, in its order.
    QList<int> listed() {
        // Relies on the loan number being the first grid column. With the query closed the model
        // has no rows, so the result is an empty list.
        QList<int> numbers;
        const DatasetModel* model = window->DBGrid1->datasetModel();
        for (int row = 0; row < model->rowCount(); ++row)
            numbers << model->index(row, 0).data().toInt();
        return numbers;
    }
    // Takes the cells as displayed text; a cell without a value becomes an empty string, which is
    // how missing notes and columns are recognised.
    QStringList gridRow(int row) {
        QStringList cells;
        const DatasetModel* model = window->DBGrid1->datasetModel();
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        return cells;
    }

    // Tab 0 counts issues and tab 1 returns. Nothing is drawn until the button is pressed, so the
    // tab and dates are set first.
    void chart(int tab, const QDate& from, const QDate& to) {
        window->TabC->setTabIndex(tab);
        window->Dat1->setDate(from);
        window->Dat2->setDate(to);
        window->BitBtn2->click();
    }
    // The horizontal value is a moment in milliseconds since the epoch, read back in local time to
    // get the day; the vertical value is the count. The two loans of 1 March give {march(1), 2}.
    QList<DayCount> points() {
        QList<DayCount> result;
        for (const QPointF& point : window->Series1->points())
            result << DayCount{QDateTime::fromMSecsSinceEpoch(qint64(point.x())).date(),
                               int(point.y())};
        return result;
    }
};

TEST_F(LoanSearchTest, BuildsItsSearchControlsInTheirInitialState) {
    EXPECT_EQ(window->size(), QSize(774, 519));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->Panel2->width(), 213);
    EXPECT_EQ(control<QLabel>("StaticText1")->text(),
              "Поиск выдачи  и приемки книг по заданным критериям:");
    TabControl* tabs = control<TabControl>("BTabControl1");
    const QStringList captions{"Номер",       "Книга",        "Читатель",
                               "Дата выдачи", "Дата приемки", "Примечание"};
    ASSERT_EQ(tabs->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(tabs->tabText(i), captions[i]);
    EXPECT_EQ(tabs->tabIndex(), 0);
    // isVisibleTo asks whether a widget would show if the window did, so the check does not depend
    // on the window being on screen.
    for (const char* name : {"BSpinEdit3", "BSpinEdit4"}) {
        EXPECT_EQ(control<SpinEdit>(name)->text(), "1") << name;
        EXPECT_TRUE(control<SpinEdit>(name)->isVisibleTo(window.get())) << name;
    }
    for (const char* name : {"BDateTimePicker3", "BDateTimePicker4"})
        EXPECT_FALSE(control<DatePicker>(name)->isVisibleTo(window.get())) << name;
    EXPECT_FALSE(control<QLineEdit>("BEdit5")->isVisibleTo(window.get()));
    EXPECT_EQ(control<QPushButton>("BBitBtn3")->text(), "Поиск");
    RadioGroup* period = control<RadioGroup>("RadioG");
    EXPECT_EQ(period->title(), "Книги выданные за: ");
    EXPECT_EQ(period->count(), 2);
    // The window starts with OpenNow selected, so a test that needs returned loans must switch to
    // WholePeriod itself.
    EXPECT_EQ(period->itemIndex(), 1);
    EXPECT_EQ(control<QPushButton>("BitBtn12")->text(), "Печать списка");
    EXPECT_EQ(control<QPushButton>("BitBtn1")->text(), "Закрыть");
    for (const char* name : {"Panel1", "Panel2", "Panel3"})
        EXPECT_NE(window->findChild<Panel*>(name), nullptr) << name;
    EXPECT_EQ(control<QSplitter>("Splitter1")->orientation(), Qt::Vertical);
    EXPECT_EQ(window->StatusBar1->panelCount(), 1);
    EXPECT_TRUE(window->StatusBar1->panelText(0).isEmpty());
}

TEST_F(LoanSearchTest, PopupItemsPrintAndClose) {
    const QList<std::tuple<const char*, QString, QKeySequence>> items = {
        {"N1", "Печать", QKeySequence(Qt::Key_F6)}, {"N3", "Закрыть", QKeySequence(Qt::Key_F9)}};
    for (const auto& [name, caption, key] : items) {
        QAction* item = control<QAction>(name);
        EXPECT_EQ(item->text(), caption) << name;
        EXPECT_EQ(item->shortcut(), key) << name;
    }
    // Cleared before each trigger, so that the menu item and the button each prove that they set
    // the value 3 themselves.
    PrintKind = 0;
    control<QAction>("N1")->trigger();
    EXPECT_EQ(PrintKind, 3);
    PrintKind = 0;
    window->BitBtn12->click();
    EXPECT_EQ(PrintKind, 3);
    // One showing of the print form for the menu item and one for the button.
    EXPECT_EQ(shown.modals.count("FPRN"), 2);
    control<QAction>("N3")->trigger();
    EXPECT_FALSE(window->isVisible());
    // The menu item has just closed the window; it is opened again so that the button has
    // something to close.
    open();
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LoanSearchTest, GridShowsTheSixLoanColumnsOfQlbReadOnly) {
    struct Column {
        QString field, title;
        int width;
        Qt::Alignment titleAlignment;
    };
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const QList<Column> expected = {
        {"NUMBERG", "№ выдачи", 70, centred},   {"NUMBERB", "№ книги", 65, centred},
        {"NUMBERP", "№ читателя", 75, centred}, {"DATAG", "Дата выдачи", 85, centred},
        {"DATAT", "Дата приемки", 85, centred}, {"PRIMAG", "  Примечание", 180, left}};
    DBGrid* grid = control<DBGrid>("DBGrid1");
    ASSERT_EQ(grid->columnCountDefined(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grid->column(i).field, expected[i].field);
        EXPECT_EQ(grid->column(i).title, expected[i].title);
        // Widened where the bold title needs more ("№ читателя", the dates).
        EXPECT_GE(grid->column(i).width, expected[i].width);
        // Together with the check above this allows only widening for the title. Where the title
        // needs no more than the set width, such as 60 against 70, the width must be exactly 70.
        EXPECT_LE(grid->column(i).width,
                  std::max(expected[i].width, grid->horizontalHeader()->sectionSizeHint(i)));
        EXPECT_EQ(grid->column(i).titleAlignment, expected[i].titleAlignment);
    }
    EXPECT_TRUE(grid->isReadOnly());
    EXPECT_EQ(grid->dataSource(), DataM->DGRAF);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
}

// Every title is shown whole in the bold title font: no column is narrower
// than its title needs, and those wide enough keep their own width.
TEST_F(LoanSearchTest, GridTitlesAreNotClippedInTheirBoldFont) {
    DBGrid* grid = control<DBGrid>("DBGrid1");
    QHeaderView* titles = grid->horizontalHeader();
    QFont bold = titles->font();
    // Measured in bold because the header's own font may not be, and a regular font would
    // underestimate the space needed.
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int i = 0; i < grid->columnCountDefined(); ++i) {
        SCOPED_TRACE(grid->column(i).title.toStdString());
        EXPECT_GE(grid->columnWidth(i), titles->sectionSizeHint(i));
        EXPECT_GT(grid->columnWidth(i), metrics.horizontalAdvance(grid->column(i).title));
    }
    // The first and last columns have room enough for their titles and so keep exactly their set
    // widths.
    EXPECT_EQ(grid->columnWidth(0), 70);
    EXPECT_EQ(grid->columnWidth(5), 180);
    // A search resets the grid's columns: the widths stay.
    searchNumbers(NumberTab, WholePeriod, 1, 4);
    EXPECT_GE(grid->columnWidth(2), titles->sectionSizeHint(2));
    EXPECT_GE(grid->columnWidth(4), titles->sectionSizeHint(4));
}

// What a tab should show: numbers stands for the two spin boxes, dates for the two pickers and
// text for BEdit5.
struct TabCase {
    Tab tab;
    bool numbers, dates, text;
};

TEST_F(LoanSearchTest, EachTabShowsItsInputsAndTheValuesStay) {
    window->BSpinEdit3->setValue(5);
    window->BDateTimePicker3->setDate(march(2));
    window->BEdit5->setText("срочно");
    // Deliberately not in tab order: every step but the last moves to a different group of inputs,
    // and the last goes between two tabs that share the number boxes.
    const QList<TabCase> cases = {
        {IssueDateTab, false, true, false}, {NoteTab, false, false, true},
        {BookTab, true, false, false},      {ReturnDateTab, false, true, false},
        {ReaderTab, true, false, false},    {NumberTab, true, false, false}};
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.tab);
        window->BTabControl1->clickTab(c.tab);
        EXPECT_EQ(window->BSpinEdit3->isVisibleTo(window.get()), c.numbers);
        EXPECT_EQ(window->BSpinEdit4->isVisibleTo(window.get()), c.numbers);
        EXPECT_EQ(window->BDateTimePicker3->isVisibleTo(window.get()), c.dates);
        EXPECT_EQ(window->BDateTimePicker4->isVisibleTo(window.get()), c.dates);
        EXPECT_EQ(window->BEdit5->isVisibleTo(window.get()), c.text);
        EXPECT_TRUE(window->RadioG->isVisibleTo(window.get()));
    }
    // Hiding an input must not clear it, even after all the tabs have been visited.
    EXPECT_EQ(window->BSpinEdit3->value(), 5);
    EXPECT_EQ(window->BDateTimePicker3->date(), march(2));
    EXPECT_EQ(window->BEdit5->text(), "срочно");
}

// One range search and the loans expected from it, in grid order; what is the text printed to
// identify the case.
struct NumberCase {
    const char* what;
    Tab tab;
    Period period;
    int from, to;
    QList<int> loans;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.what;
}

// LoanSearchTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base. Each case gets its own register and window.
class NumberSearch : public LoanSearchTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberSearch, ListsTheLoansInTheRange) {
    const NumberCase& c = GetParam();
    searchNumbers(c.tab, c.period, c.from, c.to);
    EXPECT_EQ(listed(), c.loans);
    // A valid range without loans is not an error: 5 to 39999 gives an empty list and no message.
    EXPECT_TRUE(shown.messages.isEmpty());
}

// Book 10 was lent twice, as loans 1 and 4, and both came back, so an open search over books 10 to
// 12 leaves only 2 and 3. The range 5 to 39999 fills the gap between loans 4 and 40000 exactly.
INSTANTIATE_TEST_SUITE_P(
    LoanSearch, NumberSearch,
    ::testing::Values(
        NumberCase{"loan numbers, all", NumberTab, WholePeriod, 2, 4, {2, 3, 4}},
        NumberCase{"loan numbers, open", NumberTab, OpenNow, 1, 4, {2, 3}},
        NumberCase{"equal loan bounds", NumberTab, WholePeriod, 3, 3, {3}},
        NumberCase{"loan number beyond 16 bits", NumberTab, OpenNow, 40000, 40000, {40000}},
        NumberCase{"books, all: open and returned", BookTab, WholePeriod, 10, 10, {1, 4}},
        NumberCase{"books, open", BookTab, OpenNow, 10, 12, {2, 3}},
        NumberCase{"books beyond 16 bits", BookTab, WholePeriod, 32768, 99999, {40000}},
        NumberCase{"readers, all", ReaderTab, WholePeriod, 2, 2, {3, 4}},
        NumberCase{"readers, open", ReaderTab, OpenNow, 1, 1, {2}},
        NumberCase{"readers beyond 16 bits", ReaderTab, OpenNow, 32767, 33000, {40000}},
        NumberCase{"no loan in range", NumberTab, WholePeriod, 5, 39999, {}}));

// The date counterpart of NumberCase; the tab selects whether from and to bound the issue day or
// the return day.
struct DateCase {
    const char* what;
    Tab tab;
    Period period;
    QDate from, to;
    QList<int> loans;
};

void PrintTo(const DateCase& c, std::ostream* out) {
    *out << c.what;
}

class DateSearch : public LoanSearchTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateSearch, ListsTheLoansOfThePeriod) {
    const DateCase& c = GetParam();
    searchDates(c.tab, c.period, c.from, c.to);
    EXPECT_EQ(listed(), c.loans);
    EXPECT_TRUE(shown.messages.isEmpty());
}

// Both end days count: returns from 5 to 10 March find loan 1 on the first day and loan 4 on the
// last. An open loan has no return day, so OpenNow on the return tab finds nothing whatever the
// period.
INSTANTIATE_TEST_SUITE_P(
    LoanSearch, DateSearch,
    ::testing::Values(
        DateCase{"issued on one day", IssueDateTab, WholePeriod, march(1), march(1), {1, 2}},
        DateCase{"issued, open", IssueDateTab, OpenNow, march(1), march(6), {2, 3}},
        DateCase{"issued, all, both ends in",
                 IssueDateTab,
                 WholePeriod,
                 march(3),
                 march(10),
                 {3, 4, 40000}},
        DateCase{"returned", ReturnDateTab, WholePeriod, march(5), march(10), {1, 4}},
        DateCase{"returned on one day", ReturnDateTab, WholePeriod, march(10), march(10), {4}},
        DateCase{"returned, open: none", ReturnDateTab, OpenNow, march(1), march(31), {}}));

TEST_F(LoanSearchTest, NumberBoxesReadTextThatIsNoNumberAsZero) {
    window->RadioG->setItemIndex(WholePeriod);
    // Letters are read as 0, so the range is 0 to 1 and finds loan 1. The empty upper box further
    // down also gives 0, making 2 to 0, an inverted range that brings the message.
    window->BSpinEdit3->setText("абв");
    window->BSpinEdit4->setText("1");
    window->BBitBtn3->click();
    EXPECT_EQ(listed(), QList<int>{1});
    window->BSpinEdit3->setText("2");
    window->BSpinEdit4->setText("");
    window->BBitBtn3->click();
    EXPECT_EQ(shown.messages, QStringList{PeriodMessage});
}

TEST_F(LoanSearchTest, BookSearchShowsEachLoanWithItsDates) {
    searchNumbers(BookTab, WholePeriod, 10, 10);
    ASSERT_EQ(listed(), (QList<int>{1, 4}));
    EXPECT_EQ(gridRow(0),
              (QStringList{"1", "10", "1", shortDate(march(1)), shortDate(march(5)), "срочно"}));
    EXPECT_EQ(gridRow(1),
              (QStringList{"4", "10", "2", shortDate(march(6)), shortDate(march(10)), ""}));
    // Record numbers count from 0 here: after a search both the query and the grid's selection
    // stand on the first row.
    EXPECT_EQ(DataM->QLB->recNo(), 0);
    EXPECT_EQ(window->DBGrid1->currentIndex().row(), 0);
}

TEST_F(LoanSearchTest, NoteSearchFindsTheFragmentAnywhereInTheNote) {
    searchNote(WholePeriod, "заяв");
    EXPECT_EQ(listed(), QList<int>{3});
    // Loan 1 carries this note but has been returned, so the open period hides it.
    searchNote(OpenNow, "срочно");
    EXPECT_TRUE(listed().isEmpty());
    searchNote(WholePeriod, "срочно");
    EXPECT_EQ(listed(), QList<int>{1});
}

// Two percent signs match every note there is; a loan given without a note has none.
TEST_F(LoanSearchTest, NoteSearchWithAnEmptyBoxUsesTwoPercentSigns) {
    searchNote(WholePeriod, "");
    // The fragment is bound as parameter n between percent signs, so an empty box leaves just the
    // two signs. Loans 2, 4 and 40000 were added without a note and drop out.
    EXPECT_EQ(DataM->QLB->paramByName("n").value().toString(), "%%");
    EXPECT_EQ(listed(), (QList<int>{1, 3}));
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(LoanSearchTest, InvertedRangeAfterASearchLeavesTheGridEmpty) {
    searchNumbers(NumberTab, WholePeriod, 1, 4);
    ASSERT_EQ(listed().size(), 4);
    searchNumbers(NumberTab, WholePeriod, 4, 3);
    EXPECT_EQ(shown.messages, QStringList{PeriodMessage});
    // The refused search closes the query, so the four rows of the previous one cannot pass for
    // its result.
    EXPECT_FALSE(DataM->QLB->active());
    EXPECT_TRUE(listed().isEmpty());

    searchDates(IssueDateTab, WholePeriod, march(1), march(10));
    ASSERT_EQ(listed().size(), 5);
    searchDates(IssueDateTab, WholePeriod, march(2), march(1));
    EXPECT_EQ(shown.messages, QStringList({PeriodMessage, PeriodMessage}));
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(LoanSearchTest, PickersStartFromTodayAtEachOpeningButKeepTheDatesAfterAMessage) {
    for (DatePicker* picker :
         {window->BDateTimePicker3, window->BDateTimePicker4, window->Dat1, window->Dat2})
        EXPECT_EQ(picker->date(), today()) << picker->objectName().toStdString();
    searchDates(ReturnDateTab, WholePeriod, march(9), march(2));
    // A chart needs its end day to be later than its start, so equal days are refused although a
    // search accepts them.
    chart(0, march(7), march(7));
    EXPECT_EQ(shown.messages, QStringList({PeriodMessage, ChartMessage}));
    EXPECT_EQ(window->BDateTimePicker3->date(), march(9));
    EXPECT_EQ(window->BDateTimePicker4->date(), march(2));
    EXPECT_EQ(window->Dat1->date(), march(7));
    EXPECT_EQ(window->Dat2->date(), march(7));
    reopen();
    for (DatePicker* picker :
         {window->BDateTimePicker3, window->BDateTimePicker4, window->Dat1, window->Dat2})
        EXPECT_EQ(picker->date(), today()) << picker->objectName().toStdString();
}

// Closing leaves QLB open, so the loans of reader 2 are listed again without a new search.
TEST_F(LoanSearchTest, ReopeningShowsWhatQlbHoldsAndKeepsTheOtherInputs) {
    window->BTabControl1->clickTab(ReaderTab);
    window->RadioG->setItemIndex(WholePeriod);
    window->BSpinEdit3->setValue(2);
    window->BSpinEdit4->setValue(2);
    window->BEdit5->setText("срочно");
    window->BBitBtn3->click();
    reopen();
    EXPECT_EQ(listed(), (QList<int>{3, 4}));
    EXPECT_EQ(window->BTabControl1->tabIndex(), ReaderTab);
    EXPECT_EQ(window->RadioG->itemIndex(), WholePeriod);
    EXPECT_EQ(window->BSpinEdit4->value(), 2);
    EXPECT_EQ(window->BEdit5->text(), "срочно");

    // Another window's statement in QLB: the columns it lacks stay empty.
    window->close();
    // QLB is shared between windows. This statement supplies two of the six columns, and the grid
    // must still show the row, with the other four cells blank.
    DataM->QLB->setSql("select NUMBERG, NUMBERB from DGIVE where NUMBERG=3");
    DataM->QLB->open();
    open();
    EXPECT_EQ(gridRow(0), (QStringList{"3", "12", "", "", "", ""}));
}

TEST_F(LoanSearchTest, IssueChartCountsEveryLoanOnItsIssueDayWithoutZeroPoints) {
    chart(0, march(1), march(10));
    // Loans 1 and 2 share 1 March and make a single point of 2. Days without an issue get no
    // point, so the series has four points for ten days.
    EXPECT_EQ(points(),
              (QList<DayCount>{{march(1), 2}, {march(3), 1}, {march(6), 1}, {march(10), 1}}));
    EXPECT_TRUE(shown.messages.isEmpty());
    // Both end days are in the period.
    chart(0, march(3), march(6));
    EXPECT_EQ(points(), (QList<DayCount>{{march(3), 1}, {march(6), 1}}));
}

TEST_F(LoanSearchTest, ReturnChartCountsReturnedLoansOnTheirReturnDay) {
    chart(1, march(1), march(31));
    // Only loans 1 and 4 have a return day; the three open ones add nothing, even over the whole
    // month.
    EXPECT_EQ(points(), (QList<DayCount>{{march(5), 1}, {march(10), 1}}));
}

TEST_F(LoanSearchTest, SwitchingTheChartTabDoesNotRedraw) {
    chart(0, march(1), march(2));
    window->TabC->clickTab(1);
    // Still the issue count, although the returns tab is now selected. Pressing the button then
    // counts returns on 1 and 2 March, of which there are none.
    EXPECT_EQ(points(), (QList<DayCount>{{march(1), 2}}));
    window->BitBtn2->click();
    EXPECT_TRUE(points().isEmpty());
}

TEST_F(LoanSearchTest, PeriodWithoutLoansDrawsAnEmptyChartWithoutAMessage) {
    chart(0, QDate(2023, 1, 1), QDate(2023, 12, 31));
    // A valid period that finds nothing leaves the query open, whereas a refused one closes it.
    EXPECT_TRUE(DataM->Qgraf->active());
    EXPECT_TRUE(points().isEmpty());
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(LoanSearchTest, OneDayOrInvertedPeriodRemovesThePreviousChart) {
    chart(0, march(1), march(10));
    // Makes sure there is a chart to remove; otherwise the empty check after the refused period
    // would prove nothing.
    ASSERT_FALSE(points().isEmpty());
    chart(0, march(10), march(10));
    EXPECT_EQ(shown.messages, QStringList{ChartMessage});
    EXPECT_FALSE(DataM->Qgraf->active());
    EXPECT_TRUE(points().isEmpty());
    chart(1, march(1), march(10));
    ASSERT_FALSE(points().isEmpty());
    chart(1, march(10), march(1));
    EXPECT_EQ(shown.messages, QStringList({ChartMessage, ChartMessage}));
    EXPECT_TRUE(points().isEmpty());
}

// The two queries are treated differently on closing: Qgraf is closed, while QLB keeps its four
// rows for the next opening.
TEST_F(LoanSearchTest, ClosingTheWindowEmptiesTheChartButKeepsTheList) {
    searchNumbers(NumberTab, WholePeriod, 1, 4);
    chart(0, march(1), march(10));
    window->close();
    EXPECT_FALSE(DataM->Qgraf->active());
    EXPECT_TRUE(points().isEmpty());
    open();
    EXPECT_TRUE(points().isEmpty());
    EXPECT_EQ(listed().size(), 4);
}

TEST_F(LoanSearchTest, EngineErrorsReachTheErrorBoxAndTheWindowStays) {
    // Without the table both the search and the chart fail in the database engine, which gives the
    // two errors expected below. They must arrive as errors, not as messages about a wrong period.
    Query drop;
    drop.setSql("drop table DGIVE");
    drop.execSQL();
    searchNumbers(NumberTab, WholePeriod, 1, 4);
    chart(0, march(1), march(10));
    ASSERT_EQ(shown.errors.size(), 2);
    for (const QString& error : shown.errors)
        EXPECT_TRUE(error.contains("DGIVE", Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_TRUE(shown.messages.isEmpty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(DataM->QLB->active());
    EXPECT_TRUE(points().isEmpty());
}

TEST_F(LoanSearchTest, ChartControlsAndLook) {
    EXPECT_EQ(control<QLabel>("StaticText2")->text(),
              "График объема выдач / приемок книг по дням:");
    TabControl* kind = control<TabControl>("TabC");
    ASSERT_EQ(kind->count(), 2);
    EXPECT_EQ(kind->tabText(0), "Кол-во выдач по дням");
    EXPECT_EQ(kind->tabText(1), "Кол-во приемок по дням");
    EXPECT_EQ(kind->tabIndex(), 0);
    EXPECT_EQ(control<QPushButton>("BitBtn2")->text(), "Просмотр");

    DBChart* view = control<DBChart>("DBCh");
    QChart* drawing = view->chart();
    PointSeries* series = control<PointSeries>("Series1");
    // Series1 has to be the only series on the chart, since points() reads no other.
    EXPECT_EQ(drawing->series(), QList<QAbstractSeries*>{series});
    EXPECT_EQ(series->dataSet(), DataM->Qgraf);
    EXPECT_EQ(series->markerShape(), QScatterSeries::MarkerShapeRotatedRectangle);
    EXPECT_EQ(series->markerSize(), 3);
    EXPECT_EQ(series->color(), QColor(64, 128, 128));
    EXPECT_FALSE(series->pointLabelsVisible());
    // The series has no legend entry, so every marker the legend keeps for it must be hidden.
    for (const QLegendMarker* marker : drawing->legend()->markers(series))
        EXPECT_FALSE(marker->isVisible());
    EXPECT_TRUE(drawing->title().isEmpty());
    EXPECT_EQ(drawing->backgroundBrush().color(), window->palette().color(QPalette::ToolTipBase));
    EXPECT_NE(qobject_cast<QDateTimeAxis*>(view->xAxis()), nullptr);
    EXPECT_TRUE(points().isEmpty());
}

} // namespace
