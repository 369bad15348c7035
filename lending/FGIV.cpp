/*
 * Runs the loan search and draws the daily loan chart of one window, both through queries owned by
 * the data module. A search closes QLB, checks the bounds on the current tab, picks a statement by
 * tab and loan choice, binds its parameters and opens the query again, which refills the grid and
 * supplies the print dialog. The chart goes the same way through Qgraf, whose rows become the
 * points of the series. QLB is a scratch query that the loan desk also runs its own statements
 * through, so a search result lasts only until the next user of QLB replaces it.
 */
#include "lending/FGIV.h"
#include "data/DAT.h"
#include "output/pr1.h"
#include "toolkit/Controls.h"
#include "toolkit/DBChart.h"
#include "toolkit/DataControls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/RunTime.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

// Reset by the destructor of the window it points to.
TGIV* GIV = nullptr;

namespace {

const int PanelWidth = 213;
// The tab sets stand 2 pixels from the left edge, so 2 + 209 leaves 2 pixels free on the right of
// the 213 pixel panel.
const int InnerWidth = 209;
const QColor PointColour(64, 128, 128);
// The points are diamonds three pixels across.
const int PointSize = 3;

// The order is shared by three places: these values, the captions added to BTabControl1 and the
// rows of searchStatements. A tab index is used directly as a row number, so a new or moved tab
// must change all three together.
enum SearchTab { NumberTab, BookTab, ReaderTab, IssueDateTab, ReturnDateTab, NoteTab };

// The search statement of each tab, for open loans only and for all loans.
struct SearchStatements {
    const char* openOnly;    // RadioG item 1, "этот момент"
    const char* wholePeriod; // RadioG item 0, "весь период"
};

// One row per SearchTab value, in the same order. The number and date rows take the parameters n1
// and n2, the note row takes n alone; setSearchStatement binds by these names. BETWEEN includes
// both ends.
const SearchStatements searchStatements[] = {
    {"select * from dGIVE where STATUS=TRUE AND numberG between :n1 and :n2",
     "select * from dGIVE where numberG between :n1 and :n2"},
    {"select * from dGIVE where STATUS=TRUE AND numberB between :n1 and :n2",
     "select * from dGIVE where numberB between :n1 and :n2"},
    {"select * from dGIVE where STATUS=TRUE AND numberP between :n1 and :n2",
     "select * from dGIVE where numberP between :n1 and :n2"},
    {"select * from dGIVE where STATUS=TRUE AND dataG between :n1 and :n2",
     "select * from dGIVE where  dataG between :n1 and :n2"},
    {"select * from dGIVE where STATUS=TRUE AND dataT between :n1 and :n2",
     "select * from dGIVE where dataT between :n1 and :n2"},
    {"select * from dGIVE where STATUS=TRUE AND PRIMAG like :n ",
     "select * from dGIVE where PRIMAG like :n "},
};

// The aliases M and dd are the field names the chart series reads, so both chart statements must
// keep them. Grouping gives one row per day that has loans; a day without any gives no row and so
// no point, not a point at zero.
const char* const IssuesPerDay =
    "select  COUNT(datag) M, DATAG dd from dGIVE where datag between :n1 and :n2 GROUP BY datag";
// Counts closed loans only, grouped by the day of return.
const char* const ReturnsPerDay =
    "select COUNT(datat) M, datat dd from dGIVE where ((status=false) AND (datat between :n1 and "
    ":n2)) group by datat";

bool numberTab(int tab) {
    return tab == NumberTab || tab == BookTab || tab == ReaderTab;
}

bool dateTab(int tab) {
    return tab == IssueDateTab || tab == ReturnDateTab;
}

// A heading that wraps when the panel is narrower than its text.
QLabel* createWrappingHeading(QWidget* parent, const QString& name, const QString& text) {
    QLabel* heading = createHeading(parent, name, text);
    heading->setWordWrap(true);
    return heading;
}

// A pair of range inputs side by side, as the two tab sets place them.
void placePair(QWidget* first, QWidget* second, int top) {
    // The first input ends at 6 + 96 = 102 and the second begins at 107, a gap of 5; the pair ends
    // at 203, inside the 209 pixels of a tab set.
    first->setGeometry(6, top, 96, 22);
    second->setGeometry(107, top, 96, 22);
}

} // namespace

TGIV::TGIV(QWidget* parent) : Form(parent) {
    setObjectName("GIV");
    setFrameless(true);
    resize(774, 519);
    // The controls are placed for a small dialog font, as in the catalogue windows.
    QFont small = font();
    // Set before any child is created, so that the tab heights read while the controls are built
    // are measured with this font already in force.
    small.setPixelSize(11);
    setFont(small);

    Panel2 = ::create<Panel>(this, "Panel2");
    Panel2->setFixedWidth(PanelWidth);
    // The order matters: the chart controls are placed from the final bottom edge of the search
    // tab set, so the search controls must be built first.
    buildSearchControls();
    buildChartControls();
    buildListPanel();
    StatusBar1 = ::create<StatusBar>(this, "StatusBar1");
    StatusBar1->setPanelCount(1);

    auto* panels = new QHBoxLayout;
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);
    panels->addWidget(Panel2);
    panels->addWidget(Panel3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(panels, 1);
    layout->addWidget(StatusBar1);

    buildPopupMenu();
    // Comes last because it connects to controls that the build methods create.
    connectHandlers();
}

TGIV::~TGIV() {
    // Another window may have taken over the pointer, and it must not be cleared by this one.
    if (GIV == this)
        GIV = nullptr;
}

// The inputs stand below the rows of tabs; the number boxes and the date
// pickers take the same places.
void TGIV::buildSearchControls() {
    StaticText1 = createWrappingHeading(Panel2, "StaticText1",
                                        "Поиск выдачи  и приемки книг по заданным критериям:");
    StaticText1->setGeometry(4, 4, 205, 30);

    BTabControl1 = ::create<TabControl>(Panel2, "BTabControl1");
    BTabControl1->setGeometry(2, 36, InnerWidth, 200);
    for (const char* caption :
         {"Номер", "Книга", "Читатель", "Дата выдачи", "Дата приемки", "Примечание"})
        BTabControl1->addTab(caption);
    // The handler for tab changes is not connected yet, so the visibility of the inputs is set by
    // hand below to suit this first tab.
    BTabControl1->setTabIndex(NumberTab);
    // Read after all the tabs are added, since the captions may fill several rows. Everything else
    // on the tab set is placed relative to this value.
    const int top = BTabControl1->tabsHeight() + 12;

    BSpinEdit3 = ::create<SpinEdit>(BTabControl1, "BSpinEdit3");
    BSpinEdit4 = ::create<SpinEdit>(BTabControl1, "BSpinEdit4");
    BSpinEdit3->setValue(1);
    BSpinEdit4->setValue(1);
    placePair(BSpinEdit3, BSpinEdit4, top);
    BDateTimePicker3 = ::create<DatePicker>(BTabControl1, "BDateTimePicker3");
    BDateTimePicker4 = ::create<DatePicker>(BTabControl1, "BDateTimePicker4");
    placePair(BDateTimePicker3, BDateTimePicker4, top);
    BDateTimePicker3->hide();
    BDateTimePicker4->hide();
    BEdit5 = ::create<QLineEdit>(BTabControl1, "BEdit5");
    BEdit5->setGeometry(6, top, 197, 22);
    BEdit5->hide();

    RadioG = createChoice(BTabControl1, "RadioG",
                          "Книги выданные за: ", {"весь период", "этот момент"}, 1);
    RadioG->setColumns(2);
    RadioG->setGeometry(3, top + 28, 203, 50);
    // Narrow margins give both items their whole captions side by side.
    RadioG->layout()->setContentsMargins(4, 2, 4, 2);

    BBitBtn3 = ::create<QPushButton>(BTabControl1, "BBitBtn3", "Поиск");
    BBitBtn3->setGeometry(128, top + 84, 75, 25);
    // Replaces the provisional height of 200. The button ends at top + 109, which leaves 7 pixels
    // below it.
    BTabControl1->resize(InnerWidth, top + 116);
}

void TGIV::buildChartControls() {
    // QRect::bottom() is y + height - 1. With tabs 60 pixels high, the search set starts at 36 and
    // is 72 + 116 = 188 high, so its bottom is 223 and this heading starts at 231.
    const int top = BTabControl1->geometry().bottom() + 8;
    StaticText2 =
        createWrappingHeading(Panel2, "StaticText2", "График объема выдач / приемок книг по дням:");
    StaticText2->setGeometry(4, top, 205, 30);

    TabC = ::create<TabControl>(Panel2, "TabC");
    TabC->setGeometry(2, top + 32, InnerWidth, 120);
    TabC->addTab("Кол-во выдач по дням");
    TabC->addTab("Кол-во приемок по дням");
    TabC->setTabIndex(0);
    const int inner = TabC->tabsHeight() + 12;

    Dat1 = ::create<DatePicker>(TabC, "Dat1");
    Dat2 = ::create<DatePicker>(TabC, "Dat2");
    placePair(Dat1, Dat2, inner);
    BitBtn2 = ::create<QPushButton>(TabC, "BitBtn2", "Просмотр");
    BitBtn2->setGeometry(118, inner + 32, 85, 25);
    TabC->resize(InnerWidth, inner + 66);
}

void TGIV::buildListPanel() {
    Panel3 = ::create<Panel>(this, "Panel3");
    Panel1 = ::create<Panel>(Panel3, "Panel1");
    Panel1->setColor(QColor(0, 128, 128));
    Panel1->setFixedHeight(41);
    BitBtn12 = ::create<QPushButton>(Panel1, "BitBtn12", "Печать списка");
    BitBtn1 = ::create<QPushButton>(Panel1, "BitBtn1", "Закрыть");
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(8, 7, 8, 7);
    bar->addWidget(BitBtn12);
    bar->addStretch(1);
    bar->addWidget(BitBtn1);

    Splitter1 = ::create<QSplitter>(Panel3, "Splitter1", Qt::Vertical);
    Splitter1->setChildrenCollapsible(false);
    DBGrid1 = ::create<DBGrid>(Splitter1, "DBGrid1");
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    const Qt::Alignment centred = Qt::AlignCenter;
    DBGrid1->addColumn(
        {.field = "NUMBERG", .title = "№ выдачи", .width = 70, .titleAlignment = centred});
    DBGrid1->addColumn(
        {.field = "NUMBERB", .title = "№ книги", .width = 65, .titleAlignment = centred});
    DBGrid1->addColumn(
        {.field = "NUMBERP", .title = "№ читателя", .width = 75, .titleAlignment = centred});
    DBGrid1->addColumn(
        {.field = "DATAG", .title = "Дата выдачи", .width = 85, .titleAlignment = centred});
    DBGrid1->addColumn(
        {.field = "DATAT", .title = "Дата приемки", .width = 85, .titleAlignment = centred});
    DBGrid1->addColumn({.field = "PRIMAG", .title = "  Примечание", .width = 180});
    DBGrid1->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: purple; color: white; font-weight: bold; }");
    DBGrid1->widenColumnsToTitles(); // "№ читателя" and "Дата приемки" need more in bold
    // The grid is bound once; later searches only close and reopen the query behind this source.
    DBGrid1->setDataSource(DataM->DGRAF);

    DBCh = ::create<DBChart>(Splitter1, "DBCh");
    DBCh->chart()->setBackgroundBrush(palette().color(QPalette::ToolTipBase));
    Series1 = DBCh->addPointSeries("Series1");
    Series1->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    Series1->setMarkerSize(PointSize);
    Series1->setColor(PointColour);
    Series1->setBorderColor(PointColour);
    // These names must match the column aliases in IssuesPerDay and ReturnsPerDay.
    Series1->setXField("dd");
    Series1->setYField("M");
    Series1->setDataSet(DataM->Qgraf);
    // The chart takes the extra height when the window grows, and the grid keeps its own.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({240, 230});

    auto* layout = new QVBoxLayout(Panel3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Splitter1, 1);
}

void TGIV::buildPopupMenu() {
    addPopupItem("N1", "Печать", Qt::Key_F6, [this] { BitBtn12Click(); });
    addPopupItem("N3", "Закрыть", Qt::Key_F9, [this] { BitBtn1Click(); });
}

// RadioG and TabC have no handler here: changing the loan choice or the chart kind has no effect
// until the search or view button is pressed.
void TGIV::connectHandlers() {
    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    onEvent(this, &Form::closed, this, [this] { FormClose(); });
    onEvent(BTabControl1, &TabControl::changed, this, [this] { BTabControl1Change(); });
    onEvent(BBitBtn3, &QPushButton::clicked, this, [this] { BBitBtn3Click(); });
    onEvent(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    onEvent(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

// Every opening starts from today in all four pickers; nothing is searched,
// and the grid shows whatever QLB holds.
void TGIV::FormActivate() {
    BDateTimePicker3->setDate(today());
    BDateTimePicker4->setDate(today());
    Dat1->setDate(today());
    Dat2->setDate(today());
}

// The chart is empty when the window is shown again.
void TGIV::FormClose() {
    DataM->Qgraf->close();
}

// Shows the inputs that suit the current tab and hides the others. Hidden inputs keep their
// values, so a range is still there when the user comes back to its tab.
void TGIV::BTabControl1Change() {
    const int tab = BTabControl1->tabIndex();
    BSpinEdit3->setVisible(numberTab(tab));
    BSpinEdit4->setVisible(numberTab(tab));
    BDateTimePicker3->setVisible(dateTab(tab));
    BDateTimePicker4->setVisible(dateTab(tab));
    BEdit5->setVisible(tab == NoteTab);
}

// The grid goes empty first, so an inverted range leaves nothing listed.
void TGIV::BBitBtn3Click() {
    DataM->QLB->close();
    if (!boundsInOrder()) {
        dialogs().message("Неверный период данных");
        return;
    }
    setSearchStatement();
    DataM->QLB->open();
}

// Equal bounds are in order: they search a single number or day.
bool TGIV::boundsInOrder() const {
    const int tab = BTabControl1->tabIndex();
    if (numberTab(tab))
        return BSpinEdit3->value() <= BSpinEdit4->value();
    if (dateTab(tab))
        return BDateTimePicker4->date() >= BDateTimePicker3->date();
    // The note tab has no bounds to compare.
    return true;
}

// Number bounds go as 32-bit integers, so loans, books and readers numbered
// above 32767 are found too.
void TGIV::setSearchStatement() {
    // Expects QLB closed and the bounds already checked, and leaves opening to the caller. The
    // statement is set before the parameters because they are looked up by the names it contains.
    Query* q = DataM->QLB;
    const int tab = BTabControl1->tabIndex();
    const SearchStatements& statements = searchStatements[tab];
    q->setSql(RadioG->itemIndex() == 0 ? statements.wholePeriod : statements.openOnly);
    if (numberTab(tab)) {
        q->paramByName("n1").setAsInteger(BSpinEdit3->value());
        q->paramByName("n2").setAsInteger(BSpinEdit4->value());
    } else if (dateTab(tab)) {
        q->paramByName("n1").setAsDate(BDateTimePicker3->date());
        q->paramByName("n2").setAsDate(BDateTimePicker4->date());
    } else {
        // The wildcards find the fragment anywhere in the note. An empty box gives "%%", which
        // matches every note that is not NULL.
        q->paramByName("n").setAsString("%" + BEdit5->text() + "%");
    }
}

// The print dialog prints the loans QLB holds when PrintKind is 3.
void TGIV::BitBtn12Click() {
    // Set before the dialog is shown, because showModal returns only after the user is done with
    // it.
    PrintKind = 3;
    dialogs().showModal(*FPRN);
}

void TGIV::BitBtn1Click() {
    close();
}

// The chart goes empty first; a valid period spans at least two days.
void TGIV::BitBtn2Click() {
    Query* counts = DataM->Qgraf;
    counts->close();
    // Stricter than boundsInOrder: from the 5th to the 5th is refused here, while from the 5th to
    // the 6th passes and covers both days.
    if (Dat2->date() <= Dat1->date()) {
        dialogs().message("Не верно задан период дат");
        return;
    }
    // Both statements use n1 and n2, so the binding below serves either one.
    counts->setSql(TabC->tabIndex() == 0 ? IssuesPerDay : ReturnsPerDay);
    counts->paramByName("n1").setAsDate(Dat1->date());
    counts->paramByName("n2").setAsDate(Dat2->date());
    counts->open();
}
