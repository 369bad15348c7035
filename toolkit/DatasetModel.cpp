/*
 * Presents a dataset's records as a Qt table by keeping a snapshot of its shape: row count, column
 * names and field indexes. Views get counts and columns from the snapshot, while cell text is read
 * live from the dataset. Signals of the data source lead to follow(), which compares a fresh shape
 * with the snapshot and announces the difference. Edits travel the other way, from setData()
 * through writeCell() into the dataset's current record, and are refused while a change is being
 * taken in.
 */
#include "toolkit/DatasetModel.h"
#include "data/DatabaseError.h"
#include "toolkit/Handlers.h"
#include <QScopedValueRollback>

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataSource(DataSource* source) {
    // Without this the previous source would go on driving follow() after the switch.
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    if (source) {
        // Only dataChange can name a single field; the other two pass nullptr, which reports every
        // kept row. QPointer is already null when destroyed arrives, so follow() then finds no
        // dataset and drops the rows.
        m_connections << connect(source, &DataSource::dataChange, this, &DatasetModel::follow)
                      << connect(source, &DataSource::stateChange, this,
                                 [this] { follow(nullptr); })
                      << connect(source, &QObject::destroyed, this, [this] { follow(nullptr); });
    }
    follow(nullptr);
}

Dataset* DatasetModel::dataset() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DatasetModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    // Must come after m_columns is assigned, since currentShape() reads it; on a closed dataset it
    // also reads the old m_shape to keep known field indexes.
    m_shape = currentShape();
    endResetModel();
    emit synced();
}

void DatasetModel::setEditable(bool editable) {
    if (editable == m_editable)
        return;
    m_editable = editable;
    // Flags have no change signal of their own, so the cells are reported changed to make views
    // ask again. An empty table has no valid corner index to report.
    if (m_shape.rows > 0 && !m_shape.names.isEmpty())
        emit dataChanged(index(0, 0), index(m_shape.rows - 1, int(m_shape.names.size()) - 1));
}

QString DatasetModel::fieldName(int column) const {
    return m_shape.names.value(column);
}

int DatasetModel::fieldIndex(int column) const {
    return m_shape.fields.value(column, -1);
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shape.rows;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shape.names.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    const Dataset* records = dataset();
    const int field = fieldIndex(index.column());
    // The snapshot can briefly be larger than the dataset: with 10 rows known and 8 left, rows 8
    // and 9 give nothing until follow() has removed them.
    if (!index.isValid() || !records || field < 0 || !records->active() ||
        index.row() >= records->recordCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return records->displayTextAt(index.row(), field);
    case Qt::TextAlignmentRole:
        if (index.column() < m_columns.size())
            return int(m_columns[index.column()].alignment);
        return {};
    case Qt::ForegroundRole:
    case Qt::ToolTipRole:
        return m_rowRoles ? m_rowRoles(index.row(), role) : QVariant();
    default:
        return {};
    }
}

void DatasetModel::setRowRoles(std::function<QVariant(int row, int role)> roles) {
    m_rowRoles = std::move(roles);
    rowRolesChanged();
}

void DatasetModel::rowRolesChanged() {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::ForegroundRole, Qt::ToolTipRole});
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= columnCount())
        return {};
    // Null when the columns come from the dataset itself; the header then shows the field name, as
    // it does for an empty title.
    const GridColumn* column = section < m_columns.size() ? &m_columns[section] : nullptr;
    if (role == Qt::DisplayRole)
        return column && !column->title.isEmpty() ? column->title : m_shape.names[section];
    if (role == Qt::TextAlignmentRole && column)
        return int(column->titleAlignment);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Dataset* records = dataset();
    const bool columnReadOnly =
        index.column() < m_columns.size() && m_columns[index.column()].readOnly;
    if (m_editable && records && records->canModify() && !columnReadOnly &&
        fieldIndex(index.column()) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Nothing is written while the model takes in a change of the dataset
    // (a view closing its editor then must not move the dataset back).
    if (m_following || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    // The old value has to be remembered before the write replaces it.
    if (role == TypingRole) {
        rememberBeforeTyping(index);
        try {
            writeCell(index, text);
        } catch (const DatabaseError&) {
            // Not a value yet, or never ("3000000000"): the cell holds what
            // it held before the typing, so nothing of a refused value is
            // stored. The cell's final text reports it.
            restoreBeforeTyping();
            return false;
        }
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    // Set only once writeCell() has returned, so an error leaves it false and the remembered value
    // stays for a later restore.
    bool written = false;
    runGuarded([&] {
        writeCell(index, text);
        written = true;
    });
    if (written)
        m_beforeTyping = {};
    return written;
}

// Keeps the value from before the first keystroke in a cell, not the latest one. With 12 in the
// field, typing up to "300000000" stores that number, and one more 0 that is refused brings back
// 12. The caller has checked that the cell is editable, so a dataset exists here.
void DatasetModel::rememberBeforeTyping(const QModelIndex& index) {
    if (m_beforeTyping.cell == index)
        return;
    Dataset* records = dataset();
    m_beforeTyping = {QPersistentModelIndex(index),
                      records->valueAt(index.row(), fieldIndex(index.column()))};
}

void DatasetModel::restoreBeforeTyping() {
    Dataset* records = dataset();
    const QPersistentModelIndex cell = m_beforeTyping.cell;
    // The old value belongs to one record: if the dataset has moved to another row or is no longer
    // being edited, writing it would change the wrong record or one not in edit state.
    if (!records || !cell.isValid() || records->recNo() != cell.row() ||
        (records->state() != DatasetState::Edit && records->state() != DatasetState::Insert))
        return;
    runGuarded([&] { records->field(fieldIndex(cell.column())).setValue(m_beforeTyping.value); });
}

void DatasetModel::revert() {
    Dataset* records = dataset();
    if (records &&
        (records->state() == DatasetState::Edit || records->state() == DatasetState::Insert))
        runGuarded([records] { records->cancel(); });
    m_beforeTyping = {};
}

// Errors pass to the caller, which either shows them or undoes the typing. The order matters:
// equal text returns before anything is touched, then the row is made current, and only then is
// the edit opened, since edit() and the field act on the current record. recNo() counts from 0,
// like model rows.
void DatasetModel::writeCell(const QModelIndex& index, const QString& text) {
    Dataset* records = dataset();
    const int field = fieldIndex(index.column());
    if (index.row() >= records->recordCount() || records->displayTextAt(index.row(), field) == text)
        return;
    if (records->recNo() != index.row())
        records->setRecNo(index.row());
    // An insert or edit already under way is continued.
    if (records->state() == DatasetState::Browse)
        records->edit();
    records->field(field).setAsString(text);
}

// The columns shown and the fields behind them. While the dataset is
// closed, defined columns keep the fields they had, so that reopening the
// same statement changes nothing but the rows.
DatasetModel::Shape DatasetModel::currentShape() const {
    Shape shape;
    Dataset* records = dataset();
    const bool open = records && records->active();
    if (m_columns.isEmpty()) {
        if (!open)
            return shape;
        for (int i = 0; i < records->fieldCount(); ++i) {
            shape.names << records->field(i).fieldName();
            shape.fields << i;
        }
    } else {
        for (const GridColumn& column : m_columns)
            shape.names << column.field;
        if (open) {
            for (const GridColumn& column : m_columns)
                shape.fields << records->fieldIndex(column.field);
        } else {
            // Names that differ from the snapshot have no known fields yet, so each gets -1 and
            // its cells stay empty and not editable until the dataset opens.
            shape.fields =
                m_shape.names == shape.names ? m_shape.fields : QList<int>(shape.names.size(), -1);
        }
    }
    shape.rows = open ? records->recordCount() : 0;
    return shape;
}

// Only other columns reset the model; other rows are told as rows removed or
// added at the end and the rest as changed, which keeps the views' column
// widths and costs far less than a reset.
void DatasetModel::follow(const Field* field) {
    // Puts back the former value on every return, so a nested call does not clear the flag for the
    // outer one.
    const QScopedValueRollback<bool> following(m_following, true);
    const Shape shape = currentShape();
    if (shape.names != m_shape.names) {
        beginResetModel();
        m_shape = shape;
        endResetModel();
        emit synced();
        return;
    }
    const bool fieldsChanged = shape.fields != m_shape.fields;
    m_shape.fields = shape.fields;
    // Taken before m_shape.rows changes. Going from 10 rows to 7 removes rows 7 to 9 and reports 0
    // to 6 changed; going from 7 to 10 inserts 7 to 9 and reports the same 0 to 6.
    const int kept = std::min(m_shape.rows, shape.rows);
    if (shape.rows < m_shape.rows) {
        // Qt requires the begin call while rowCount() still gives the old number, hence the
        // assignment between begin and end.
        beginRemoveRows({}, shape.rows, m_shape.rows - 1);
        m_shape.rows = shape.rows;
        endRemoveRows();
    } else if (shape.rows > m_shape.rows) {
        beginInsertRows({}, m_shape.rows, shape.rows - 1);
        m_shape.rows = shape.rows;
        endInsertRows();
    }
    const int last = int(m_shape.names.size()) - 1;
    if (kept > 0 && last >= 0) {
        const Dataset* records = dataset();
        const int row = records ? records->recNo() : -1;
        // A change of one field touches only the current record, so one row is enough, unless the
        // columns now show other fields.
        if (field && !fieldsChanged && row >= 0 && row < kept)
            emit dataChanged(index(row, 0), index(row, last));
        else
            emit dataChanged(index(0, 0), index(kept - 1, last));
    }
    if (fieldsChanged)
        emit fieldsResolved();
    // Emitted with m_following still true, so slots called directly see following() and must not
    // move the dataset.
    emit synced();
}
