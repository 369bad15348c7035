/*
 * Lets the user view and edit the attribute dictionary, one kind at a time, through the table
 * DataM->TSPR, which the catalogue windows read too. The table is opened on activation and closed
 * on leaving. listKind() is the one place that changes the kind, and it keeps the table filter,
 * AttrKind and the caption of btn1 in step. btn1Click() then reads that caption back as the
 * current state.
 */
#include "catalogue/FSPRAV.h"
#include "data/DAT.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/Handlers.h"
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TSPRAV* SPRAV = nullptr;

namespace {

// The captions are state as well as text: btn1Click() compares the button's text with this one.
// The two must stay different, and setting the text outside listKind() would upset the switch.
const QString booksCaption = " Признаки  КНИГ";
const QString readersCaption = " Признаки  ЧИТАТЕЛЕЙ";
const QColor teal(0, 128, 128);
const QColor purple(128, 0, 128);
const QColor silver(192, 192, 192);

// A flat button with a purple face and silver bold underlined text.
void paintKindSwitch(QPushButton* button) {
    button->setFlat(true);
    // A flat button normally paints no face of its own, so without the filled background the
    // purple would not show.
    button->setAutoFillBackground(true);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, purple);
    palette.setColor(QPalette::Window, purple);
    palette.setColor(QPalette::ButtonText, silver);
    button->setPalette(palette);
    QFont font = button->font();
    font.setBold(true);
    font.setUnderline(true);
    button->setFont(font);
}

} // namespace

TSPRAV::TSPRAV(QWidget* parent) : Form(parent) {
    setObjectName("SPRAV");
    // A title bar without text and without system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString());
    setBounds(188, 166, 442, 306);

    buildToolBar();
    DBGSPR = ::create<DBGrid>(this, "DBGSPR");
    DBGSPR->setDataSource(DataM->DTSPR);
    DBGSPR->addColumn({"TEXT", "Название признака", 395});
    // The grid starts read-only to match the edit switch, which starts up, and the disabled insert
    // and delete buttons; SpeedButton1Click() changes them together.
    DBGSPR->setReadOnly(true);
    QPalette palette = DBGSPR->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    DBGSPR->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    // The stretch factor gives the grid all the height that the fixed panel leaves.
    layout->addWidget(DBGSPR, 1);

    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    onEvent(this, &Form::closed, this, [this] { FormClose(); });
    onEvent(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    onEvent(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    onEvent(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    onEvent(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TSPRAV::~TSPRAV() {
    if (SPRAV == this)
        SPRAV = nullptr;
}

void TSPRAV::buildToolBar() {
    Panel1 = ::create<Panel>(this, "Panel1");
    Panel1->setColor(teal);
    Panel1->setFixedHeight(54);

    btn1 = createButton(Panel1, "btn1", booksCaption);
    btn1->setGeometry(6, 8, 150, 38);
    paintKindSwitch(btn1);

    SpeedButton1 = ::create<SpeedButton>(Panel1, "SpeedButton1");
    SpeedButton1->setText("Редакция");
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton1->setGeometry(166, 8, 100, 38);

    BitBtn2 = createButton(Panel1, "BitBtn2", "Вставить");
    BitBtn2->setGeometry(274, 3, 80, 23);
    BitBtn2->setEnabled(false);
    BitBtn3 = createButton(Panel1, "BitBtn3", "Удалить");
    BitBtn3->setGeometry(274, 28, 80, 23);
    BitBtn3->setEnabled(false);
    BitBtn1 = createButton(Panel1, "BitBtn1", "Закрыть");
    BitBtn1->setGeometry(362, 15, 74, 25);
}

// Works on an open or a closed table. Kind 2, for example, sets the filter "TYP=2", AttrKind 2 and
// the readers' caption; any value other than 1 gets that caption.
void TSPRAV::listKind(int kind) {
    DataM->TSPR->setFilter("TYP=" + QString::number(kind));
    AttrKind = kind;
    btn1->setText(kind == 1 ? booksCaption : readersCaption);
}

void TSPRAV::FormActivate() {
    // The filter is set before the table opens, so rows of the other kind do not appear first.
    listKind(1);
    DataM->TSPR->setFiltered(true);
    DataM->TSPR->open();
}

// Leaving the window stores a name typed into a row, as moving to another
// row would, and drops a new row left empty.
void TSPRAV::FormClose() {
    Table& dictionary = *DataM->TSPR;
    // In Browse state no row is half typed, so the table can be closed directly.
    if (dictionary.active() && dictionary.state() != DatasetState::Browse)
        dictionary.refresh();
    dictionary.close();
}

void TSPRAV::btn1Click() {
    // With the books' caption showing, this lists kind 2 and the caption changes to the readers';
    // the next click therefore finds a different text and goes back to 1.
    listKind(btn1->text() == booksCaption ? 2 : 1);
}

void TSPRAV::SpeedButton1Click() {
    // The button's checked state alone decides editing, so the grid and both buttons cannot
    // disagree.
    const bool on = SpeedButton1->isChecked();
    DBGSPR->setReadOnly(!on);
    DBGSPR->setEditing(on);
    BitBtn2->setEnabled(on);
    BitBtn3->setEnabled(on);
}

// The name is typed into the grid, which gets the focus for it.
void TSPRAV::BitBtn2Click() {
    // The new row stays pending until the grid moves off it or FormClose() settles it.
    DataM->TSPR->insert();
    DBGSPR->setFocus();
}

// The attribute's assignments stay in DPRZ; nothing shows them without the
// dictionary row, and its code is never given again.
void TSPRAV::BitBtn3Click() {
    DataM->TSPR->deleteRecord();
}

void TSPRAV::BitBtn1Click() {
    close();
}
