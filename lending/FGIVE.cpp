#include "lending/FGIVE.h"
#include "data/DAT.h"
#include "data/Transaction.h"
#include "lending/OverdueMarks.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScanCode.h"
#include "toolkit/ScanInput.h"
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <limits>

TGIVE* GIVE = nullptr;

namespace {

const int NumberMax = 9999999;
const int NumberLength = 7;
const int BoxLeft = 8;
const int BoxWidth = 262;
const int BoxHeight = 20;

const QString LoanAlreadyClosed =
    "Эта выдача уже закрыта: книгу приняли раньше (возможно, на другом рабочем месте). "
    "Ничего не записано, список выданных книг обновлён.";

SpeedButton* createModeButton(QWidget* parent, const QString& name, const QString& caption,
                              const QString& hint) {
    auto* button = ::create<SpeedButton>(parent, name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setGroupIndex(2);
    button->setAllowAllUp(true);
    button->setFixedSize(90, 27);
    return button;
}

SpinEdit* createNumberBox(QWidget* parent, const QString& name, int top) {
    auto* box = ::create<SpinEdit>(parent, name);
    box->setBounds(1, NumberMax);
    box->setMaxLength(NumberLength);
    box->setValue(1);
    box->setGeometry(56, top, 90, 22);
    createCaption(parent, "Номер", box, BoxLeft, top + 3);
    return box;
}

// A display box under its caption; returns the box. lines: height in text lines.
StaticText* createDeskBox(QWidget* parent, const QString& name, const QString& caption, int top,
                          bool bold, int lines = 1) {
    StaticText* box =
        createDisplayBox(parent, name, caption, {BoxLeft, top + 15, BoxWidth, BoxHeight * lines});
    box->setWordWrap(lines > 1);
    if (bold) {
        QFont font = box->font();
        font.setBold(true);
        box->setFont(font);
    }
    return box;
}

// Setting the statement closes the query first, if it is open.
void openWithInteger(Query* query, const QString& sql, const QString& param, int value) {
    query->setSql(sql);
    query->paramByName(param).setAsInteger(value);
    query->open();
}

} // namespace

TGIVE::TGIVE(QWidget* parent) : Form(parent) {
    setObjectName("GIVE");
    setFrameless(true);
    resize(776, 519);

    buildTopBar();
    Splitter1 = ::create<QSplitter>(this, "Splitter1", Qt::Horizontal);
    Panel2 = ::create<Panel>(Splitter1, "Panel2");
    Panel2->setMinimumWidth(279);
    buildReaderSection();
    buildBookSection();
    buildLoanPanel();
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({279, 776 - 279});
    StatusBar1 = ::create<StatusBar>(this, "StatusBar1");
    StatusBar1->setPanelCount(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(StatusBar1);

    setTabOrder(SpinEdit1, BitBtn4);
    setTabOrder(BitBtn4, SpinEdit3);
    setTabOrder(SpinEdit3, BitBtn5);
    setTabOrder(BitBtn5, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, Edit6);

    buildPopupMenu();
    connectHandlers();
}

TGIVE::~TGIVE() {
    if (GIVE == this)
        GIVE = nullptr;
}

void TGIVE::buildTopBar() {
    Panel1 = ::create<Panel>(this, "Panel1");
    Panel1->setColor(QColor(0, 128, 128));
    Panel1->setFixedHeight(41);
    SpeedButton1 = createModeButton(Panel1, "SpeedButton1", "Выдача", "Режим выдачи книг");
    SpeedButton2 = createModeButton(Panel1, "SpeedButton2", "Прием", "Режим приема книг");
    SpeedButton1->setChecked(true);
    BitBtn1 = createButton(Panel1, "BitBtn1", "Закрыть", "Закрыть форму");

    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->addWidget(SpeedButton1);
    layout->addWidget(SpeedButton2);
    layout->addStretch(1);
    layout->addWidget(BitBtn1);
}

void TGIVE::buildReaderSection() {
    createHeading(Panel2, "ReaderHeading", " Данные по читателю: ")->move(BoxLeft, 2);
    SpinEdit1 = createNumberBox(Panel2, "SpinEdit1", 20);
    BitBtn4 = createButton(Panel2, "BitBtn4", "Поиск", "Выполнить поиск читателя");
    BitBtn4->setGeometry(170, 19, 100, 25);
    StaticText5 = createDeskBox(Panel2, "StaticText5", "Табельный", 48, true);
    StaticText6 = createDeskBox(Panel2, "StaticText6", "Фамилия  Имя Отчество ", 84, true);
    StaticText7 = createDeskBox(Panel2, "StaticText7", "Место работы", 120, true);
    StaticText8 = createDeskBox(Panel2, "StaticText8", "Должность", 156, true);
}

void TGIVE::buildBookSection() {
    createHeading(Panel2, "BookHeading", " Данные по литературе: ")->move(BoxLeft, 196);
    SpinEdit3 = createNumberBox(Panel2, "SpinEdit3", 214);
    BitBtn5 = createButton(Panel2, "BitBtn5", "Поиск", "Выполнить поиск книги");
    BitBtn5->setGeometry(170, 213, 100, 25);
    StaticText9 = createDeskBox(Panel2, "StaticText9", "Код", 242, false);
    StaticText10 = createDeskBox(Panel2, "StaticText10", "Название", 278, false, 2);
    StaticText11 = createDeskBox(Panel2, "StaticText11", "Автор", 334, false);

    BitBtn2 = createButton(Panel2, "BitBtn2", "Выдать", "Выполнить выдачу");
    BitBtn2->setGeometry(BoxLeft, 374, 126, 28);
    BitBtn3 = createButton(Panel2, "BitBtn3", "Принять", "Выполнить приемку");
    BitBtn3->setGeometry(BoxLeft + 136, 374, 126, 28);
    BitBtn3->setEnabled(false);

    Edit6 = ::create<QLineEdit>(Panel2, "Edit6");
    Edit6->setGeometry(BoxLeft, 424, BoxWidth, 22);
    createCaption(Panel2, "Примечание", Edit6, BoxLeft, 408);
}

void TGIVE::buildLoanPanel() {
    Panel3 = ::create<Panel>(Splitter1, "Panel3");
    DBGrid1 = ::create<DBGrid>(Panel3, "DBGrid1");
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->addColumn({.field = "NUMBERB", .title = "Номер", .width = 45});
    DBGrid1->addColumn({.field = "CODD", .title = "Код", .width = 50});
    DBGrid1->addColumn({.field = "NAMEB", .title = "Название", .width = 195});
    DBGrid1->addColumn({.field = "AVTOR", .title = "Автор", .width = 180});
    DBGrid1->setDataSource(DataM->DQB);

    // The loan boxes only show the selected loan: "Принять" reads the loan
    // number from DBEdit1, so a typed number must not return another loan.
    auto* boxes = new QGridLayout;
    const auto addBox = [&](DBEdit*& box, const QString& name, const QString& field,
                            const QString& caption, int column, int stretch) {
        box = ::create<DBEdit>(Panel3, name);
        box->setReadOnly(true);
        box->setDataSource(DataM->DQB);
        box->setDataField(field);
        boxes->addWidget(createCaption(Panel3, caption, box, 0, 0), 0, column);
        boxes->addWidget(box, 1, column);
        boxes->setColumnStretch(column, stretch);
    };
    addBox(DBEdit1, "DBEdit1", "NUMBERG", "Номер", 0, 1);
    addBox(DBEdit2, "DBEdit2", "DATAG", "Дата", 1, 1);
    addBox(DBEdit3, "DBEdit3", "PRIMAG", "Примечание", 2, 4);

    auto* layout = new QVBoxLayout(Panel3);
    layout->setContentsMargins(6, 4, 6, 6);
    QLabel* loansHeading = createHeading(Panel3, "LoansHeading", "Выданные книги у читателя:");
    new OverdueMarks(DBGrid1, loansHeading, "DATAG");
    layout->addWidget(loansHeading);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(createHeading(Panel3, "LoanHeading", "Данные по выдаче:"));
    layout->addLayout(boxes);
}

void TGIVE::buildPopupMenu() {
    addPopupItem("N2", "Выдача", Qt::Key_F5, [this] { N2Click(); });
    addPopupItem("N1", "Прием", Qt::Key_F6, [this] { N1Click(); });
    addPopupItem("N8", "Выдать", Qt::Key_F7, [this] { N8Click(); });
    addPopupItem("N9", "Принять", Qt::Key_F8, [this] { N9Click(); });
    addPopupItem("N3", "Закрыть", Qt::Key_F9, [this] { BitBtn1Click(); });
}

void TGIVE::connectHandlers() {
    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    onEvent(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    onEvent(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    onEvent(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    onEvent(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    onEvent(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    onEvent(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    // What is shown belongs to the number it was found by: a changed number
    // empties it, so "Выдать" waits for the next look-up.
    connect(SpinEdit1, &SpinEdit::changed, this, [this] { clearReaderBoxes(); });
    connect(SpinEdit3, &SpinEdit::changed, this, [this] { clearBookBoxes(); });
    // A card or book scanner types the code and then Enter.
    auto* readerScan = new ScanInput(SpinEdit1->editor());
    auto* bookScan = new ScanInput(SpinEdit3->editor());
    onEvent(readerScan, &ScanInput::started, this, [this] { noteShownBeforeScan(SpinEdit1); });
    onEvent(bookScan, &ScanInput::started, this, [this] { noteShownBeforeScan(SpinEdit3); });
    onEvent(readerScan, &ScanInput::entered, this,
            [this](const QString& input) { ReaderNumberEnter(input); });
    onEvent(bookScan, &ScanInput::entered, this,
            [this](const QString& input) { BookNumberEnter(input); });
}

// Each showing starts with no reader, no book and no loan list; the modes,
// the number boxes, the note and the status text stay as they were.
void TGIVE::FormActivate() {
    DataM->QB->close();
    SpinEdit1->editor()->setFocus();
    clearReaderBoxes();
    clearBookBoxes();
}

// The book number box follows the issue button only, so return mode entered
// straight from issue mode can still find a borrower by book number.
void TGIVE::SpeedButton1Click() {
    const bool down = SpeedButton1->isChecked();
    SpinEdit3->setEnabled(down);
    BitBtn2->setEnabled(down);
    BitBtn3->setEnabled(false);
    Edit6->setEnabled(down);
}

void TGIVE::SpeedButton2Click() {
    const bool down = SpeedButton2->isChecked();
    BitBtn3->setEnabled(down);
    BitBtn2->setEnabled(false);
    Edit6->setEnabled(false);
}

void TGIVE::N2Click() {
    SpeedButton1->setChecked(!SpeedButton1->isChecked());
    SpeedButton1Click();
}

void TGIVE::N1Click() {
    SpeedButton2->setChecked(!SpeedButton2->isChecked());
    SpeedButton2Click();
}

void TGIVE::N8Click() {
    if (BitBtn2->isEnabled())
        BitBtn2->click();
}

void TGIVE::N9Click() {
    if (BitBtn3->isEnabled())
        BitBtn3->click();
}

void TGIVE::BitBtn1Click() {
    close();
}

void TGIVE::ShowReaderLoans() {
    openWithInteger(DataM->QB,
                    "select G.NUMBERG, G.DATAG,G.PRIMAG, B.NUMBERB, B.CODD, B.NAMEB, B.AVTOR "
                    "from DBOOK B, DGIVE G where G.NUMBERP=:P AND G.STATUS=TRUE AND "
                    "G.NUMBERB=B.NUMBERB",
                    "P", SpinEdit1->value());
}

// Reader look-up; a number matching no reader, or more than one, empties the
// reader boxes and leaves the loan list as it was.
void TGIVE::BitBtn4Click() {
    if (SpinEdit1->text().isEmpty()) {
        SpinEdit1->setText("0");
        return;
    }
    Query* reader = DataM->QLB;
    openWithInteger(reader, "select * from DPEOPL where numberP=:n", "n", SpinEdit1->value());
    if (reader->recordCount() != 1) {
        clearReaderBoxes();
        return;
    }
    StaticText6->setText(reader->fieldByName("NAMEP").asString());
    StaticText5->setText(reader->fieldByName("TABNUMBER").asString());
    StaticText7->setText(reader->fieldByName("JOB").asString());
    StaticText8->setText(reader->fieldByName("OCCUPATION").asString());
    ShowReaderLoans();
}

// Book look-up: in return mode first the borrower of the book, if it is out;
// then, in any mode, the book itself if it is on the shelf.
void TGIVE::BitBtn5Click() {
    if (SpeedButton2->isChecked())
        findBorrower();
    findBookOnShelf();
}

// Enter in the reader number box looks the reader up; once found, the book
// number is next in issue mode and the reader's loans otherwise.
void TGIVE::ReaderNumberEnter(const QString& input) {
    if (!takeScan(SpinEdit1, input, true))
        return;
    BitBtn4Click();
    if (StaticText6->text().isEmpty())
        return;
    if (SpeedButton1->isChecked())
        focusIfEnabled(SpinEdit3->editor());
    else
        focusIfEnabled(DBGrid1);
}

// Enter in the book number box looks the book up. In issue mode a book found
// on the shelf leaves "Выдать" next; in return mode the book's loan is
// selected in its borrower's list, with "Принять" next.
void TGIVE::BookNumberEnter(const QString& input) {
    if (!takeScan(SpinEdit3, input, false))
        return;
    BitBtn5Click();
    if (SpeedButton2->isChecked()) {
        if (selectLoanOfBook(SpinEdit3->value()))
            focusIfEnabled(BitBtn3);
    } else if (SpeedButton1->isChecked() && !StaticText10->text().isEmpty()) {
        focusIfEnabled(BitBtn2);
    }
}

// Puts the number a scan (or the typed text) stands for into the box; a
// scan that is no number, a card where a book is wanted or a book label
// where a reader is wanted is refused and changes nothing. Empty text goes
// to the look-up as before, which answers it with "0".
bool TGIVE::takeScan(SpinEdit* box, const QString& input, bool readerBox) {
    const bool scanned = m_beforeScan.taken;
    m_beforeScan.taken = false;
    if (input.trimmed().isEmpty())
        return true;
    const ScanCode::Reading reading = ScanCode::read(input);
    QString refusal = reading.refusal;
    if (reading.kind == ScanCode::Reading::Card && !readerBox)
        refusal = "Это карточка читателя, а не книга";
    if (reading.kind == ScanCode::Reading::Book && readerBox)
        refusal = "Это этикетка книги, а не карточка читателя";
    if (!refusal.isEmpty()) {
        if (scanned)
            refuseScan(box, refusal);
        else
            dialogs().message(refusal);
        return false;
    }
    const QString number = QString::number(reading.number);
    if (box->text() != number)
        box->setText(number);
    return true;
}

void TGIVE::noteShownBeforeScan(SpinEdit* box) {
    m_beforeScan = {true, box->text(), {}};
    for (StaticText* shown : shownBoxes())
        m_beforeScan.boxes << shown->text();
}

// The box and what the desk showed go back to how they were before the scan.
void TGIVE::refuseScan(SpinEdit* box, const QString& refusal) {
    box->setText(m_beforeScan.number);
    const QList<StaticText*> shown = shownBoxes();
    for (int i = 0; i < shown.size(); ++i)
        shown[i]->setText(m_beforeScan.boxes.value(i));
    box->editor()->selectAll();
    dialogs().message(refusal);
}

QList<StaticText*> TGIVE::shownBoxes() const {
    return {StaticText5, StaticText6,  StaticText7, StaticText8,
            StaticText9, StaticText10, StaticText11};
}

bool TGIVE::selectLoanOfBook(int bookNumber) {
    Query* loans = DataM->QB;
    if (!loans->active())
        return false;
    for (int row = 0; row < loans->recordCount(); ++row) {
        loans->setRecNo(row);
        if (loans->fieldByName("NUMBERB").asInteger() == bookNumber)
            return true;
    }
    return false;
}

void TGIVE::focusIfEnabled(QWidget* control) {
    if (control->isEnabled())
        control->setFocus();
}

void TGIVE::findBorrower() {
    Query* loan = DataM->QLB;
    openWithInteger(loan,
                    "select G.NUMBERG,G.NUMBERP, G.DATAG,G.PRIMAG, B.NUMBERB, B.CODD, B.NAMEB, "
                    "B.AVTOR from DBOOK B, DGIVE G where G.NUMBERB=:P AND G.STATUS=TRUE AND "
                    "G.NUMBERB=B.NUMBERB",
                    "P", SpinEdit3->value());
    if (!loan->isEmpty()) {
        SpinEdit1->setText(QString::number(loan->fieldByName("NUMBERP").asInteger()));
        BitBtn4Click();
    }
    loan->close();
}

void TGIVE::findBookOnShelf() {
    if (SpinEdit3->text().isEmpty()) {
        SpinEdit3->setText("0");
        return;
    }
    Query* book = DataM->QLB;
    openWithInteger(book, "select * from DBOOK where numberB=:n AND NUMBERG=0", "n",
                    SpinEdit3->value());
    if (book->recordCount() != 1) {
        clearBookBoxes();
        return;
    }
    StaticText10->setText(book->fieldByName("NAMEB").asString());
    StaticText11->setText(book->fieldByName("AVTOR").asString());
    StaticText9->setText(book->fieldByName("CODD").asString());
}

// Issue: the loan goes to the reader and the book whose names the desk
// shows (changing a number box empties its names, so these are the numbers
// in the boxes).
void TGIVE::BitBtn2Click() {
    if (StaticText6->text().isEmpty() || StaticText10->text().isEmpty())
        return;
    QString refusal;
    const int loanNumber = storeLoan(refusal);
    if (loanNumber == 0) {
        dialogs().message(refusal);
        return;
    }
    ShowReaderLoans();
    StatusBar1->setPanelText(0, "   Выдача состоялась под номером: " + QString::number(loanNumber) +
                                    "   " + longTime(timeNow()));
    clearBookBoxes();
}

// The checks and the writes of an issue in one write transaction taken
// before the checks: no other desk on the same folder can take the same loan
// number or lend the same book in between, and the loan row and the book's
// mark are stored together or not at all. Returns the new loan number, or 0
// with the reason in refusal; the transaction is over by then, so a message
// box waiting for the user holds no lock.
int TGIVE::storeLoan(QString& refusal) {
    Query* q = DataM->QLB;
    Transaction transaction(DataM->Database1);
    q->setSql("select max(numberg) ff from dgive");
    q->open();
    const int lastLoan = q->fieldByName("ff").asInteger();
    q->close();
    if (lastLoan == std::numeric_limits<int>::max()) {
        refusal = QString("Номера выдач исчерпаны: после %1 номера нет. Выдача не записана.")
                      .arg(lastLoan);
        return 0;
    }

    openWithInteger(q, "SELECT COUNT(*) D FROM DBOOK WHERE NUMBERB=:B AND NUMBERG=0", "B",
                    SpinEdit3->value());
    if (q->fieldByName("D").asInteger() != 1) {
        refusal = "Книга уже выдана";
        return 0; // the count stays open in QLB
    }
    q->close();
    // A loan for a number that names no single reader could never be taken
    // back here: the return works from the reader's loan list.
    if (!exactlyOneReader()) {
        refusal = "Читатель с таким номером не найден";
        return 0;
    }

    const int loanNumber = lastLoan + 1;
    q->setSql("insert into dgive(NUMBERG,NUMBERB,NUMBERP,DATAG,STATUS,PRIMAG) "
              "values(:NUMG,:NUMB,:NUMP,:DAT,:STAT,:PRIM)");
    q->paramByName("NUMG").setAsInteger(loanNumber);
    q->paramByName("NUMB").setAsInteger(SpinEdit3->value());
    q->paramByName("NUMP").setAsInteger(SpinEdit1->value());
    q->paramByName("PRIM").setAsString(Edit6->text());
    q->paramByName("DAT").setAsDate(today());
    q->paramByName("STAT").setAsBoolean(true);
    q->execSQL();
    q->setSql("UPDATE dbook SET NUMBERG=:N1 WHERE NUMBERB=:N0");
    q->paramByName("N0").setAsInteger(SpinEdit3->value());
    q->paramByName("N1").setAsInteger(loanNumber);
    q->execSQL();
    transaction.commit();
    return loanNumber;
}

// Exactly one reader has the number in SpinEdit1; QLB is left closed.
bool TGIVE::exactlyOneReader() {
    Query* q = DataM->QLB;
    openWithInteger(q, "SELECT COUNT(*) D FROM DPEOPL WHERE NUMBERP=:P", "P", SpinEdit1->value());
    const bool found = q->fieldByName("D").asInteger() == 1;
    q->close();
    return found;
}

// Return of the selected loan. The list may be older than another desk's
// return of the same loan (and a new loan of the book since): then nothing is
// written and the desk says so.
void TGIVE::BitBtn3Click() {
    Query* loans = DataM->QB;
    if (!loans->active() || loans->isEmpty())
        return;
    const bool closed =
        closeLoan(DBEdit1->text().toInt(), loans->fieldByName("NUMBERB").asInteger());
    ShowReaderLoans();
    if (!closed) {
        dialogs().message(LoanAlreadyClosed);
        return;
    }
    StatusBar1->setPanelText(0, "       Книга принята!   " + longTime(timeNow()));
}

// In one write transaction taken before the checks: the loan is closed only
// while it is still open, and the book's mark goes back to 0 only while it
// names that loan. False when the loan was closed already (nothing written).
bool TGIVE::closeLoan(int loanNumber, int bookNumber) {
    Query* q = DataM->QLB;
    Transaction transaction(DataM->Database1);
    openWithInteger(q, "SELECT COUNT(*) D FROM DGIVE WHERE NUMBERG=:N1 AND STATUS=TRUE", "N1",
                    loanNumber);
    const bool open = q->fieldByName("D").asInteger() > 0;
    q->close();
    if (!open)
        return false;
    q->setSql("SELECT COUNT(*) D FROM DBOOK WHERE NUMBERB=:N0 AND NUMBERG=:N1");
    q->paramByName("N0").setAsInteger(bookNumber);
    q->paramByName("N1").setAsInteger(loanNumber);
    q->open();
    const bool marked = q->fieldByName("D").asInteger() > 0;
    q->close();

    q->setSql("UPDATE dgive SET STATUS=FALSE, DATAT=:N2 WHERE NUMBERG=:N1");
    q->paramByName("N1").setAsInteger(loanNumber);
    q->paramByName("N2").setAsDate(today());
    q->execSQL();
    if (marked) {
        q->setSql("UPDATE dbook SET NUMBERG=0 WHERE NUMBERB=:N0");
        q->paramByName("N0").setAsInteger(bookNumber);
        q->execSQL();
    }
    transaction.commit();
    return true;
}

void TGIVE::clearReaderBoxes() {
    for (StaticText* box : {StaticText5, StaticText6, StaticText7, StaticText8})
        box->clear();
}

void TGIVE::clearBookBoxes() {
    for (StaticText* box : {StaticText9, StaticText10, StaticText11})
        box->clear();
}
