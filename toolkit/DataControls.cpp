#include "toolkit/DataControls.h"
#include "data/DatabaseError.h"
#include "toolkit/DatasetModel.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

using FlagScope = QScopedValueRollback<bool>;

bool editing(const Dataset* records) {
    return records->state() == DatasetState::Edit || records->state() == DatasetState::Insert;
}

// The grid and the navigator ask the same standard question before a delete.
void deleteAfterAsking(Dataset& records) {
    if (dialogs().confirm(QStringLiteral("Delete record?")))
        records.deleteRecord();
}

} // namespace

// --- The link of a field control to its data source

// Shows a field of the data source's current row in a control and writes
// what the user types into it. The control is told what to show through
// show; typed() and left() come from the control.
class FieldLink : public QObject {
public:
    FieldLink(QWidget* control, std::function<void(const QString&)> show,
              std::function<QString()> current)
        : QObject(control), m_show(std::move(show)), m_current(std::move(current)) {
        control->installEventFilter(this);
    }

    void setDataSource(DataSource* source) {
        for (const auto& connection : m_connections)
            disconnect(connection);
        m_connections.clear();
        m_source = source;
        if (source) {
            m_connections << connect(source, &DataSource::dataChange, this,
                                     [this](const Field* changed) {
                                         if (!changed || changed == field())
                                             refresh();
                                     })
                          << connect(source, &DataSource::stateChange, this, [this] { refresh(); })
                          << connect(source, &QObject::destroyed, this, [this] { refresh(); });
        }
        refresh();
    }
    DataSource* dataSource() const { return m_source; }

    void setFieldName(const QString& name) {
        m_fieldName = name;
        refresh();
    }
    QString fieldName() const { return m_fieldName; }

    Field* field() const {
        Dataset* records = m_source ? m_source->dataSet() : nullptr;
        return records && records->active() ? records->findField(m_fieldName) : nullptr;
    }

    bool showing() const { return m_showing; }

    // The user changed the control's text.
    void typed(const QString& text) {
        Field* target = field();
        if (!target || !target->dataset()->canModify()) {
            refresh(); // nothing can take the text: undo the typing
            return;
        }
        FlagScope writing(m_writing, true);
        Dataset* records = target->dataset();
        if (records->state() == DatasetState::Browse)
            runGuarded([records] { records->edit(); });
        if (!editing(records) || !(target = field())) {
            refresh();
            return;
        }
        if (!m_typingRun) {
            m_before = target->value();
            m_typingRun = true;
        }
        try {
            target->setAsString(text);
            m_pending = false;
        } catch (const DatabaseError&) {
            // Not a value (yet, or ever: "3000000000" is out of range): the
            // field holds what it held before the typing began, so nothing of
            // a refused value is stored. Reported when the control is left.
            target->setValue(m_before);
            m_pending = true;
        }
    }

    // Text that is no value of the field yet stays pending until it is one.
    void writePending() {
        if (!m_pending)
            return;
        FlagScope writing(m_writing, true);
        if (Field* target = field(); target && editing(target->dataset()))
            target->setAsString(m_current());
        m_pending = false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            m_typingRun = false;
            if (m_pending)
                runGuarded([this] { writePending(); });
        }
        return false;
    }

private:
    void refresh() {
        if (m_writing)
            return; // the control's own change coming back
        m_pending = false;
        m_typingRun = false;
        const Field* shown = field();
        const QString text = shown ? shown->displayText() : QString();
        if (text == m_current())
            return; // setting the same text again would still cost a relayout
        FlagScope showing(m_showing, true);
        m_show(text);
    }

    std::function<void(const QString&)> m_show;
    std::function<QString()> m_current;
    QPointer<DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QString m_fieldName;
    bool m_writing = false;
    bool m_showing = false;
    bool m_pending = false;
    bool m_typingRun = false; // since the control took the focus or the row changed
    QVariant m_before;        // the field's value when the typing began
};

void FieldControl::setDataSource(DataSource* source) {
    m_link->setDataSource(source);
}
DataSource* FieldControl::dataSource() const {
    return m_link->dataSource();
}
void FieldControl::setDataField(const QString& field) {
    m_link->setFieldName(field);
}
QString FieldControl::dataField() const {
    return m_link->fieldName();
}
Field* FieldControl::field() const {
    return m_link->field();
}
void FieldControl::writePendingText() {
    m_link->writePending();
}

// --- DBText

DBText::DBText(QWidget* parent) : QLabel(parent) {
    m_link = new FieldLink(
        this, [this](const QString& text) { setText(text); }, [this] { return text(); });
    setTextFormat(Qt::PlainText);
}

// --- DBEdit

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    m_link = new FieldLink(
        this, [this](const QString& text) { setText(text); }, [this] { return text(); });
    connect(this, &QLineEdit::textEdited, m_link,
            [this](const QString& text) { m_link->typed(text); });
}

// --- DBMemo

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    m_link = new FieldLink(
        this, [this](const QString& text) { setPlainText(text); },
        [this] { return toPlainText(); });
    setTabChangesFocus(true); // Tab moves on to the next control, as in an edit
    connect(this, &QPlainTextEdit::textChanged, m_link, [this] {
        if (!m_link->showing())
            m_link->typed(toPlainText());
    });
}

// --- DBGrid

namespace {

// Cell editor of the grid: every keystroke is written to the field at once,
// as in the other data controls, and the text being typed is not replaced
// by the model's echo of it.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const QPersistentModelIndex cell(index);
            connect(line, &QLineEdit::textEdited, line, [this, cell](const QString& text) {
                if (!cell.isValid())
                    return;
                FlagScope typing(m_typing, true);
                const_cast<QAbstractItemModel*>(cell.model())
                    ->setData(cell, text, DatasetModel::TypingRole);
            });
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (m_typing)
            return;
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && line->text() == index.data(Qt::EditRole).toString())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

private:
    mutable bool m_typing = false;
};

constexpr auto allEditTriggers =
    QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
    QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
    QAbstractItemView::AnyKeyPressed;

// Characters a field of each type is shown in when its column has no width of its own.
int displayChars(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
        return 6;
    case FieldType::Integer:
        return 11;
    case FieldType::Date:
        return 10;
    case FieldType::Logical:
        return 5;
    case FieldType::Text:
    case FieldType::Memo:
        return 20;
    case FieldType::Unknown:
        break;
    }
    return 10;
}

// The grid's title row. Qt measures every title again for its height each
// time the rows change; the height only changes with the titles or the font.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    QSize sizeHint() const override {
        if (!m_hint.isValid())
            m_hint = QHeaderView::sizeHint();
        return m_hint;
    }
    void forgetHint() { m_hint = QSize(); }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            forgetHint();
        return QHeaderView::event(event);
    }

private:
    mutable QSize m_hint;
};

} // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), m_model(new DatasetModel(this)) {
    auto* header = new GridHeader(this);
    setHorizontalHeader(header);
    setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, header, &GridHeader::forgetHint);
    connect(m_model, &QAbstractItemModel::headerDataChanged, header, &GridHeader::forgetHint);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->hide();
    fitRowsToFont();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit titleClick(m_model->fieldName(section)); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { applyColumns(false); });
    connect(m_model, &DatasetModel::fieldsResolved, this, [this] { applyColumns(true); });
    connect(m_model, &DatasetModel::synced, this, &DBGrid::followDataset);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { moveDataset(current); });
    applyEditing();
}

void DBGrid::setDataSource(DataSource* source) {
    m_model->setDataSource(source);
}

DataSource* DBGrid::dataSource() const {
    return m_model->dataSource();
}

void DBGrid::addColumn(const GridColumn& column) {
    m_columns << column;
    m_model->setColumns(m_columns);
}

int DBGrid::columnCountDefined() const {
    return int(m_columns.size());
}

const GridColumn& DBGrid::column(int index) const {
    return m_columns[index];
}

void DBGrid::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    applyEditing();
}

bool DBGrid::isReadOnly() const {
    return m_readOnly;
}

void DBGrid::setEditing(bool editing) {
    m_editing = editing;
    applyEditing();
}

bool DBGrid::editing() const {
    return m_editing;
}

void DBGrid::setRowSelect(bool rowSelect) {
    setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
}

DatasetModel* DBGrid::datasetModel() const {
    return m_model;
}

void DBGrid::commitData(QWidget* editor) {
    // Moving to the dataset's row closes the editor of the row left; what was
    // typed there is in its record already, and committing now would move the
    // dataset back.
    if (!m_following && !m_model->following())
        QTableView::commitData(editor);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    if (hiddenByWidth()) {
        takeMoveKeyOnly(event);
        return;
    }
    Dataset* records = m_model->dataset();
    if (canEdit() && event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Insert) {
        runGuarded([records] { records->insert(); });
        return;
    }
    if (canEdit() && event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Down &&
        records->state() != DatasetState::Insert &&
        records->recNo() == records->recordCount() - 1) {
        runGuarded([records] { records->append(); });
        return;
    }
    if (canEdit() && event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Delete) {
        runGuarded([records] {
            if (!records->isEmpty())
                deleteAfterAsking(*records);
        });
        return;
    }
    QTableView::keyPressEvent(event);
}

// A grid without width only moves through the rows; what else is typed
// there (a letter would jump to the row it begins) goes on to the window.
void DBGrid::takeMoveKeyOnly(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QTableView::keyPressEvent(event);
        break;
    default:
        event->ignore();
    }
}

void DBGrid::inputMethodEvent(QInputMethodEvent* event) {
    if (hiddenByWidth())
        event->ignore();
    else
        QTableView::inputMethodEvent(event);
}

bool DBGrid::hiddenByWidth() const {
    return width() == 0;
}

// Hidden by its width, the grid is no stop of Tab and keeps no cell editor:
// nobody would see what is typed into it.
void DBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    setFocusPolicy(hiddenByWidth() ? Qt::ClickFocus : Qt::StrongFocus);
    if (hiddenByWidth())
        closeCellEditor();
    else if (!m_readOnly && m_editing && holdsFocus())
        showEditor();
}

// What the editor holds is in the record already, but for text that is no
// value of the field yet: committing reports it.
void DBGrid::closeCellEditor() {
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool DBGrid::writeEditorText() {
    const auto* line = qobject_cast<QLineEdit*>(indexWidget(currentIndex()));
    return !line || state() != QAbstractItemView::EditingState ||
           m_model->setData(currentIndex(), line->text());
}

// Tab leaves a grid without width for the next control, not for its next cell.
bool DBGrid::focusNextPrevChild(bool next) {
    if (hiddenByWidth())
        return QAbstractScrollArea::focusNextPrevChild(next);
    return QTableView::focusNextPrevChild(next);
}

void DBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitRowsToFont();
}

void DBGrid::fitRowsToFont() {
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

// All columns after a reset; only those sized by their field when the
// fields change, so that widths the user dragged stay.
void DBGrid::applyColumns(bool fieldSizedOnly) {
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const int width = i < m_columns.size() ? m_columns[i].width : 0;
        if (width > 0 && !fieldSizedOnly)
            setColumnWidth(i, width);
        else if (width <= 0)
            setColumnWidth(i, displayWidth(i));
    }
}

void DBGrid::widenColumnsToTitles() {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].width > 0)
            m_columns[i].width =
                std::max(m_columns[i].width, horizontalHeader()->sectionSizeHint(i));
    applyColumns(false);
}

void DBGrid::applyEditing() {
    const bool editable = !m_readOnly && m_editing;
    setEditTriggers(editable ? allEditTriggers : QAbstractItemView::NoEditTriggers);
    m_model->setEditable(editable);
    const QModelIndex current = currentIndex();
    if (!editable && state() == QAbstractItemView::EditingState) {
        // Close the open editor: leave the cell and come back without committing.
        FlagScope following(m_following, true);
        setCurrentIndex(QModelIndex());
        setCurrentIndex(current);
    } else if (editable && holdsFocus()) {
        showEditor();
    }
}

// The editor is always shown while the grid has the focus; it opens when the
// focus arrives, and never takes the focus from another control (a hidden
// grid would swallow what the user types elsewhere).
bool DBGrid::holdsFocus() const {
    return hasFocus() || isAncestorOf(QApplication::focusWidget());
}

void DBGrid::showEditor() {
    const QModelIndex current = currentIndex();
    if (!hiddenByWidth() && state() != QAbstractItemView::EditingState &&
        (m_model->flags(current) & Qt::ItemIsEditable))
        edit(current);
}

void DBGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (!m_readOnly && m_editing)
        showEditor();
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (hiddenByWidth() || (trigger == QAbstractItemView::CurrentChanged && !holdsFocus()))
        return false;
    return QTableView::edit(index, trigger, event);
}

void DBGrid::followDataset() {
    const Dataset* records = m_model->dataset();
    if (!records || !records->active() || m_model->columnCount() == 0)
        return;
    const int row = records->recNo();
    const QModelIndex current = currentIndex();
    if (row < 0 || row >= m_model->rowCount() || (current.isValid() && current.row() == row))
        return;
    FlagScope following(m_following, true);
    setCurrentIndex(m_model->index(row, current.isValid() ? current.column() : 0));
}

void DBGrid::moveDataset(const QModelIndex& current) {
    Dataset* records = m_model->dataset();
    if (m_following || m_model->following() || !current.isValid() || !records ||
        !records->active() || current.row() == records->recNo())
        return;
    runGuarded([records, row = current.row()] { records->setRecNo(row); });
    followDataset(); // back to the dataset's row when the move was refused
}

int DBGrid::displayWidth(int column) const {
    const QFontMetrics metrics = fontMetrics();
    Dataset* records = m_model->dataset();
    const int field = m_model->fieldIndex(column);
    const int chars = records && field >= 0 ? displayChars(records->field(field).dataType()) : 10;
    const QString title = m_model->headerData(column, Qt::Horizontal).toString();
    return std::max(metrics.horizontalAdvance(QLatin1Char('0')) * chars,
                    metrics.horizontalAdvance(title)) +
           8;
}

bool DBGrid::canEdit() const {
    const Dataset* records = m_model->dataset();
    return !m_readOnly && m_editing && !hiddenByWidth() && records && records->active() &&
           records->canModify();
}

// --- DBNavigator

namespace {

struct NavButtonLook {
    const char* name;
    const char16_t* glyph;
    const char* hint;
};

const NavButtonLook navButtonLooks[] = {
    {"First", u"|◀", "First record"},  {"Prior", u"◀", "Prior record"},
    {"Next", u"▶", "Next record"},     {"Last", u"▶|", "Last record"},
    {"Insert", u"+", "Insert record"}, {"Delete", u"−", "Delete record"},
    {"Edit", u"▲", "Edit record"},     {"Post", u"✔", "Post edit"},
    {"Cancel", u"✘", "Cancel edit"},   {"Refresh", u"↻", "Refresh data"},
};

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < int(std::size(navButtonLooks)); ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(navButtonLooks[i].name));
        button->setText(QString::fromUtf16(navButtonLooks[i].glyph));
        button->setToolTip(QString::fromLatin1(navButtonLooks[i].hint));
        button->setAccessibleName(button->toolTip());
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(button);
        m_buttons << button;
        connect(button, &QToolButton::clicked, this,
                [this, i] { runGuarded([this, i] { act(NavButton(i)); }); });
    }
    updateEnabled();
}

void DBNavigator::setDataSource(DataSource* source) {
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::dataChange, this, &DBNavigator::updateEnabled);
        connect(source, &DataSource::stateChange, this, &DBNavigator::updateEnabled);
    }
    updateEnabled();
}

DataSource* DBNavigator::dataSource() const {
    return m_source;
}

void DBNavigator::setVisibleButtons(const QList<NavButton>& buttons) {
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setVisible(buttons.contains(NavButton(i)));
}

void DBNavigator::setButtonVisible(NavButton button, bool visible) {
    m_buttons[int(button)]->setVisible(visible);
}

bool DBNavigator::buttonVisible(NavButton button) const {
    return !m_buttons[int(button)]->isHidden();
}

void DBNavigator::setHints(const QStringList& hints) {
    for (int i = 0; i < std::min(hints.size(), m_buttons.size()); ++i) {
        m_buttons[i]->setToolTip(hints[i]);
        m_buttons[i]->setAccessibleName(hints[i]);
    }
}

QToolButton* DBNavigator::button(NavButton button) const {
    return m_buttons[int(button)];
}

void DBNavigator::clickButton(NavButton button) {
    m_buttons[int(button)]->click();
}

void DBNavigator::act(NavButton button) {
    Dataset* records = m_source ? m_source->dataSet() : nullptr;
    if (!records)
        return;
    switch (button) {
    case NavButton::First:
        records->first();
        break;
    case NavButton::Prior:
        records->prior();
        break;
    case NavButton::Next:
        records->next();
        break;
    case NavButton::Last:
        records->last();
        break;
    case NavButton::Insert:
        records->insert();
        break;
    case NavButton::Delete:
        deleteAfterAsking(*records);
        break;
    case NavButton::Edit:
        records->edit();
        break;
    case NavButton::Post:
        records->post();
        break;
    case NavButton::Cancel:
        records->cancel();
        break;
    case NavButton::Refresh:
        records->refresh();
        break;
    }
    emit clicked(button);
}

void DBNavigator::updateEnabled() {
    const Dataset* records = m_source ? m_source->dataSet() : nullptr;
    const bool open = records && records->active();
    const bool modify = open && records->canModify();
    const bool changing = open && editing(records);
    const int row = open ? records->recNo() : -1;
    const int count = open ? records->recordCount() : 0;
    const bool enabled[] = {
        open && row > 0,
        open && row > 0,
        open && row < count - 1,
        open && row < count - 1,
        modify,
        modify && count > 0,
        modify && !changing,
        modify && changing,
        modify && changing,
        open,
    };
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}
