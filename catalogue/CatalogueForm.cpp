/*
 * Runs a catalogue window whose texts, statements and options come from a CatalogueKind. A search
 * turns the current tab's criterion into a statement, fills its parameters and opens m_list; grid,
 * navigator and record fields all show that list through m_source. Edit mode is the checked state
 * of SpeedButton1, which SpeedButton1Click carries over to the controls. Handlers that would leave
 * a record being edited call storePendingChange first, and a refusal there ends them by an
 * exception. The form and table views differ only in the grid's width, which layoutWorkArea sets
 * from m_gridFills.
 */
#include "catalogue/CatalogueForm.h"
#include "catalogue/SearchArchive.h"
#include "data/DAT.h"
#include "data/DatabaseError.h"
#include "output/Labels.h"
#include "output/pr1.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/RunTime.h"
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor teal(0, 128, 128);
const QColor grey(192, 192, 192);
// The controls in Panel2 are placed by hand for this width: the tab control, for one, spans 2 to
// 211.
constexpr int searchPanelWidth = 213;
constexpr int toolBarHeight = 32;
constexpr int statusLineHeight = 18;
constexpr int navigatorHeight = 25;
// A caption above a field starts this far over it: for a field at y = 40 the caption is at 24.
constexpr int captionHeight = 16;

const QStringList navigatorHints = {
    "Первая запись",           "Предыдущая запись", "Следующая запись",     "Последняя запись",
    "Вставить запись",         "Удалить запись",    "Редактировать запись", "Сохранить запись",
    "Отменить редактирование", "Освежить состояние"};

SpeedButton* createSpeedButton(QWidget* parent, const QString& name, const QString& caption,
                               const QRect& geometry) {
    auto* button = ::create<SpeedButton>(parent, name);
    button->setText(caption);
    button->setGeometry(geometry);
    return button;
}

// Without the automatic fill a plain child widget would let its parent show through and the colour
// would not be seen.
void setBackground(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A grid on the yellowish background of information panels.
void setInfoBackground(QWidget* widget) {
    // An item view paints its cells with the Base role, so that is the one to change here;
    // DBText1, a label, needs Window instead.
    setBackground(widget, QPalette::Base, widget->palette().color(QPalette::ToolTipBase));
}

} // namespace

// m_source is built from m_list, so the class must declare m_list before it: members are
// initialised in the order of declaration.
CatalogueForm::CatalogueForm(const CatalogueKind& kind, QWidget* parent)
    : Form(parent), m_kind(kind), m_list(new Query(this)), m_source(new DataSource(m_list, this)) {
    setObjectName(kind.windowName);
    setFrameless(true);
    // The controls are placed for a small dialog font.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    m_list->setObjectName(kind.listName);
    m_list->setDatabaseName(kind.listDatabase);
    m_list->setSql(kind.listStatement);
    m_list->setRequestLive(true);
    m_source->setObjectName(kind.sourceName);

    // The order matters: these calls make the panels the layout takes below, and connectHandlers,
    // which runs after them, needs every control it connects to exist.
    buildToolBar();
    buildWorkArea();
    StatusBar1 = ::create<StatusBar>(this, "StatusBar1");
    StatusBar1->setPanelCount(1);
    StatusBar1->setFixedHeight(statusLineHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    // Only the work area has a stretch, so it takes all the spare height; the other two rows are
    // fixed.
    layout->addWidget(PB1, 1);
    layout->addWidget(StatusBar1);

    buildPopupMenu();
    connectHandlers();
    // From here the attributes query follows the record this window's list stands on.
    m_kind.attributeQuery->setDataSource(m_source);
}

// The data module's attributes query no longer follows this window's list.
CatalogueForm::~CatalogueForm() {
    // DataM may already be gone at shutdown. Comparing the source leaves the query alone when it
    // has since been tied to another window's list.
    if (DataM && m_kind.attributeQuery->dataSource() == m_source)
        m_kind.attributeQuery->setDataSource(nullptr);
}

void CatalogueForm::buildToolBar() {
    Panel1 = ::create<Panel>(this, "Panel1");
    Panel1->setColor(teal);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFixedHeight(toolBarHeight);

    SpeedButton1 = createSpeedButton(Panel1, "SpeedButton1", "Редакция", {4, 4, 100, 24});
    SpeedButton1->setToolTip("Режим редактирования");
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Enter clicks the focused button (the exits send the focus to "Поиск" for
    // that); the window itself has no default button.
    BitBtn3 = createButton(Panel1, "BitBtn3", " Форма/Таблица_F7 ", m_kind.viewHint);
    BitBtn3->setGeometry(110, 4, 140, 24);
    BitBtn12 = createButton(Panel1, "BitBtn12", "Печать списка");
    BitBtn12->setGeometry(256, 4, 110, 24);
    BitBtn1 = createButton(Panel1, "BitBtn1", "Закрыть", "Закрыть форму");
    BitBtn1->setGeometry(372, 4, 90, 24);
}

void CatalogueForm::buildWorkArea() {
    PB1 = ::create<Panel>(this, "PB1");
    PB1->setFrameShadow(QFrame::Sunken);
    // A kind without a valid colour keeps the panel's default.
    if (m_kind.colour.isValid())
        PB1->setColor(m_kind.colour);
    // No layout manager arranges the children of PB1. The filter sees its resizes and calls
    // layoutWorkArea for them.
    PB1->installEventFilter(this);

    Panel2 = ::create<Panel>(PB1, "Panel2");
    Panel2->setColor(teal);
    buildSearchPanel();

    // Has no position yet; placeRecordNumber gives it one along with its caption.
    DBText1 = ::create<DBText>(PB1, "DBText1");
    DBText1->setDataSource(m_source);
    DBText1->setDataField(m_kind.numberColumn);
    DBText1->setAlignment(Qt::AlignCenter);
    QFont bold = DBText1->font();
    bold.setBold(true);
    DBText1->setFont(bold);
    DBText1->setFrameShape(QFrame::Panel);
    DBText1->setFrameShadow(QFrame::Sunken);
    setBackground(DBText1, QPalette::Window, palette().color(QPalette::ToolTipBase));

    buildNavigator();
    buildTableView();
}

void CatalogueForm::buildSearchPanel() {
    StaticText1 = ::create<QLabel>(Panel2, "StaticText1", m_kind.searchHeading);
    StaticText1->setWordWrap(true);
    StaticText1->setGeometry(4, 4, 205, 30);

    BTabControl1 = ::create<TabControl>(Panel2, "BTabControl1");
    BTabControl1->setGeometry(2, 36, 209, 200);
    // One tab for each criterion, in the same order: currentCriterion uses the tab's index as the
    // index into the list.
    for (const Criterion& criterion : m_kind.criteria)
        BTabControl1->addTab(criterion.caption);
    // The handlers are not connected yet, so this does not reach BTabControl1Change. The inputs
    // keep the visibility given below, with the spin boxes shown.
    BTabControl1->setTabIndex(0);

    // The text field, the spin boxes and the date pickers share one strip of the tab, since
    // showCriterionInputs shows only one of these sets at a time.
    BEdit5 = ::create<QLineEdit>(BTabControl1, "BEdit5");
    BEdit5->setGeometry(8, 98, 195, 22);
    BEdit5->hide();
    BSpinEdit3 = ::create<SpinEdit>(BTabControl1, "BSpinEdit3");
    BSpinEdit3->setGeometry(19, 99, 86, 22);
    BSpinEdit3->setText("1");
    BSpinEdit4 = ::create<SpinEdit>(BTabControl1, "BSpinEdit4");
    BSpinEdit4->setGeometry(118, 99, 86, 22);
    BSpinEdit4->setText("1");
    BDateTimePicker3 = ::create<DatePicker>(BTabControl1, "BDateTimePicker3");
    BDateTimePicker3->setGeometry(8, 98, 100, 22);
    BDateTimePicker3->hide();
    BDateTimePicker4 = ::create<DatePicker>(BTabControl1, "BDateTimePicker4");
    BDateTimePicker4->setGeometry(115, 98, 100, 22);
    BDateTimePicker4->hide();

    // Item 0, the whole period, makes criterionStatement use the criterion's wholePeriodStatement.
    RadioG = createChoice(BTabControl1, "RadioG",
                          "Книги у читателя за: ", {"весь период", "этот момент"}, 1);
    RadioG->setColumns(2);
    RadioG->setGeometry(3, 124, 203, 40);
    RadioG->hide();

    CheckBox1 = ::create<QCheckBox>(BTabControl1, "CheckBox1", "Поиск в \"Архиве\"");
    CheckBox1->setToolTip(m_kind.archiveHint);
    CheckBox1->setGeometry(9, 168, 119, 20);
    // Stays disabled until a search has found records, because only then does this window write
    // the archive that the box searches in.
    CheckBox1->setEnabled(false);
    BBitBtn3 = createButton(BTabControl1, "BBitBtn3", "Поиск", "Выполнить поиск");
    BBitBtn3->setGeometry(128, 167, 75, 24);

    StaticText2 = ::create<QLabel>(Panel2, "StaticText2", m_kind.attributeHeading);
    StaticText2->setWordWrap(true);
    StaticText2->setGeometry(4, 240, 205, 28);
    CLB = ::create<DBGrid>(Panel2, "CLB");
    CLB->setDataSource(DataM->DTSPR);
    CLB->addColumn({"TEXT", "Название признака", 174});
    CLB->setReadOnly(true);
    CLB->setGeometry(4, 270, 205, 150);
    BitBtn2 = createButton(Panel2, "BitBtn2", "Поиск", m_kind.attributeSearchHint);
    BitBtn2->setGeometry(134, 426, 75, 24);
}

void CatalogueForm::buildNavigator() {
    DBN = ::create<DBNavigator>(PB1, "DBN");
    DBN->setDataSource(m_source);
    DBN->setVisibleButtons(m_kind.navigatorButtons);
    DBN->setHints(navigatorHints);
    // Shown only in edit mode; layoutWorkArea keeps its strip free only while it is shown.
    DBN->hide();
}

void CatalogueForm::buildTableView() {
    // Gets no geometry here. layoutWorkArea gives it either the full width or none, and a width of
    // 0 is how other methods recognise the form view.
    grid = ::create<DBGrid>(PB1, m_kind.gridName);
    grid->setDataSource(m_source);
    grid->setReadOnly(true);
    setInfoBackground(grid);
    QFont times = font();
    times.setFamily("Times New Roman");
    grid->setFont(times);
}

void CatalogueForm::buildPopupMenu() {
    // The edit item goes through N2Click, not SpeedButton1Click, since a menu item or key does not
    // toggle the button by itself.
    addPopupItem("N2", "Редакция", Qt::Key_F4, [this] { N2Click(); });
    addPopupItem("N1", "Форма/Таблица", Qt::Key_F7, [this] { BitBtn3Click(); });
    addPopupItem("N4", "Печать", Qt::Key_F6, [this] { BitBtn12Click(); });
    addPopupItem("N3", "Закрыть", Qt::Key_F9, [this] { BitBtn1Click(); });
    addPopupItem("LabelsPopupItem", "Этикетки списка", {}, [this] { LabelsPopupItemClick(); });
}

void CatalogueForm::connectHandlers() {
    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    onEvent(this, &Form::closed, this, [this] { FormClose(); });
    onEvent(this, &Form::keyDown, this, [this](QKeyEvent* event) { FormKeyDown(event); });
    // The signal arrives with the button already toggled, so the handler reads the new state.
    // Changing the button with setChecked sends no click, which is why other methods call the
    // handler themselves.
    onEvent(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    onEvent(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    onEvent(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    onEvent(DBN, &DBNavigator::clicked, this, [this](NavButton button) { DBNClick(button); });
    onEvent(BTabControl1, &TabControl::changed, this, [this] { BTabControl1Change(); });
    onEvent(BBitBtn3, &QPushButton::clicked, this, [this] { BBitBtn3Click(); });
    onExit(BSpinEdit3, this, [this] { BSpinEdit3Exit(); });
    onExit(BSpinEdit4, this, [this] { BSpinEdit4Exit(); });
    onExit(BEdit5, this, [this] { BEdit5Exit(); });
    onExit(BDateTimePicker3, this, [this] { BDateTimePicker3Exit(); });
    onExit(BDateTimePicker4, this, [this] { BDateTimePicker4Exit(); });
}

void CatalogueForm::placeRecordNumber(const QRect& geometry) {
    DBText1->setGeometry(geometry);
    createCaption(PB1, "Номер", DBText1, geometry.x(), geometry.y() - captionHeight);
}

// Fields start read-only. Only those passed as editable join m_editFields, the list that edit mode
// unlocks and storePendingChange writes out; the others stay read-only in edit mode too.
DBEdit* CatalogueForm::addEditField(const QString& name, const QString& column,
                                    const QString& caption, const QRect& geometry, bool editable,
                                    CaptionPlace captionPlace) {
    auto* field = ::create<DBEdit>(PB1, name);
    field->setDataSource(m_source);
    field->setDataField(column);
    field->setGeometry(geometry);
    field->setReadOnly(true);
    if (captionPlace == CaptionPlace::Above) {
        createCaption(PB1, caption, field, geometry.x(), geometry.y() - captionHeight);
    } else {
        // The caption ends four pixels before the field: a text 40 wide beside a field at x = 200
        // starts at 156.
        const int width = fontMetrics().horizontalAdvance(caption) + 4;
        createCaption(PB1, caption, field, geometry.x() - width, geometry.y() + 4);
    }
    if (editable)
        m_editFields.append(field);
    return field;
}

DBMemo* CatalogueForm::addMemoField(const QString& name, const QString& column,
                                    const QString& caption, const QRect& geometry) {
    auto* field = ::create<DBMemo>(PB1, name);
    field->setDataSource(m_source);
    field->setDataField(column);
    field->setGeometry(geometry);
    field->setReadOnly(true);
    createCaption(PB1, caption, field, geometry.x(), geometry.y() - captionHeight);
    // Every memo joins the list, so edit mode unlocks them all; there is no read-only variant as
    // for the edit fields.
    m_memoFields.append(field);
    return field;
}

// The caller chooses only the positions, the sizes being fixed here. It must have run before the
// window is first activated, because FormActivate uses GB2 without testing it.
void CatalogueForm::addRecordPanelControls(const RecordPanelPlaces& places) {
    SpeedButton2 =
        createSpeedButton(PB1, "SpeedButton2", "Признаки", {places.attributeButton, QSize(66, 24)});
    SpeedButton2->setToolTip("Панель признаков");

    GB2 = ::create<QGroupBox>(PB1, "GB2", " Признаки: ");
    setBackground(GB2, QPalette::Window, grey);
    GB2->setGeometry({places.attributeGroup, QSize(170, 40)});
    // Enabled by SpeedButton1Click while edit mode is on.
    GB2->setEnabled(false);
    BitBtn8 = createButton(GB2, "BitBtn8", "Присвоить", m_kind.giveHint);
    BitBtn8->setGeometry(6, 14, 78, 22);
    BitBtn10 = createButton(GB2, "BitBtn10", "Удалить", m_kind.removeHint);
    BitBtn10->setGeometry(88, 14, 76, 22);

    DBGrid1 = ::create<DBGrid>(PB1, "DBGrid1");
    DBGrid1->setDataSource(m_kind.attributeSource);
    DBGrid1->addColumn({"TEXT", "Название признака", 211});
    DBGrid1->setGeometry({places.attributeGrid, QSize(240, 96)});
    DBGrid1->hide();

    SpeedButton3 =
        createSpeedButton(PB1, "SpeedButton3", "Список", {places.listButton, QSize(75, 24)});
    SpeedButton3->setCheckable(false); // acts on each click, never stays down

    GroupBox1 = ::create<QGroupBox>(PB1, "GroupBox1", " Список ");
    // Set explicitly not bold: a font that leaves the weight unset takes the
    // box's bold, and only the caption and the grid's titles are bold.
    QFont plain = GroupBox1->font();
    plain.setBold(false);
    QFont bold = plain;
    bold.setBold(true);
    GroupBox1->setFont(bold);
    GroupBox1->setGeometry({places.listBox, QSize(304, 150)});
    GroupBox1->hide();
    // Holds the address of the member pointer, so the loop below can store each new button in its
    // member.
    struct ListButton {
        QPushButton** button;
        const char* name;
        const char* caption;
        const char* hint;
    };
    const ListButton buttons[] = {
        {&BitBtn17, "BitBtn17", "Перенести", "Добавить все выбранные записи в список"},
        {&BitBtn14, "BitBtn14", "Добавить", "Добавить выбранную запись в список"},
        {&BitBtn13, "BitBtn13", "Удалить", "Удалить запись из списка"},
        {&BitBtn15, "BitBtn15", "Очистить", "Очистить список"}};
    int left = 4;
    for (const ListButton& made : buttons) {
        *made.button = createButton(GroupBox1, made.name, made.caption, made.hint);
        (*made.button)->setFont(plain);
        (*made.button)->setGeometry(left, 18, 72, 22);
        // Buttons 72 wide at a step of 75 start at 4, 79, 154 and 229. The last ends at 301,
        // inside the box's 304.
        left += 75;
    }

    DBGrid2 = ::create<DBGrid>(GroupBox1, "DBGrid2");
    DBGrid2->setFont(plain);
    DBGrid2->setDataSource(DataM->DSLIST);
    const auto cells = Qt::AlignLeft | Qt::AlignVCenter;
    DBGrid2->addColumn({"Number", "Номер", 50, cells, Qt::AlignCenter});
    DBGrid2->addColumn({"Kod", "Код", 50, cells, Qt::AlignCenter});
    DBGrid2->addColumn({"Name", "  Текст", 164});
    DBGrid2->setReadOnly(true);
    DBGrid2->setRowSelect(true);
    DBGrid2->horizontalHeader()->setFont(bold);
    DBGrid2->setGeometry(4, 44, 296, 102);
    connectRecordPanelHandlers();
}

// Gives a new record the number after the largest one, which the statement must return in a column
// named "ff", and the current time. A largest number of 57 gives 58.
void CatalogueForm::numberNewRecord(Dataset& record, const QString& largestNumberStatement) {
    // This query belongs to the data module and is used again in beforePost, so each use sets its
    // own statement and closes it after reading.
    Query& qd = *DataM->Qd;
    qd.setSql(largestNumberStatement);
    qd.open();
    const int largest = qd.fieldByName("ff").asInteger();
    qd.close();
    record.fieldByName(m_kind.numberColumn).setAsInteger(largest + 1);
    record.fieldByName("dataw").setAsDateTime(now());
    // Another program on the same folder may have stored that number since:
    // the row then takes the next free one, read again in the transaction
    // that stores it.
    record.beforePost = [this, largestNumberStatement](Dataset& row) {
        // The handler stays on the dataset after this record is stored, so it also runs when an
        // existing record is posted, and that one must keep its number.
        if (row.state() != DatasetState::Insert)
            return;
        Query& again = *DataM->Qd;
        again.setSql(largestNumberStatement);
        again.open();
        const int largestNow = again.fieldByName("ff").asInteger();
        again.close();
        Field& number = row.fieldByName(m_kind.numberColumn);
        // If 58 was given and another program has stored 58 meanwhile, the row becomes 59. If the
        // largest is still 57, it keeps 58.
        if (number.asInteger() <= largestNow)
            number.setAsInteger(largestNow + 1);
    };
}

// Does nothing here. SpeedButton1Click calls it last, when the controls and the layout already
// show the new mode.
void CatalogueForm::editModeSwitched(bool) {}

// The button is the only record of the mode; there is no separate flag to keep in step with it.
bool CatalogueForm::editMode() const {
    return SpeedButton1->isChecked();
}

// Runs on every activation, not just the first, so permission, filter and dates are set anew each
// time.
void CatalogueForm::FormActivate() {
    const bool allowed = EditAllowed != 0;
    SpeedButton1->setVisible(allowed);
    SpeedButton1->setEnabled(allowed);
    // isEnabledTo leaves the window's own state out, so the group follows the permission even
    // while the window itself is disabled.
    GB2->setVisible(SpeedButton1->isEnabledTo(this));
    // When the permission is gone during edit mode, the handler is run as for a click, which
    // stores a pending change and locks the fields.
    if (!allowed && SpeedButton1->isChecked()) {
        SpeedButton1->setChecked(false);
        SpeedButton1Click();
    }
    if (m_kind.activationClosesList)
        m_list->close();
    if (m_kind.activationClosesLoanSearch)
        DataM->QLB->close();
    setBounds(WorkArea.Left, WorkArea.Top, WorkArea.Width, WorkArea.Height);
    // Limits the attributes to this kind: for kind 2 the filter reads TYP=2.
    DataM->TSPR->setFilter("TYP=" + QString::number(m_kind.kind));
    DataM->TSPR->setFiltered(true);
    if (!DataM->TSPR->active())
        DataM->TSPR->open();
    // The count of the last search no longer holds once the list has been closed above.
    if (m_kind.activationClosesList)
        StatusBar1->setPanelText(0, "");
    BDateTimePicker3->setDate(today());
    BDateTimePicker4->setDate(today());
}

// FormActivate opens TSPR again when the window comes back, while the list and the attributes
// query wait for the next search.
void CatalogueForm::FormClose() {
    m_list->close();
    m_kind.attributeQuery->setActive(false);
    DataM->TSPR->close();
}

// The grid moves the list by the arrow keys itself, also while it has no
// width and also from its cell editor: moving here as well would skip every
// other record.
void CatalogueForm::FormKeyDown(QKeyEvent* event) {
    if (!m_list->active() || grid->width() != 0 || grid->hasFocus() ||
        grid->isAncestorOf(QApplication::focusWidget()))
        return;
    if (event->key() == Qt::Key_Down) {
        // Stored before the move, so a refused change ends the handler with the list still on that
        // record.
        storePendingChange();
        m_list->next();
    } else if (event->key() == Qt::Key_Up) {
        storePendingChange();
        m_list->prior();
    }
}

void CatalogueForm::SpeedButton1Click() {
    // Read once at the start, because the button is switched back and forth below while a change
    // is being stored.
    const bool on = editMode();
    // When storing throws, the rest of the method is skipped: the button is still down, the fields
    // are still unlocked, and mode and controls agree.
    if (!on && listEditing()) {
        // Edit mode stays on while the change is stored, and when storing fails.
        SpeedButton1->setChecked(true);
        storePendingChange();
        SpeedButton1->setChecked(false);
    }
    for (QLineEdit* field : std::as_const(m_editFields))
        field->setReadOnly(!on);
    for (QPlainTextEdit* field : std::as_const(m_memoFields))
        field->setReadOnly(!on);
    DBN->setVisible(on);
    grid->setReadOnly(!on);
    grid->setEditing(on);
    // For such kinds the list accepts changes only while edit mode is on.
    if (m_kind.liveFollowsEditMode)
        m_list->setRequestLive(on);
    for (NavButton button : std::as_const(m_kind.editModeButtons))
        DBN->setButtonVisible(button, on);
    GB2->setEnabled(on);
    // The navigator has just appeared or gone, which changes the height left for the grid.
    layoutWorkArea();
    editModeSwitched(on);
}

void CatalogueForm::N2Click() {
    // The F4 item remains in the menu when editing is not allowed, and then does nothing.
    if (!SpeedButton1->isEnabledTo(this))
        return;
    SpeedButton1->setChecked(!SpeedButton1->isChecked());
    SpeedButton1Click();
}

void CatalogueForm::BitBtn3Click() {
    // A grid with some width means the table is showing, so this switches to the form, and the
    // other way round. The caption names the view now shown first.
    if (grid->width() != 0) {
        BitBtn3->setText(" Форма/Таблица_F7 ");
        m_gridFills = false;
    } else {
        m_gridFills = true;
        BitBtn3->setText(" Таблица/Форма_F7 ");
    }
    layoutWorkArea();
}

// The print dialog takes the service list's records of this kind.
void CatalogueForm::BitBtn12Click() {
    PrintKind = m_kind.kind;
    dialogs().showModal(*FPRN);
}

// Labels of this kind, offering the record the list stands on.
void CatalogueForm::LabelsPopupItemClick() {
    storePendingChange();
    // A closed or empty list has no current record, and the labels window is then given the number
    // 0.
    const bool onRecord = m_list->active() && !m_list->isEmpty();
    labelsWindow(this).showFor(m_kind.kind,
                               onRecord ? m_list->fieldByName(m_kind.numberColumn).asInteger() : 0);
}

void CatalogueForm::BitBtn1Click() {
    // A refused change throws here, so close() is not reached and the window stays open with the
    // edit.
    storePendingChange();
    close();
}

bool CatalogueForm::listEditing() const {
    return m_list->state() == DatasetState::Edit || m_list->state() == DatasetState::Insert;
}

// Stored as moving to another record stores it: a change refused by the
// engine ends the handler in the error box, the list still open on the record.
// Posting a record nobody changed writes nothing, and a new record always
// carries what its after-insert handler gave it, so posting is that move's store.
// Text typed into a field or a cell that is no value of it yet (a date half
// typed) is refused the same way, not dropped.
void CatalogueForm::storePendingChange() {
    if (!listEditing())
        return;
    // Text still sitting in the fields and in the grid's cell editor goes into the record first,
    // because post() stores only what the record holds.
    for (DBEdit* field : std::as_const(m_editFields))
        field->writePendingText();
    for (DBMemo* field : std::as_const(m_memoFields))
        field->writePendingText();
    // Ends the calling handler, so what it meant to do next, such as closing or searching, does
    // not happen.
    if (!grid->writeEditorText())
        throw SilentAbort();
    m_list->post();
}

void CatalogueForm::DBNClick(NavButton button) {
    // The pointer may be null, and the focus then stays where it is.
    if (button == NavButton::Insert && m_firstTextField)
        m_firstTextField->setFocus();
}

const Criterion& CatalogueForm::currentCriterion() const {
    return m_kind.criteria.at(BTabControl1->tabIndex());
}

void CatalogueForm::BTabControl1Change() {
    showCriterionInputs(currentCriterion());
}

void CatalogueForm::showCriterionInputs(const Criterion& criterion) {
    // NumbersAndPeriod uses the same two spin boxes as Numbers and adds the choice of period.
    const bool numbers = criterion.inputs == CriterionInputs::Numbers ||
                         criterion.inputs == CriterionInputs::NumbersAndPeriod;
    const bool text = criterion.inputs == CriterionInputs::Text;
    const bool dates = criterion.inputs == CriterionInputs::Dates;
    BSpinEdit3->setVisible(numbers);
    BSpinEdit4->setVisible(numbers);
    BEdit5->setVisible(text);
    BDateTimePicker3->setVisible(dates);
    BDateTimePicker4->setVisible(dates);
    RadioG->setVisible(criterion.inputs == CriterionInputs::NumbersAndPeriod);
    // Puts the cursor in the first input of the set just shown, so that typing can start at once.
    if (numbers)
        BSpinEdit3->setFocus();
    else if (text)
        BEdit5->setFocus();
    else
        BDateTimePicker3->setFocus();
}

// The upper bound follows the lower: leaving the first box with 57 sets the second to 57, a search
// for one number. A range is made by changing the second box afterwards. An empty box counts as 0.
void CatalogueForm::BSpinEdit3Exit() {
    if (BSpinEdit3->text().isEmpty())
        BSpinEdit3->setText("0");
    BSpinEdit4->setValue(BSpinEdit3->value());
}

void CatalogueForm::BSpinEdit4Exit() {
    if (BSpinEdit4->text().isEmpty())
        BSpinEdit4->setText("0");
    // With the focus on the search button, Enter starts the search.
    BBitBtn3->setFocus();
}

void CatalogueForm::BEdit5Exit() {
    BBitBtn3->setFocus();
}

void CatalogueForm::BDateTimePicker3Exit() {
    // The end date follows the start date, so a single day needs only one entry.
    BDateTimePicker4->setDate(BDateTimePicker3->date());
}

void CatalogueForm::BDateTimePicker4Exit() {
    BBitBtn3->setFocus();
}

void CatalogueForm::BBitBtn3Click() {
    storePendingChange();
    // Closed before the bounds are tested, so after the message about a wrong period the window
    // shows no records.
    m_list->close();
    const Criterion& criterion = currentCriterion();
    if (!boundsInOrder(criterion)) {
        dialogs().message("Неверный период данных");
        return;
    }
    setSearchStatement(criterion);
    m_list->open();
    if (!m_list->isEmpty()) {
        // The attributes query is opened only with a record to follow.
        m_kind.attributeQuery->setActive(true);
        // Written after the list was opened, because with CheckBox1 set the statement itself reads
        // the archive of the earlier search; repeated searches thus narrow the result step by
        // step. A search that finds nothing leaves the archive as it was.
        rewriteArchive(m_kind.kind, *m_list, m_kind.archiveColumn);
        CheckBox1->setEnabled(true);
        // Makes the first record current, wherever writing the archive left the list.
        m_list->first();
        if (m_kind.focusGridAfterSearch)
            grid->setFocus();
    }
    // Set for an empty result too, which shows as 0 records.
    StatusBar1->setPanelText(0, "   Выбрано  " + QString::number(m_list->recordCount()) +
                                    "   записей");
}

// Equal bounds are in order: they search a single number or day.
bool CatalogueForm::boundsInOrder(const Criterion& criterion) const {
    switch (criterion.inputs) {
    case CriterionInputs::Numbers:
    case CriterionInputs::NumbersAndPeriod:
        return BSpinEdit3->value() <= BSpinEdit4->value();
    case CriterionInputs::Dates:
        return BDateTimePicker4->date() >= BDateTimePicker3->date();
    case CriterionInputs::Text:
        return true;
    }
    return true;
}

// The typed values only ever reach the statement as parameters.
void CatalogueForm::setSearchStatement(const Criterion& criterion) {
    // The statement comes first, since the parameters set below belong to it. Statements for
    // numbers and dates must name theirs n1 and n2.
    m_list->setSql(criterionStatement(criterion));
    switch (criterion.inputs) {
    case CriterionInputs::Numbers:
    case CriterionInputs::NumbersAndPeriod:
        m_list->paramByName("n1").setAsInteger(BSpinEdit3->value());
        m_list->paramByName("n2").setAsInteger(BSpinEdit4->value());
        break;
    case CriterionInputs::Dates:
        m_list->paramByName("n1").setAsDate(BDateTimePicker3->date());
        m_list->paramByName("n2").setAsDate(BDateTimePicker4->date());
        break;
    case CriterionInputs::Text:
        // The text parameter is found by position, not by name. A search for "моря" passes
        // "%моря%" unless the criterion asks for the exact text.
        m_list->param(0).setAsString(criterion.exactText ? BEdit5->text()
                                                         : "%" + BEdit5->text() + "%");
        break;
    }
}

QString CatalogueForm::criterionStatement(const Criterion& criterion) const {
    QString statement =
        criterion.inputs == CriterionInputs::NumbersAndPeriod && RadioG->itemIndex() == 0
            ? criterion.wholePeriodStatement
            : criterion.statement;
    if (!CheckBox1->isChecked())
        return statement;
    // Drops one trailing space, since the addition below begins with its own.
    if (statement.endsWith(' '))
        statement.chop(1);
    // The condition is appended as plain text, so every criterion's statement must end inside its
    // WHERE clause, with no ORDER BY after it. An OR at its top level would bind more loosely than
    // this AND and let in records from outside the archive.
    return statement + " AND " + m_kind.archiveColumn + " IN (SELECT NUMBER FROM " +
           archiveTable() + " WHERE KOD=" + QString::number(m_kind.kind) + ")";
}

void CatalogueForm::layoutWorkArea() {
    const QRect area = PB1->contentsRect();
    Panel2->setGeometry(area.x(), area.y(), searchPanelWidth, area.height());
    const int left = area.x() + searchPanelWidth;
    // Never 0, even in a very narrow window: BitBtn3Click and FormKeyDown would take a table of no
    // width for the form view. An area 800 wide leaves 587 here.
    const int width = std::max(1, area.width() - searchPanelWidth);
    // QRect's bottom() is the last row inside the area, hence the 1: in an area from 0 with a
    // height of 500 it is 499, and the navigator starts at 475.
    DBN->setGeometry(left, area.bottom() + 1 - navigatorHeight, width, navigatorHeight);
    // isVisibleTo tells whether the navigator would show along with its panel, so the result is
    // right before the window itself is on screen.
    const int height = area.height() - (DBN->isVisibleTo(PB1) ? navigatorHeight : 0);
    grid->setGeometry(left, area.y(), m_gridFills ? width : 0, height);
    // The record's fields are added after the grid and would lie over it. At width 0 the grid
    // covers nothing and the fields can be used.
    grid->raise();
    DBN->raise();
}

bool CatalogueForm::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed here; the event still goes on to the base class and to the
    // panel.
    if (watched == PB1 && event->type() == QEvent::Resize)
        layoutWorkArea();
    return Form::eventFilter(watched, event);
}
