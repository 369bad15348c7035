/*
 * Supplies the form widgets of the program on top of Qt's own: captions, buttons, panels, grouped
 * toggle buttons, a number field, tabs, radio choices, check lists, a status bar and a cell grid.
 * TabControl and RadioGroup hold the chosen index themselves and copy it onto their checkable
 * buttons. A user's click passes through clickTab or clickItem, which signal a change, while
 * setTabIndex and setItemIndex change the choice silently. SpinEdit differs: its signal follows
 * the text, whoever changes it. RadioGroup and StatusBar cast layout() to the type their
 * constructors install, so that layout must not be replaced by another kind.
 */
#include "toolkit/Controls.h"
#include "toolkit/RunTime.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyleOptionTabWidgetFrame>
#include <QVBoxLayout>

QLabel* createCaption(QWidget* parent, const QString& text, QWidget* input, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    // No layout manages the label, so it has to take the size of its text here.
    label->adjustSize();
    if (input) {
        // The buddy makes the caption's '&' shortcut move the focus to the input. The marker is
        // then removed for the accessible name, so "&Code " is announced as "Code".
        label->setBuddy(input);
        const QString name = QString(text).remove(u'&').trimmed();
        // A composed input is reached through its focus proxy, which should carry the name too.
        for (QWidget* w = input; w; w = w->focusProxy())
            w->setAccessibleName(name);
    }
    return label;
}

QPushButton* createButton(QWidget* parent, const QString& name, const QString& caption,
                          const QString& hint, bool enabled) {
    auto* button = ::create<QPushButton>(parent, name, caption);
    button->setToolTip(hint);
    button->setEnabled(enabled);
    return button;
}

StaticText* createDisplayBox(QWidget* parent, const QString& name, const QString& caption,
                             const QRect& geometry) {
    auto* box = ::create<StaticText>(parent, name);
    box->setGeometry(geometry);
    // The caption stands 15 pixels above the box and starts at its left edge: a box at y = 40 has
    // its caption at y = 25. The box must therefore leave that room above it.
    createCaption(parent, caption, box, geometry.x(), geometry.y() - 15);
    return box;
}

QLabel* createHeading(QWidget* parent, const QString& name, const QString& text) {
    auto* heading = ::create<QLabel>(parent, name, text);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

Panel::Panel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void Panel::setColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    // Qt does not paint a child widget's own background by default, so without this the new
    // palette colour would not show.
    setAutoFillBackground(true);
}

StaticText::StaticText(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Shows the text literally; with Qt's automatic detection a value containing tags could be
    // rendered as rich text.
    setTextFormat(Qt::PlainText);
}

// --- SpeedButton

SpeedButton::SpeedButton(QWidget* parent) : QToolButton(parent) {
    setCheckable(true);
}

// Group 0 means no group: such a button toggles on its own. Joining a group neither releases a
// button that is already down nor takes over the group's setting for allowing all up.
void SpeedButton::setGroupIndex(int group) {
    m_group = group;
}

// The setting is copied to the mates found now, so any one button can set it for its group. A
// button that joins later keeps its own value until this is called again.
void SpeedButton::setAllowAllUp(bool allow) {
    m_allowAllUp = allow;
    for (SpeedButton* mate : groupMates())
        mate->m_allowAllUp = allow;
}

// Keeps at most one button of a group down when a button is pressed, and refuses to release the
// last one unless all may be up. It hides the base class's non-virtual setter, so a call through a
// QAbstractButton pointer goes round these rules.
void SpeedButton::setChecked(bool down) {
    if (down == isChecked())
        return;
    if (down) {
        // Mates are released through the base setter on purpose: this class's own setter would
        // refuse to let them up when the group must keep one down, and two buttons would stay
        // pressed.
        for (SpeedButton* mate : groupMates())
            mate->QToolButton::setChecked(false);
    } else if (m_group > 0 && !m_allowAllUp) {
        return;
    }
    QToolButton::setChecked(down);
}

// Qt calls this when the user clicks. Going through setChecked applies the group rules to clicks
// too: a click on the only pressed button of a group that must keep one down leaves it down.
void SpeedButton::nextCheckState() {
    setChecked(!isChecked());
}

// Mates are looked up afresh at each call among the direct children of the same parent, so there
// is no list to maintain when buttons come and go. Equal group numbers under different parents are
// separate groups.
QList<SpeedButton*> SpeedButton::groupMates() const {
    QList<SpeedButton*> mates;
    if (m_group == 0 || !parentWidget())
        return mates;
    for (SpeedButton* button :
         parentWidget()->findChildren<SpeedButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button != this && button->m_group == m_group)
            mates << button;
    return mates;
}

// --- SpinEdit

namespace {

QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // Holding the arrow down repeats its clicked signal, so the value keeps stepping.
    button->setAutoRepeat(true);
    // Without focus of its own, an arrow leaves the focus in the editor while it is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(16);
    // The ignored height lets the two arrows share the height of the row instead of forcing the
    // field to grow to their own preferred size.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    return button;
}

} // namespace

SpinEdit::SpinEdit(QWidget* parent) : QWidget(parent), m_editor(new QLineEdit(this)) {
    m_editor->setObjectName(QStringLiteral("editor"));
    // Limits typing to digits and signs, but not to valid numbers: an empty field, "-" or "1+2"
    // can still be there, and value() handles those.
    m_editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+0-9]*")), m_editor));
    // The editor holds the focus and receives the keys, so the up and down keys can be caught only
    // by watching it.
    m_editor->installEventFilter(this);
    QToolButton* up = arrowButton(this, Qt::UpArrow);
    QToolButton* down = arrowButton(this, Qt::DownArrow);
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(up);
    arrows->addWidget(down);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_editor);
    layout->addLayout(arrows);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_editor);
    connect(up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    // Fires on every change of the text, whether typed, stepped or set by code; a handler that
    // sets the text again will be entered again if the text differs.
    connect(m_editor, &QLineEdit::textChanged, this, &SpinEdit::changed);
}

QString SpinEdit::text() const {
    return m_editor->text();
}

void SpinEdit::setText(const QString& text) {
    m_editor->setText(text);
}

// A typed number counts as it stands, also outside the bounds: a look-up of
// "0" must find nobody rather than the record the lower bound names. Text
// that is no number reads as the minimum.
int SpinEdit::value() const {
    bool number = false;
    const int typed = m_editor->text().trimmed().toInt(&number);
    return number ? typed : m_min;
}

// Unlike setText, this brings the number within the bounds first. With bounds 1 to 10,
// setValue(50) shows "10".
void SpinEdit::setValue(int value) {
    setText(QString::number(clamped(value)));
}

// Text already in the field is left as it is; the new bounds take effect at the next setValue or
// step.
void SpinEdit::setBounds(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
}

void SpinEdit::setMaxLength(int length) {
    m_editor->setMaxLength(length);
}

QLineEdit* SpinEdit::editor() const {
    return m_editor;
}

// Steps from the number as typed and then clamps. With bounds 1 to 10, a typed "50" stepped up
// becomes 51 and shows "10"; an empty field counts as 1 and shows "2".
void SpinEdit::stepBy(int steps) {
    setValue(value() + steps);
}

bool SpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            // The key is consumed here, so neither the editor nor the form acts on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Bounds count only when they differ (0, 0 is "no bounds").
int SpinEdit::clamped(int value) const {
    if (m_min == m_max)
        return value;
    if (value < m_min)
        return m_min;
    if (value > m_max)
        return m_max;
    return value;
}

// --- DatePicker

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    // Takes the date order and separators from the system's settings rather than from the
    // application's default locale.
    setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    setDate(today());
}

// --- TabControl

namespace {
constexpr int tabPadding = 16;
constexpr int frameMargin = 2;
} // namespace

TabControl::TabControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void TabControl::addTab(const QString& caption) {
    auto* tab = new QToolButton(this);
    tab->setText(caption);
    tab->setCheckable(true);
    tab->setFocusPolicy(Qt::NoFocus);
    const int index = int(m_tabs.size());
    m_tabs << tab;
    // The button has already toggled itself when this runs, and clickTab does nothing for the
    // chosen tab, so the checks are restored from m_index. Reading m_index afterwards also
    // respects a handler of changed() that selected another tab. The captured index holds because
    // tabs are only ever appended.
    connect(tab, &QToolButton::clicked, this, [this, index] {
        clickTab(index);
        showTab(m_index); // a click on the chosen tab must not raise it
    });
    if (m_index < 0)
        showTab(0);
    layoutTabs();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    tab->show();
}

int TabControl::count() const {
    return int(m_tabs.size());
}

QString TabControl::tabText(int index) const {
    return index >= 0 && index < count() ? m_tabs[index]->text() : QString();
}

int TabControl::tabIndex() const {
    return m_index;
}

// Selects without emitting changed(). An index of -1 leaves no tab chosen; other indexes out of
// range are ignored.
void TabControl::setTabIndex(int index) {
    if (index >= -1 && index < count())
        showTab(index);
}

// A click takes the focus to the tab strip, as the system's tab control does:
// the input left runs its exit before the change is told.
void TabControl::clickTab(int index) {
    if (index < 0 || index >= count() || index == m_index)
        return;
    // The focus moves before the index does, so code that runs when the old input loses focus
    // still sees the tab it belonged to.
    setFocus(Qt::MouseFocusReason);
    showTab(index);
    emit changed();
}

// Gives the height used by all rows of tabs, where the frame begins. QRect::bottom() is the last
// row of pixels inside, hence the + 1: a tab at y = 2 with height 24 has bottom 25 and yields 26.
// Without tabs it is 0.
int TabControl::tabsHeight() const {
    int bottom = 0;
    for (const QToolButton* tab : m_tabs)
        bottom = std::max(bottom, tab->geometry().bottom() + 1);
    return bottom;
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTabs();
}

void TabControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, tabsHeight(), width(), height() - tabsHeight());
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

// The arrows act as clicks on the neighbouring tab. At either end the index falls out of range and
// clickTab ignores it, so the choice does not wrap round.
void TabControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left)
        clickTab(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        clickTab(m_index + 1);
    else
        QWidget::keyPressEvent(event);
}

// Tabs run left to right and wrap into a new row when the width is used up.
void TabControl::layoutTabs() {
    const int rowHeight = fontMetrics().height() + 8;
    int left = frameMargin;
    int top = frameMargin;
    for (QToolButton* tab : m_tabs) {
        const int tabWidth = tab->fontMetrics().horizontalAdvance(tab->text()) + tabPadding;
        // The first test keeps a tab wider than the control in its row; otherwise it would leave
        // an empty row above it. With a width of 200 and tabs of 80, two fit at 2 and 82, and the
        // third would end at 242, past 198, so it starts a new row.
        if (left > frameMargin && left + tabWidth > width() - frameMargin) {
            left = frameMargin;
            top += rowHeight;
        }
        tab->setGeometry(left, top, tabWidth, rowHeight);
        left += tabWidth;
    }
    // The frame starts below the last row of tabs, so it must be repainted when the rows change.
    update();
}

// Checking a button from code does not emit its clicked signal, so this cannot lead back into
// clickTab.
void TabControl::showTab(int index) {
    m_index = index;
    for (int i = 0; i < count(); ++i)
        m_tabs[i]->setChecked(i == index);
}

// --- RadioGroup

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent) {
    // The layout installs itself on the group box, which owns it; arrange() relies on finding it
    // there.
    new QGridLayout(this);
}

void RadioGroup::addItem(const QString& caption) {
    auto* item = new QRadioButton(caption, this);
    item->setAutoExclusive(false); // the group keeps one chosen itself, and allows none
    const int index = int(m_items.size());
    m_items << item;
    connect(item, &QRadioButton::clicked, this, [this, index] {
        clickItem(index);
        setItemIndex(m_index); // a click on the chosen item must not clear it
    });
    arrange();
}

void RadioGroup::setColumns(int columns) {
    // At least one column is kept, because arrange() divides by this number.
    m_columns = std::max(1, columns);
    arrange();
}

int RadioGroup::count() const {
    return int(m_items.size());
}

int RadioGroup::itemIndex() const {
    return m_index;
}

// Chooses without emitting clicked(). An index of -1 clears the choice, which works only because
// the buttons are not auto-exclusive.
void RadioGroup::setItemIndex(int index) {
    if (index < -1 || index >= count())
        return;
    m_index = index;
    for (int i = 0; i < count(); ++i)
        m_items[i]->setChecked(i == index);
}

// The new index is in place before the signal goes out, so a handler can read itemIndex().
// Choosing the same item again emits nothing.
void RadioGroup::clickItem(int index) {
    if (index < 0 || index >= count() || index == m_index)
        return;
    setItemIndex(index);
    emit clicked();
}

RadioGroup* createChoice(QWidget* parent, const QString& name, const QString& caption,
                         const QStringList& items, int chosen) {
    auto* group = ::create<RadioGroup>(parent, name);
    group->setTitle(caption);
    for (const QString& item : items)
        group->addItem(item);
    // Must follow the adding of the items: an index not yet below the count would be ignored. No
    // clicked() is emitted for this first choice.
    group->setItemIndex(chosen);
    return group;
}

// Items fill the columns top to bottom, one column after another.
void RadioGroup::arrange() {
    auto* grid = static_cast<QGridLayout*>(layout());
    // Rounds up, so that no item is left without a column: 5 items in 2 columns give (5 + 2 - 1) /
    // 2 = 3 rows. Items 0 to 2 fill the first column, and item 3 goes to row 3 % 3 = 0, column 3 /
    // 3 = 1.
    const int rows = std::max(1, int((m_items.size() + m_columns - 1) / m_columns));
    for (int i = 0; i < count(); ++i)
        grid->addWidget(m_items[i], i % rows, i / rows);
}

// --- CheckListBox

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent) {}

void CheckListBox::addCheckItem(const QString& text) {
    auto* entry = new QListWidgetItem(text, this);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    // The box appears only once the item has a check state; the flag above merely lets the user
    // change it.
    entry->setCheckState(Qt::Unchecked);
}

bool CheckListBox::checked(int index) const {
    // item() gives null for an index out of range, which reads as unchecked here and is ignored in
    // setChecked.
    const QListWidgetItem* entry = item(index);
    return entry && entry->checkState() == Qt::Checked;
}

void CheckListBox::setChecked(int index, bool checked) {
    if (QListWidgetItem* entry = item(index))
        entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// --- StatusBar

StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // This stretch stays the last item of the row, behind all panels; arrange() addresses it by
    // the index panelCount(). It must exist before the first panel is made.
    layout->addStretch();
    setMinimumHeight(fontMetrics().height() + 6);
    setPanelCount(1);
}

// Adds or removes panels at the right end and keeps m_panels and m_widths the same length, since
// both are read by the same index. Panels that remain keep their text and width.
void StatusBar::setPanelCount(int count) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (m_panels.size() > count) {
        delete m_panels.takeLast();
        m_widths.removeLast();
    }
    while (m_panels.size() < count) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setMinimumWidth(0);
        // Inserting at the current number of panels puts the new one after the others but before
        // the closing stretch.
        row->insertWidget(int(m_panels.size()), panel);
        m_panels << panel;
        m_widths << 0;
    }
    arrange();
}

int StatusBar::panelCount() const {
    return int(m_panels.size());
}

void StatusBar::setPanelWidth(int index, int width) {
    if (index < 0 || index >= panelCount())
        return;
    m_widths[index] = width;
    arrange();
}

QString StatusBar::panelText(int index) const {
    return index >= 0 && index < panelCount() ? m_panels[index]->text() : QString();
}

void StatusBar::setPanelText(int index, const QString& text) {
    if (index >= 0 && index < panelCount())
        m_panels[index]->setText(text);
}

// Shares out the bar: a panel with a positive width is fixed, and those with width 0 divide the
// remaining space equally. The closing stretch takes space only when every panel is fixed, so that
// fixed panels stay at the left.
void StatusBar::arrange() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    bool anyStretching = false;
    for (int i = 0; i < panelCount(); ++i) {
        const bool fixed = m_widths[i] > 0;
        if (fixed)
            m_panels[i]->setFixedWidth(m_widths[i]);
        else
            m_panels[i]->setMaximumWidth(QWIDGETSIZE_MAX);
        // With the ignored policy a long text does not widen a stretching panel or push the others
        // aside.
        m_panels[i]->setSizePolicy(fixed ? QSizePolicy::Fixed : QSizePolicy::Ignored,
                                   QSizePolicy::Preferred);
        row->setStretch(i, fixed ? 0 : 1);
        anyStretching = anyStretching || !fixed;
    }
    row->setStretch(panelCount(), anyStretching ? 0 : 1); // the blank rest of the bar
}

// --- StringGrid

StringGrid::StringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditable(false);
}

// Takes the column first, while Qt's item() takes the row first. A cell that was never filled has
// no item and reads as empty text.
QString StringGrid::cell(int column, int row) const {
    const QTableWidgetItem* entry = item(row, column);
    return entry ? entry->text() : QString();
}

void StringGrid::setCell(int column, int row, const QString& text) {
    if (QTableWidgetItem* entry = cellItem(column, row))
        entry->setText(text);
}

// Only the new columns of the fixed rows need marking: the time for a grid
// built column by column stays linear in its columns.
void StringGrid::setColCount(int count) {
    const int before = columnCount();
    // When the count shrinks, the old count lies beyond the last column and the marking below has
    // nothing to do.
    setColumnCount(count);
    for (int row = 0; row < std::min(m_fixedRows, rowCount()); ++row)
        markFixed(row, before);
}

// Rows added here may fall among the fixed ones, so those are marked again in full.
void StringGrid::setRowCountTo(int count) {
    setRowCount(count);
    for (int row = 0; row < std::min(m_fixedRows, rowCount()); ++row)
        markFixed(row);
}

void StringGrid::setColWidth(int column, int width) {
    setColumnWidth(column, width);
}

void StringGrid::clearColumn(int column) {
    for (int row = 0; row < rowCount(); ++row)
        if (QTableWidgetItem* entry = item(row, column))
            entry->setText(QString());
}

void StringGrid::clearRow(int row) {
    for (int column = 0; column < columnCount(); ++column)
        if (QTableWidgetItem* entry = item(row, column))
            entry->setText(QString());
}

void StringGrid::setFixedRows(int count) {
    // Kept even when the grid has fewer rows at present; rows added later through setRowCountTo
    // are marked then.
    m_fixedRows = count;
    for (int row = 0; row < std::min(count, rowCount()); ++row)
        markFixed(row);
}

// Applies to the grid as a whole. Fixed rows stay read-only even when it is on, because markFixed
// removes the editable flag from their items.
void StringGrid::setEditable(bool editable) {
    setEditTriggers(editable
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
}

void StringGrid::setColSizing(bool sizing) {
    m_colSizing = sizing;
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // as the pointer passes over a border.
    setMouseTracking(sizing);
}

// Finds the column whose right border lies within 3 pixels of the point, or -1. Only the fixed
// rows count, and only while column sizing is on. For a column of width 100 starting at 0, x from
// 97 to 103 is a hit. Positions are those of the viewport, so scrolling is accounted for.
int StringGrid::borderColumnAt(const QPoint& point) const {
    const int grip = 3;
    const int row = rowAt(point.y());
    if (!m_colSizing || row < 0 || row >= m_fixedRows)
        return -1;
    for (int column = 0; column < columnCount(); ++column) {
        const int right = columnViewportPosition(column) + columnWidth(column);
        if (std::abs(point.x() - right) <= grip)
            return column;
    }
    return -1;
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    // From here until the release, m_sizedColumn names the column being dragged. The base class
    // does not see such a press, so it neither selects a cell nor starts an edit.
    m_sizedColumn = event->button() == Qt::LeftButton ? borderColumnAt(event->pos()) : -1;
    if (m_sizedColumn < 0)
        QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    if (m_sizedColumn >= 0) {
        // The new width runs from the column's left edge to the pointer: an edge at 100 and a
        // pointer at 165 give 65. Dragging past the left edge stops at 0.
        setColumnWidth(m_sizedColumn,
                       std::max(0, event->pos().x() - columnViewportPosition(m_sizedColumn)));
        return;
    }
    if (m_colSizing)
        viewport()->setCursor(borderColumnAt(event->pos()) >= 0 ? Qt::SplitHCursor
                                                                : Qt::ArrowCursor);
    QTableWidget::mouseMoveEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (m_sizedColumn >= 0) {
        // Ends the drag. The release is kept from the base class too, since it never got the
        // matching press.
        m_sizedColumn = -1;
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
}

// Returns the cell's item, making it on first use, or null outside the grid. The table owns the
// item once it is set.
QTableWidgetItem* StringGrid::cellItem(int column, int row) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    QTableWidgetItem* entry = item(row, column);
    if (!entry) {
        entry = new QTableWidgetItem;
        // The item must be in the table before markFixed, which finds it by its position.
        setItem(row, column, entry);
        if (row < m_fixedRows)
            markFixed(row);
    }
    return entry;
}

// Makes the cells of a row read-only and gives them the button colour, from fromColumn to the last
// column. Empty cells get an item here, because flags and background can be kept only on an item.
void StringGrid::markFixed(int row, int fromColumn) {
    for (int column = fromColumn; column < columnCount(); ++column) {
        QTableWidgetItem* entry = item(row, column);
        if (!entry) {
            entry = new QTableWidgetItem;
            setItem(row, column, entry);
        }
        entry->setFlags(entry->flags() & ~Qt::ItemIsEditable);
        entry->setBackground(palette().button());
    }
}
