/*
 * Checks the overdue arithmetic on its own, then the debtors window and the issue desk that use
 * it. The window and desk tests each start from a small fresh library whose loans are dated
 * relative to today, so the expected day counts do not depend on the date of the run. A test
 * clicks the real buttons and reads the result back from the grid, the status bar, the files
 * written or the records of the scripted dialogs. The loan period is a stored setting shared
 * between tests, so both fixtures set it to 30 before they show their window.
 */
#include "LendingRows.h"
#include "data/DAT.h"
#include "lending/Debtors.h"
#include "lending/FGIVE.h"
#include "lending/LoanPeriod.h"
#include "lending/OverdueLoans.h"
#include "support/Fixture.h"
#include "support/PdfText.h"
#include "text/TextFile.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/DatasetModel.h"
#include "toolkit/Printing.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/UserSettings.h"
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

namespace {

QDate daysAgo(int days) {
    return today().addDays(-days);
}

// Overdue counts calendar days: a period of 30 lets a book stay 30 days.
TEST(OverdueCount, CalendarDaysPastThePeriod) {
    // onLoan is the plain difference in days and may be negative; overdue is what exceeds the
    // period, never below 0. Issued 4000 days ago with a period of 3650 gives 350.
    struct Case {
        QDate issued;
        QDate today;
        int period;
        int onLoan;
        int overdue;
    };
    const QDate now(2026, 6, 15);
    const Case cases[] = {
        {now.addDays(-30), now, 30, 30, 0},
        {now.addDays(-31), now, 30, 31, 1},
        {now, now, 30, 0, 0},
        {now.addDays(1), now, 30, -1, 0}, // a wrong clock: issued tomorrow
        {now.addDays(-2), now, 1, 2, 1},
        {now.addDays(-3650), now, 3650, 3650, 0},
        {now.addDays(-4000), now, 3650, 4000, 350},
        {QDate(2024, 2, 28), QDate(2024, 3, 1), 1, 2, 1}, // a leap day between
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoanPeriod::daysOnLoan(c.issued, c.today), c.onLoan)
            << c.issued.toString().toStdString();
        EXPECT_EQ(LoanPeriod::daysOverdue(c.issued, c.today, c.period), c.overdue)
            << c.issued.toString().toStdString();
    }
    EXPECT_EQ(LoanPeriod::daysOverdue(QDate(), now, 30), 0);
}

// Summer time begins on 29 March 2026 and ends on 25 October 2026 in Berlin:
// a day of 23 or 25 hours is still one day.
TEST(OverdueCount, DaylightSavingChangeCountsOneDay) {
    // The time zone belongs to the process, so it is saved here and put back at the end; tzset
    // makes the C library read the changed variable.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QDate spring(2026, 3, 31);
    // From 1 to 31 March is 30 days, the last one in time; from 28 February it is 31, so one day
    // overdue.
    EXPECT_EQ(LoanPeriod::daysOverdue(QDate(2026, 3, 1), spring, 30), 0);
    EXPECT_EQ(LoanPeriod::daysOverdue(QDate(2026, 2, 28), spring, 30), 1);
    const QDate autumn(2026, 10, 26);
    EXPECT_EQ(LoanPeriod::daysOverdue(QDate(2026, 9, 26), autumn, 30), 0);
    EXPECT_EQ(LoanPeriod::daysOverdue(QDate(2026, 9, 25), autumn, 30), 1);
    // Counting the hours between local midnights would get these wrong.
    const QDateTime before(QDate(2026, 3, 28), QTime(0, 0));
    const QDateTime after(QDate(2026, 3, 30), QTime(0, 0));
    // The 29th has 23 hours, so the span is 47 hours, and 47 / 24 in whole numbers is 1 where 2
    // calendar days have passed.
    EXPECT_EQ(before.secsTo(after), 47 * 3600);
    EXPECT_EQ(LoanPeriod::daysOnLoan(before.date(), after.date()), 2);
    EXPECT_EQ(LoanPeriod::firstDayInTime(spring, 30), QDate(2026, 3, 1));
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST(OverdueCount, PeriodIsRememberedWithinItsBounds) {
    // An empty value acts as no setting and gives the default of 30. A stored number that is too
    // large is brought down to 3650, while text that is no number falls back to 30.
    UserSettings::setValue("lending/loanPeriod", QVariant());
    EXPECT_EQ(LoanPeriod::days(), 30);
    LoanPeriod::setDays(45);
    EXPECT_EQ(LoanPeriod::days(), 45);
    UserSettings::setValue("lending/loanPeriod", 99999);
    EXPECT_EQ(LoanPeriod::days(), 3650);
    UserSettings::setValue("lending/loanPeriod", "много");
    EXPECT_EQ(LoanPeriod::days(), 30);
    // The setting outlives this test, so the default is put back.
    LoanPeriod::setDays(30);
}

// A small library: three readers with overdue books, others with loans in
// time, returned, or issued "in the future".
class DebtorsTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the window is gone before the library folder and its
    // data.
    TestLibrary library;
    ScriptedDialogs& shown = installScriptedDialogs();
    std::unique_ptr<Debtors> window;

    // Holds a separator, quotes and a line break, the three things that force a table field into
    // quotes.
    static QString awkwardTitle() { return "Справочник; \"Мастера\"\nтом 2"; }

    void SetUp() override {
        LoanPeriod::setDays(30);
        UserSettings::setLibraryName("Библиотека завода «Прогресс»");
        addReaders({reader(1, "Иванов Иван Иванович", "Т-101", "Цех 3", "Токарь"),
                    reader(2, "Петрова Анна Сергеевна", "Т-202", "бухгалтерия", "Экономист"),
                    reader(3, "Сидоров Пётр Ильич", "Т-303", "Цех 1", "Мастер; смены"),
                    reader(4, "Орлова Ольга", "Т-404", "цех 2", "Кладовщик"),
                    reader(5, "Без Места", "Т-505", "", "")});
        // The last number is the book's open loan and matches a LoanRow below; book 13 is back in
        // the library and has none.
        addBooks({book(10, "Война и мир", "Толстой Л.Н.", "К-10", 1),
                  book(11, "Идиот", "Достоевский Ф.М.", "К-11", 2),
                  book(12, "Мать", "Горький М.", "К-12", 3),
                  book(13, "Обломов", "Гончаров И.А.", "К-13"),
                  book(14, "Нос", "Гоголь Н.В.", "К-14", 5),
                  book(15, awkwardTitle(), "Кузнецов А.; Попов Б.", "К-15", 6)});
        // Kept for 50 days and then returned, so it must not be listed although it was held past
        // the period.
        LoanRow returned = loan(4, 13, 2, daysAgo(100), daysAgo(50));
        returned.open = false;
        // loan takes its number, the book, the reader and the issue date. With a period of 30 the
        // overdue ones are loans 1, 2 and 6, held by readers 1 and 3. Loan 3 is on its last day in
        // time, and loan 5 is dated three days ahead.
        addLoans({loan(1, 10, 1, daysAgo(31)), loan(2, 11, 1, daysAgo(45)),
                  loan(3, 12, 2, daysAgo(30)), returned, loan(5, 14, 2, today().addDays(3)),
                  loan(6, 15, 3, daysAgo(60))});
        window = std::make_unique<Debtors>();
        dialogs().showModal(*window);
    }
    void TearDown() override { window.reset(); }

    // The list is read when this button is clicked, so rows that a test adds after SetUp are found
    // too.
    void showList() { window->ShowButton->click(); }
    QAbstractItemModel* grid() { return window->DebtorsGrid->model(); }
    QString cell(int row, int column) { return grid()->index(row, column).data().toString(); }
    QString status() { return window->StatusBar1->panelText(0); }

    // (reader, book, days overdue) of each row, as the grid shows them.
    QList<QList<int>> rows() {
        QList<QList<int>> all;
        for (int row = 0; row < grid()->rowCount(); ++row)
            all.append({cell(row, OverdueLoansModel::Reader).toInt(),
                        cell(row, OverdueLoansModel::Book).toInt(),
                        cell(row, OverdueLoansModel::DaysOverdue).toInt()});
        return all;
    }
    QStringList gridText(int row) {
        QStringList texts;
        for (int column = 0; column < grid()->columnCount(); ++column)
            texts.append(cell(row, column));
        return texts;
    }
};

TEST_F(DebtorsTest, ListsOpenLoansPastThePeriodMostOverdueFirst) {
    // Attached before the list is filled, so it watches the model while its rows change; Fatal
    // ends the run at a broken model rule.
    QAbstractItemModelTester tester(grid(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    showList();
    // 60, 45 and 31 days less 30. The book held exactly 30 days is missing, as are the returned
    // one and the one dated ahead.
    EXPECT_EQ(rows(), (QList<QList<int>>{{3, 15, 30}, {1, 11, 15}, {1, 10, 1}}));
    EXPECT_EQ(status(), "Читателей: 2, книг: 3");
    EXPECT_EQ(gridText(1),
              (QStringList{"1", "Т-101", "Иванов Иван Иванович", "Цех 3", "Токарь", "11", "К-11",
                           "Идиот", shortDate(daysAgo(45)), "45", "15"}));
    EXPECT_EQ(window->windowTitle(), "Задолжники");
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(DebtorsTest, NumbersStandWithoutGroupSeparators) {
    addReaders({reader(1205, "Фёдоров Фёдор", "Т-1205", "Цех 3", "Токарь")});
    addBooks({book(4321, "Азбука", "Толстой Л.Н.", "К-4321", 1207)});
    // 1031 days on loan less 30 is 1001 overdue, so four columns hold numbers above 999, which a
    // locale could split into groups.
    addLoans({loan(1207, 4321, 1205, daysAgo(1031))});
    showList();
    EXPECT_EQ(cell(0, OverdueLoansModel::Reader), "1205");
    EXPECT_EQ(cell(0, OverdueLoansModel::Book), "4321");
    EXPECT_EQ(cell(0, OverdueLoansModel::DaysOnLoan), "1031");
    EXPECT_EQ(cell(0, OverdueLoansModel::DaysOverdue), "1001");
}

TEST_F(DebtorsTest, LongerPeriodLeavesFewerAndIsRemembered) {
    // 60 - 44 = 16 and 45 - 44 = 1; the loan of 31 days drops out.
    window->PeriodBox->setText("44");
    showList();
    EXPECT_EQ(rows(), (QList<QList<int>>{{3, 15, 16}, {1, 11, 1}}));
    EXPECT_EQ(status(), "Читателей: 2, книг: 2");
    EXPECT_EQ(LoanPeriod::days(), 44);
    Debtors another;
    dialogs().showModal(another);
    EXPECT_EQ(another.PeriodBox->value(), 44);
}

TEST_F(DebtorsTest, PeriodOutsideItsBoundsIsRefused) {
    showList();
    for (const QString text : {"0", "3651", "", "тридцать", "-5"}) {
        shown.clearRecords();
        window->PeriodBox->setText(text);
        showList();
        EXPECT_EQ(shown.messages, QStringList{"Срок выдачи — целое число дней от 1 до 3650"})
            << text.toStdString();
        EXPECT_EQ(grid()->rowCount(), 3) << text.toStdString();
    }
    EXPECT_EQ(LoanPeriod::days(), 30);
    window->PeriodBox->setText("3650");
    showList();
    // The records are not cleared after the loop, so one message may still be the refusal of "-5";
    // a second would mean that 3650 was refused.
    EXPECT_TRUE(shown.messages.isEmpty() || shown.messages.size() == 1);
    EXPECT_EQ(grid()->rowCount(), 0);
}

TEST_F(DebtorsTest, PlacesOfWorkSortedWithoutRegardToCaseNarrowTheList) {
    QStringList items;
    for (int i = 0; i < window->JobBox->count(); ++i)
        items << window->JobBox->itemText(i);
    // Reader 5 has no place of work and adds no item. Sorted with regard to case, "цех 2" would
    // come after "Цех 3"; here it stands between "Цех 1" and "Цех 3".
    EXPECT_EQ(items, (QStringList{"все читатели", "бухгалтерия", "Цех 1", "цех 2", "Цех 3"}));
    window->JobBox->setCurrentIndex(4);
    showList();
    EXPECT_EQ(rows(), (QList<QList<int>>{{1, 11, 15}, {1, 10, 1}}));
    EXPECT_EQ(status(), "Читателей: 1, книг: 2");
    window->JobBox->setCurrentIndex(1);
    showList();
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_EQ(status(), "Читателей: 0, книг: 0");
}

TEST_F(DebtorsTest, TitleClickSortsByThatColumn) {
    showList();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QHeaderView* header = window->DebtorsGrid->horizontalHeader();
    const auto clickTitle = [&](int column) {
        // Clicks the middle of the title, away from its edges, where a drag would resize the
        // column. sectionViewportPosition allows for scrolling.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                   header->height() / 2));
    };
    const auto names = [&] {
        return QStringList{cell(0, OverdueLoansModel::Name), cell(1, OverdueLoansModel::Name),
                           cell(2, OverdueLoansModel::Name)};
    };
    const QStringList ascending{"Иванов Иван Иванович", "Иванов Иван Иванович",
                                "Сидоров Пётр Ильич"};
    const QStringList descending{ascending[2], ascending[0], ascending[0]};
    clickTitle(OverdueLoansModel::Name);
    const QStringList first = names();
    EXPECT_TRUE(first == ascending || first == descending) << first.join(", ").toStdString();
    QTest::qWait(QApplication::doubleClickInterval() + 50); // two clicks, not a double click
    clickTitle(OverdueLoansModel::Name);
    EXPECT_EQ(names(), first == ascending ? descending : ascending);
    // Equal names keep the order they had: the most overdue book first.
    clickTitle(OverdueLoansModel::DaysOverdue);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // One more click if the largest number is not on top, so that the check below sees the
    // descending order whichever way the clicks began.
    if (cell(0, OverdueLoansModel::DaysOverdue) != "30")
        clickTitle(OverdueLoansModel::DaysOverdue);
    EXPECT_EQ(rows(), (QList<QList<int>>{{3, 15, 30}, {1, 11, 15}, {1, 10, 1}}));
}

// RFC 4180 fields separated by ';'.
QList<QStringList> readCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing one; there a semicolon or a line break is
    // ordinary text.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one, so both are consumed. This has to be
            // tested before the closing quote, or the first of the pair would end the field.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u';') {
            row << field;
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // Only CR LF outside quotes ends a row. A lone CR or LF there falls through to the
            // last branch and becomes part of the field, where the comparison with the grid would
            // show it.
            row << field;
            field.clear();
            rows << row;
            row.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    EXPECT_FALSE(quoted);
    // Fields and rows are stored when their end is met, so leftovers here mean a missing CR LF.
    EXPECT_TRUE(row.isEmpty() && field.isEmpty()) << "the last row ends in CR LF";
    return rows;
}

TEST_F(DebtorsTest, TableFileReadBackEqualsTheGrid) {
    showList();
    const QString file = library.folder() + "/долги.csv";
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The file already exists with other content: if the export appended to it, or left some of it
    // behind, the checks below would fail.
    old.write("прежнее содержимое, длиннее нового? нет, но оно должно уйти целиком\n");
    old.close();
    shown.fileAnswers.push_back(file);
    window->TableButton->click();
    ASSERT_TRUE(shown.errors.isEmpty()) << shown.errors.join("\n").toStdString();
    EXPECT_EQ(shown.viewed, QStringList{file});
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The file begins with the three-byte UTF-8 mark, which mid(3) takes off before the text is
    // parsed.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> read = readCsv(QString::fromUtf8(bytes.mid(3)));
    ASSERT_EQ(read.size(), 1 + grid()->rowCount());
    QStringList titles;
    for (int column = 0; column < grid()->columnCount(); ++column)
        titles << grid()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(read[0], titles);
    for (int row = 0; row < grid()->rowCount(); ++row)
        EXPECT_EQ(read[row + 1], gridText(row)) << row;
    EXPECT_EQ(read[1][OverdueLoansModel::Title], awkwardTitle());
    // Numbers stand unquoted, a date as dd.mm.yyyy; the awkward fields quoted.
    const QString issued = daysAgo(60).toString("dd.MM.yyyy");
    // The line break inside the title stays a bare LF, while the row itself ends in CR LF.
    EXPECT_TRUE(
        bytes.contains(("3;Т-303;Сидоров Пётр Ильич;Цех 1;\"Мастер; смены\";15;К-15;\"Справочник; "
                        "\"\"Мастера\"\"\nтом 2\";" +
                        issued + ";60;30\r\n")
                           .toUtf8()));
}

TEST_F(DebtorsTest, TableFileNotChosenWritesNothing) {
    showList();
    window->TableButton->click();
    EXPECT_TRUE(shown.viewed.isEmpty());
    EXPECT_TRUE(shown.errors.isEmpty());
}

TEST_F(DebtorsTest, TableFileInAMissingFolderIsAnErrorAndNothingIsOpened) {
    showList();
    shown.fileAnswers.push_back(library.folder() + "/нет/такой/папки/долги.csv");
    window->TableButton->click();
    EXPECT_EQ(shown.errors.size(), 1);
    EXPECT_TRUE(shown.viewed.isEmpty());
}

TEST_F(DebtorsTest, PrintedListIsFixedWidthTextInCodePage1251) {
    showList();
    window->PrintButton->click();
    ASSERT_TRUE(shown.errors.isEmpty()) << shown.errors.join("\n").toStdString();
    EXPECT_EQ(shown.viewed, QStringList{"text"});
    QFile file(library.folder() + "/text");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Each LF has its CR, and with the line count below this shows that the line break in the
    // title of book 15 did not split its row.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const QStringList lines = textLines(bytes);
    // Five lines of heading (title, date, rule, column names, rule) and three loans.
    ASSERT_EQ(lines.size(), 5 + 3);
    const int width = int(lines[2].size());
    EXPECT_EQ(lines[2], QString(width, u'_'));
    EXPECT_EQ(lines[4], QString(width, u'~'));
    EXPECT_EQ(lines[0].trimmed(), "Список задолжников");
    EXPECT_EQ(lines[0].size(), width + 1);
    EXPECT_EQ(lines[1].trimmed(), "на " + shortDate(today()) + ", срок выдачи 30 дн.");
    EXPECT_EQ(lines[3].size(), width);
    // The bars of the header stand where the bars of every row stand.
    QList<qsizetype> bars;
    for (qsizetype i = 0; i < lines[3].size(); ++i)
        if (lines[3][i] == u'|')
            bars << i;
    EXPECT_EQ(bars.size(), 10);
    for (int row = 5; row < 8; ++row)
        for (qsizetype bar : bars)
            EXPECT_EQ(lines[row][bar], u'|') << row;
    EXPECT_TRUE(lines[5].startsWith("     3|Т-303  |Сидоров Пётр Ильич"));
    EXPECT_TRUE(lines[6].contains("|Идиот"));
    // Numbers are right-aligned: 5 characters for the days on loan and 6 for the days overdue.
    EXPECT_TRUE(lines[6].endsWith(QString("|   45|    15")));
    EXPECT_EQ(decode1251(bytes.left(bytes.indexOf('\r'))), lines[0]);
}

TEST_F(DebtorsTest, RemindersAreOneReaderAPageWithTheBooksHeldPastThePeriod) {
    showList();
    window->LettersButton->click();
    ASSERT_TRUE(shown.errors.isEmpty()) << shown.errors.join("\n").toStdString();
    EXPECT_EQ(shown.viewed, QStringList{"reminders.pdf"});
    const QString pdf = library.folder() + "/reminders.pdf";
    const QStringList pages = pdfPages(pdf);
    // Three overdue books but two readers. The pages follow the list, so reader 3 with the most
    // overdue book comes first.
    ASSERT_EQ(pages.size(), 2);
    const QString& first = pages[0];
    EXPECT_TRUE(first.contains("Библиотека завода «Прогресс»"));
    EXPECT_TRUE(first.contains(shortDate(today())));
    EXPECT_TRUE(first.contains("Уважаемый(ая) Сидоров Пётр Ильич!"));
    EXPECT_TRUE(first.contains("Цех 1"));
    EXPECT_TRUE(first.contains("Мастер; смены"));
    EXPECT_TRUE(first.contains("Справочник;"));
    EXPECT_TRUE(first.contains("К-15"));
    EXPECT_FALSE(first.contains("Иванов"));
    const QString& second = pages[1];
    EXPECT_TRUE(second.contains("Уважаемый(ая) Иванов Иван Иванович!"));
    for (const QString held :
         {"Война и мир", "Толстой Л.Н.", "Идиот", "Достоевский Ф.М.", "К-10", "К-11"})
        EXPECT_TRUE(second.contains(held)) << held.toStdString();
    EXPECT_TRUE(second.contains(shortDate(daysAgo(45))));
    EXPECT_TRUE(second.contains("Токарь"));
    for (const QString other : {"Мать", "Обломов", "Нос", "Петрова", "Сидоров"}) {
        EXPECT_FALSE(second.contains(other)) << other.toStdString();
        // Page one is addressed to Сидоров, so for that name the check looks for Петрова instead.
        EXPECT_FALSE(first.contains(other == "Сидоров" ? "Петрова" : other)) << other.toStdString();
    }
    EXPECT_TRUE(pdfFontsEmbedded(pdf));
    QProcess info;
    info.start("pdfinfo", {pdf});
    // Needs the pdfinfo program; if it cannot be started, waitForFinished returns false and the
    // test stops here.
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(info.readAllStandardOutput().contains("(A4)"));
}

TEST_F(DebtorsTest, LibraryNameTypedIsRememberedAndPrinted) {
    window->LibraryName->clear();
    window->LibraryName->setFocus();
    // Each letter is sent with its text and an unknown key code, since the line edit inserts the
    // text. The setting is checked before the window closes, so it has to be saved while typing.
    for (const QChar ch : QString("Заводская"))
        QTest::sendKeyEvent(QTest::Click, window->LibraryName, Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
    EXPECT_EQ(UserSettings::libraryName(), "Заводская");
    window->close();
    dialogs().showModal(*window);
    EXPECT_EQ(window->LibraryName->text(), "Заводская");
}

TEST_F(DebtorsTest, RemindersGoToThePrinterWhenChosen) {
    const QString pdf = library.folder() + "/printed.pdf";
    QPrinter& device = printer().device();
    device.setOutputFileName(pdf); // the printer writes a PDF file here
    showList();
    window->OutputChoice->clickItem(1);
    window->LettersButton->click();
    // printer() is shared, so the file name is taken off again right after the click, before an
    // ASSERT can leave the test early.
    device.setOutputFileName({});
    ASSERT_TRUE(shown.errors.isEmpty()) << shown.errors.join("\n").toStdString();
    EXPECT_TRUE(shown.viewed.isEmpty());
    EXPECT_EQ(status(), "Напоминаний отправлено на принтер: 2");
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains("Иванов Иван Иванович"));
}

TEST_F(DebtorsTest, NoRemindersForAnEmptyList) {
    window->JobBox->setCurrentIndex(1);
    showList();
    window->LettersButton->click();
    EXPECT_EQ(shown.messages, QStringList{"В списке нет задолжников: напоминать некому."});
    EXPECT_FALSE(QFile::exists(library.folder() + "/reminders.pdf"));
}

TEST_F(DebtorsTest, ManyBooksOfOneReaderGoOnOverFurtherPages) {
    QList<BookRow> books;
    QList<LoanRow> loans;
    // Numbers from 100 and 1000 keep clear of the fixture's own. Reader 4 had no loans, and 40
    // days make each of these ten days overdue.
    for (int i = 0; i < 60; ++i) {
        books << book(100 + i, "Книга номер " + QString::number(100 + i), "Автор", "Ш-1", 1000 + i);
        loans << loan(1000 + i, 100 + i, 4, daysAgo(40));
    }
    addBooks(books);
    addLoans(loans);
    window->JobBox->setCurrentIndex(window->JobBox->findText("цех 2"));
    showList();
    window->LettersButton->click();
    const QStringList pages = pdfPages(library.folder() + "/reminders.pdf");
    ASSERT_GE(pages.size(), 2);
    const QString all = pages.join(QString());
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(all.contains("Книга номер " + QString::number(100 + i))) << i;
    EXPECT_TRUE(pages[0].contains("Уважаемый(ая) Орлова Ольга!"));
}

TEST_F(DebtorsTest, F9Closes) {
    window->show();
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window->DebtorsGrid, Qt::Key_F9);
    EXPECT_FALSE(window->isVisible());
}

// The desk: the reader's overdue loans stand out, and the heading counts them.
class DeskOverdueTest : public ::testing::Test {
protected:
    TestLibrary library;
    ScriptedDialogs& shown = installScriptedDialogs();
    std::unique_ptr<TGIVE> desk;

    void SetUp() override {
        LoanPeriod::setDays(30);
        addReaders({reader(1, "Иванов Иван Иванович", "Т-101", "Цех 3", "Токарь"),
                    reader(2, "Петрова Анна Сергеевна", "Т-202", "Бухгалтерия", "Экономист")});
        addBooks({book(10, "Война и мир", "Толстой Л.Н.", "К-10", 1),
                  book(11, "Идиот", "Достоевский Ф.М.", "К-11", 2),
                  book(12, "Мать", "Горький М.", "К-12", 3),
                  book(13, "Нос", "Гоголь Н.В.", "К-13", 4), book(14, "Обломов", "", "К-14")});
        // Reader 1 holds books for 31, 30 and 90 days, so two are overdue; reader 2 holds one for
        // 2 days.
        addLoans({loan(1, 10, 1, daysAgo(31)), loan(2, 11, 1, daysAgo(30)),
                  loan(3, 12, 1, daysAgo(90)), loan(4, 13, 2, daysAgo(2))});
        desk = std::make_unique<TGIVE>();
        dialogs().showModal(*desk);
    }
    void TearDown() override { desk.reset(); }

    void findReader(int number) {
        desk->SpinEdit1->setText(QString::number(number));
        desk->BitBtn4->click();
    }
    QString heading() { return desk->findChild<QLabel*>("LoansHeading")->text(); }
    QVariant role(int book, int column, int role) {
        QAbstractItemModel* model = desk->DBGrid1->model();
        // The book is looked up in the query behind the grid, and its row number is then used for
        // the model; the two must keep the same order.
        Query* loans = DataM->QB;
        for (int row = 0; row < loans->recordCount(); ++row)
            if (loans->valueAt(row, loans->fieldIndex("NUMBERB")).toInt() == book)
                return model->index(row, column).data(role);
        // The failure is recorded here, because the invalid value returned would pass the checks
        // that expect no colour or no tip.
        ADD_FAILURE() << "book " << book << " not listed";
        return {};
    }
};

TEST_F(DeskOverdueTest, OverdueLoansAreDarkRedWithTheirDaysAndCounted) {
    EXPECT_EQ(heading(), "Выданные книги у читателя:");
    findReader(1);
    EXPECT_EQ(heading(), "Выданные книги у читателя: (просрочено: 2)");
    // The whole row is marked, so four columns are checked. 31 - 30 = 1 and 90 - 30 = 60; the loan
    // of exactly 30 days has neither colour nor tip.
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(role(10, column, Qt::ForegroundRole).value<QColor>(), QColor(139, 0, 0));
        EXPECT_EQ(role(10, column, Qt::ToolTipRole).toString(), "просрочено на 1 дн.");
        EXPECT_EQ(role(12, column, Qt::ToolTipRole).toString(), "просрочено на 60 дн.");
        EXPECT_FALSE(role(11, column, Qt::ForegroundRole).isValid());
        EXPECT_FALSE(role(11, column, Qt::ToolTipRole).isValid());
    }
    findReader(2);
    EXPECT_EQ(heading(), "Выданные книги у читателя:");
    EXPECT_FALSE(role(13, 0, Qt::ForegroundRole).isValid());
    EXPECT_TRUE(shown.messages.isEmpty());
}

TEST_F(DeskOverdueTest, ReturningAnOverdueBookLowersTheCountAndReopeningClearsIt) {
    findReader(1);
    desk->SpeedButton2->click();
    desk->SpinEdit3->setText("12");
    desk->BitBtn5->click();
    Query* loans = DataM->QB;
    // Makes the loan of book 12 the current record before the return button is clicked.
    for (int row = 0; row < loans->recordCount(); ++row)
        if (loans->valueAt(row, loans->fieldIndex("NUMBERB")).toInt() == 12)
            loans->setRecNo(row);
    desk->BitBtn3->click();
    EXPECT_EQ(heading(), "Выданные книги у читателя: (просрочено: 1)");
    // Closing and showing the same desk object again forgets the reader, so the heading loses its
    // count.
    desk->close();
    dialogs().showModal(*desk);
    EXPECT_EQ(heading(), "Выданные книги у читателя:");
}

TEST_F(DeskOverdueTest, ShorterPeriodMarksMoreAtTheNextLookUp) {
    // The desk is already shown, so the new period must be read at the look-up: 2 days on loan
    // less 1 is 1.
    LoanPeriod::setDays(1);
    findReader(2);
    EXPECT_EQ(heading(), "Выданные книги у читателя: (просрочено: 1)");
    EXPECT_EQ(role(13, 0, Qt::ToolTipRole).toString(), "просрочено на 1 дн.");
    LoanPeriod::setDays(30);
}

} // namespace
