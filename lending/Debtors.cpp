/*
 * Shows the overdue loans for a loan period and a place of work, and puts them out as a printed
 * list, a CSV table or reminder letters. Activating the window loads the stored settings and the
 * places of work; the show button then reads the loans into m_model and keeps the date and period
 * they were read for. The three outputs take their rows from the model, not from the database, so
 * they give what was last shown, even if the settings have been changed since. The helpers at the
 * top lay out the printed list and group the loans into letters.
 */
#include "lending/Debtors.h"
#include "data/DAT.h"
#include "lending/LoanPeriod.h"
#include "lending/OverdueLoans.h"
#include "output/CsvFile.h"
#include "output/Letters.h"
#include "output/ListText.h"
#include "text/LineFile.h"
#include "text/opstring.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/Printing.h"
#include "toolkit/RunTime.h"
#include "toolkit/UserSettings.h"
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

Debtors* debtors = nullptr;

namespace {

// The first entry of JobBox. It is recognised by its index 0, not by its text, so it has to stay
// first.
const QString EveryReader = QStringLiteral("все читатели");
const QString PrintFileName = QStringLiteral("text");
// A bare name that LettersButtonClick places in the current directory; each run to a file uses the
// same name.
const QString LettersFileName = QStringLiteral("reminders.pdf");

// A column of the printed list: its title, width, and whether its values
// stand to the right (numbers, never cut) or to the left (texts, cut to the width).
struct ListColumn {
    // The number of a column in OverdueLoansModel, as its value() takes it, not the position in
    // the printed line.
    int column;
    QString title;
    // Counted in characters, without the bar.
    int width;
    bool number;
};

// The order here is the order on paper. linePieces finds a cell's width by its position, so titles
// and cells must both be built by walking this list.
const QList<ListColumn>& listColumns() {
    using M = OverdueLoansModel;
    static const QList<ListColumn> columns{{M::Reader, "Чит.№", 6, true},
                                           {M::TabNumber, "Таб.№", 7, false},
                                           {M::Name, "Фамилия Имя Отчество", 25, false},
                                           {M::Job, "Место работы", 15, false},
                                           {M::Post, "Должность", 15, false},
                                           {M::Book, "Кн.№", 6, true},
                                           {M::Code, "Код", 7, false},
                                           {M::Title, "Название", 25, false},
                                           {M::Issued, "Выдана", 10, false},
                                           {M::DaysOnLoan, "Дней", 5, true},
                                           {M::DaysOverdue, "Проср.", 6, true}};
    return columns;
}

// The full length of a line, for the heading: eleven columns of 127 characters together and ten
// bars make 137.
int listWidth() {
    int width = int(listColumns().size()) - 1; // the bars between the columns
    for (const ListColumn& column : listColumns())
        width += column.width;
    return width;
}

// A cell's text on one line, as the print dialog's lists write it.
QString cellText(const OverdueLoan& loan, int column) {
    // Dates are picked out because QVariant would write them in ISO form instead of the short one.
    const QVariant value = OverdueLoansModel::value(loan, column);
    if (value.typeId() == QMetaType::QDate)
        return shortDate(value.toDate());
    return oneLine(value.toString());
}

// The pieces of one line: the cells in their widths with a bar between two.
QStringList linePieces(const QStringList& cells, bool header) {
    QStringList pieces;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const ListColumn& column = listColumns()[i];
        // The bar belongs to the piece after it, so a line has one bar fewer than columns, as
        // listWidth counts.
        QString piece = i > 0 ? QStringLiteral("|") : QString();
        // A number isn't passed through cutToWidth, since one that lost digits would read as
        // another number. Titles take the other branch even above number columns, so they are cut
        // to fit and stand to the left.
        if (column.number && !header)
            piece += PadLeft(cells[i], column.width);
        else
            piece += PadRight(cutToWidth(cells[i], column.width), column.width);
        pieces.append(piece);
    }
    return pieces;
}

void writeOverdueList(const QString& fileName, const QList<OverdueLoan>& loans, const QDate& date,
                      int period) {
    LineWriter out(fileName, LineWriter::Mode::InPlace, LineWriter::Messages::NamingTheFile);
    QStringList titles;
    for (const ListColumn& column : listColumns())
        titles.append(column.title);
    // The date and period come from the caller, because the overdue days in the rows hold only for
    // the ones the list was read with.
    writeListHeading(out,
                     {"Список задолжников",
                      QString("на %1, срок выдачи %2 дн.").arg(shortDate(date)).arg(period)},
                     linePieces(titles, true), listWidth());
    for (const OverdueLoan& loan : loans) {
        QStringList cells;
        for (const ListColumn& column : listColumns())
            cells.append(cellText(loan, column.column));
        // The pieces go out one after another on the same line; endLine closes it after the last.
        for (const QString& piece : linePieces(cells, false))
            out.write(piece);
        out.endLine();
    }
    // Closed here because PrintButtonClick opens the file in the viewer right after this returns.
    out.close();
}

// One letter a reader, the readers in the order of the list.
QList<ReminderLetter> lettersOf(const QList<OverdueLoan>& loans) {
    QList<ReminderLetter> letters;
    // Maps a reader's number to the index of the letter in letters. An index stays good when
    // append moves the list's elements; a pointer or reference would not.
    QHash<int, qsizetype> letterOf;
    for (const OverdueLoan& loan : loans) {
        auto found = letterOf.constFind(loan.reader);
        if (found == letterOf.cend()) {
            // The size before the append is the index the new letter gets, so the insertion must
            // come first.
            found = letterOf.insert(loan.reader, letters.size());
            letters.append({loan.name, loan.job, loan.post, {}});
        }
        // Loans of readers 5, 8 and 5 make two letters: the first for reader 5 with two books, the
        // second for 8 with one. The name and place of work are those of the reader's first loan
        // in the list.
        letters[*found].books.append(
            {loan.book, loan.code, loan.title, loan.authors, loan.issued, loan.daysOverdue});
    }
    return letters;
}

} // namespace

// The order of the build steps is the order on screen: settings, buttons, grid, status bar.
// buildSettings must run first, as it creates the layout that the later steps fetch and add to.
Debtors::Debtors(QWidget* parent) : Form(parent), m_model(new OverdueLoansModel(this)) {
    setObjectName("Debtors");
    setWindowTitle("Задолжники");
    resize(900, 560);
    buildSettings();

    DebtorsGrid = ::create<QTableView>(this, "DebtorsGrid");
    DebtorsGrid->setModel(m_model);
    DebtorsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DebtorsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DebtorsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DebtorsGrid->verticalHeader()->hide();
    // Set before sorting is enabled, because enabling it sorts at once by the header's indicator.
    // The longest overdue loans thus come first until the user clicks another column.
    DebtorsGrid->horizontalHeader()->setSortIndicator(OverdueLoansModel::DaysOverdue,
                                                      Qt::DescendingOrder);
    DebtorsGrid->setSortingEnabled(true);
    // One width for each model column, in the model's order. A column added to the model needs one
    // here too, or the loop reads past the array.
    const int widths[] = {55, 60, 190, 110, 110, 55, 60, 220, 80, 60, 70};
    for (int column = 0; column < OverdueLoansModel::ColumnCount; ++column)
        DebtorsGrid->setColumnWidth(column, widths[column]);

    buildButtons();
    StatusBar1 = ::create<StatusBar>(this, "StatusBar1");
    StatusBar1->setPanelCount(1);

    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(DebtorsGrid, 1);
    layout->addWidget(StatusBar1);

    addPopupItem("CloseItem", "Закрыть", Qt::Key_F9, [this] { CloseButtonClick(); });
    // Runs at each activation, so returning from another window also refreshes the settings.
    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    onEvent(ShowButton, &QPushButton::clicked, this, [this] { ShowButtonClick(); });
    onEvent(PrintButton, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    onEvent(TableButton, &QPushButton::clicked, this, [this] { TableButtonClick(); });
    onEvent(LettersButton, &QPushButton::clicked, this, [this] { LettersButtonClick(); });
    onEvent(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    // textEdited comes only from the user's typing, so the setText in FormActivate doesn't write
    // the setting back.
    onEvent(LibraryName, &QLineEdit::textEdited, this,
            [this] { UserSettings::setLibraryName(LibraryName->text()); });
}

// The global pointer is cleared only if it means this window; destroying another instance leaves
// it alone.
Debtors::~Debtors() {
    if (debtors == this)
        debtors = nullptr;
}

void Debtors::buildSettings() {
    auto* layout = new QVBoxLayout(this);
    auto* settings = new QHBoxLayout;
    PeriodBox = ::create<SpinEdit>(this, "PeriodBox");
    // The bounds match the ones ShowButtonClick checks the typed text against.
    PeriodBox->setBounds(LoanPeriod::Minimum, LoanPeriod::Maximum);
    PeriodBox->setMaxLength(4);
    PeriodBox->setFixedWidth(70);
    settings->addWidget(createCaption(this, "Срок выдачи, дней", PeriodBox, 0, 0));
    settings->addWidget(PeriodBox);
    JobBox = ::create<QComboBox>(this, "JobBox");
    JobBox->setMinimumWidth(200);
    settings->addWidget(createCaption(this, "Читатели", JobBox, 0, 0));
    settings->addWidget(JobBox, 1);
    ShowButton = createButton(this, "ShowButton", "Показать", "Показать просроченные выдачи");
    settings->addWidget(ShowButton);
    layout->addLayout(settings);

    auto* library = new QHBoxLayout;
    LibraryName = ::create<QLineEdit>(this, "LibraryName");
    library->addWidget(createCaption(this, "Название библиотеки", LibraryName, 0, 0));
    library->addWidget(LibraryName, 1);
    layout->addLayout(library);
}

void Debtors::buildButtons() {
    auto* buttons = new QHBoxLayout;
    PrintButton = createButton(this, "PrintButton", "Печать списка");
    TableButton = createButton(this, "TableButton", "В таблицу", "Сохранить список для таблиц");
    LettersButton =
        createButton(this, "LettersButton", "Напоминания", "Письма-напоминания читателям");
    // The order matters: LettersButtonClick takes index 1 as the printer and anything else as the
    // file.
    OutputChoice = createChoice(this, "OutputChoice", "Вывод", {"файл", "Принтер"});
    OutputChoice->setColumns(2);
    CloseButton = createButton(this, "CloseButton", "Закрыть", "Закрыть форму");
    buttons->addWidget(PrintButton);
    buttons->addWidget(TableButton);
    buttons->addWidget(LettersButton);
    buttons->addWidget(OutputChoice);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    qobject_cast<QVBoxLayout*>(layout())->addLayout(buttons);
}

// Each showing takes the settings as they stand (another window may have
// renamed the library) and the places of work as the readers have them now.
void Debtors::FormActivate() {
    // A period typed but not yet used by the show button gives way here to the stored one.
    PeriodBox->setValue(LoanPeriod::days());
    LibraryName->setText(UserSettings::libraryName());
    fillPlacesOfWork();
}

void Debtors::fillPlacesOfWork() {
    // Remembered as text and before clear(), since the same place may get another index in the new
    // list. Index 0 is remembered as an empty string.
    const QString chosen = JobBox->currentIndex() > 0 ? JobBox->currentText() : QString();
    JobBox->clear();
    JobBox->addItem(EveryReader);
    JobBox->addItems(placesOfWork(*DataM->Qd));
    // A place that no reader has any more isn't found; findText then gives -1, which max turns
    // into 0, the entry for every reader.
    JobBox->setCurrentIndex(std::max(0, JobBox->findText(chosen, Qt::MatchExactly)));
}

void Debtors::ShowButtonClick() {
    bool number = false;
    // The text is parsed here rather than the box's value taken, so an emptied field is reported:
    // toInt clears the flag for it.
    const int period = PeriodBox->text().trimmed().toInt(&number);
    if (!number || period < LoanPeriod::Minimum || period > LoanPeriod::Maximum) {
        dialogs().message(QString("Срок выдачи — целое число дней от %1 до %2")
                              .arg(LoanPeriod::Minimum)
                              .arg(LoanPeriod::Maximum));
        return;
    }
    // Stored only after the check, so a rejected entry leaves the old period, the shown list and
    // its date as they were.
    LoanPeriod::setDays(period);
    // An empty string stands for every reader.
    const QString job = JobBox->currentIndex() > 0 ? JobBox->currentText() : QString();
    // The date is taken once, for the query and for later printing: a list shown before midnight
    // and printed after it still carries the day its overdue days were counted to.
    m_listDate = today();
    m_listPeriod = period;
    m_model->setLoans(readOverdueLoans(*DataM->Qd, period, m_listDate, job));
    const QHeaderView* header = DebtorsGrid->horizontalHeader();
    // The new loans come in the order of the query, so the sorting chosen in the header is applied
    // to them again.
    m_model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    StatusBar1->setPanelText(0, QString("Читателей: %1, книг: %2")
                                    .arg(readerCount(m_model->loans()))
                                    .arg(m_model->loans().size()));
}

// The one source of rows for printing, the table and the letters.
const QList<OverdueLoan>& Debtors::shownLoans() const {
    return m_model->loans();
}

void Debtors::PrintButtonClick() {
    // Until the show button has been used there is no list date or period; today and the stored
    // period then fill the heading, above an empty list.
    writeOverdueList(PrintFileName, shownLoans(), m_listDate.isValid() ? m_listDate : today(),
                     m_listPeriod > 0 ? m_listPeriod : LoanPeriod::days());
    dialogs().startViewer(PrintFileName);
}

void Debtors::TableButtonClick() {
    FileDialogOptions options;
    options.filter = "Таблицы CSV|*.csv";
    options.defaultExt = "csv";
    options.fileName = "debtors.csv";
    const QString file = dialogs().saveFile(options);
    // An empty name means the user cancelled, and nothing is written.
    if (file.isEmpty())
        return;
    QList<QVariantList> rows;
    QVariantList titles;
    // The table takes the columns of the model, not those of listColumns, and the values as they
    // are, without cutting or padding. The rows below run through the same numbers, which keeps
    // each value under its title.
    for (int column = 0; column < OverdueLoansModel::ColumnCount; ++column)
        titles.append(OverdueLoansModel::title(column));
    rows.append(titles);
    for (const OverdueLoan& loan : shownLoans()) {
        QVariantList row;
        for (int column = 0; column < OverdueLoansModel::ColumnCount; ++column)
            row.append(OverdueLoansModel::value(loan, column));
        rows.append(row);
    }
    writeCsvFile(file, rows);
    dialogs().startViewer(file);
}

void Debtors::LettersButtonClick() {
    // Stops before any output, so an empty list neither starts a print job nor replaces the
    // letters of an earlier run.
    if (shownLoans().isEmpty()) {
        dialogs().message("В списке нет задолжников: напоминать некому.");
        return;
    }
    const QList<ReminderLetter> letters = lettersOf(shownLoans());
    const bool toPrinter = OutputChoice->itemIndex() == 1;
    // Just one of the two destinations is set: the printer's device or the full path of the PDF
    // file.
    PageTarget target;
    if (toPrinter)
        target.printer = &printer().device();
    else
        target.pdfFile = QDir::current().absoluteFilePath(LettersFileName);
    // The library's name is taken from the field as it stands now, not from when the list was
    // read.
    writeReminderLetters(target, LibraryName->text(), today(), letters);
    // Printing leaves no file to open, so the status bar reports the number of letters instead,
    // one for each reader.
    if (toPrinter)
        StatusBar1->setPanelText(
            0, QString("Напоминаний отправлено на принтер: %1").arg(letters.size()));
    else
        dialogs().startViewer(LettersFileName);
}

void Debtors::CloseButtonClick() {
    close();
}
