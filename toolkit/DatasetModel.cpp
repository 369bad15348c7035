#include "toolkit/DatasetModel.h"
#include "data/DatabaseError.h"
#include "toolkit/Handlers.h"

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DatasetModel::setDataSource(DataSource* source) {
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    if (source) {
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
    m_shape = currentShape();
    endResetModel();
    emit synced();
}

void DatasetModel::setEditable(bool editable) {
    if (editable == m_editable)
        return;
    m_editable = editable;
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
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= columnCount())
        return {};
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
    if (!index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    if (role == TypingRole) {
        try {
            writeCell(index, text);
        } catch (const DatabaseError&) {
            return false; // not a value yet; the cell's final text reports it
        }
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    bool written = false;
    runGuarded([&] {
        writeCell(index, text);
        written = true;
    });
    return written;
}

void DatasetModel::revert() {
    Dataset* records = dataset();
    if (records &&
        (records->state() == DatasetState::Edit || records->state() == DatasetState::Insert))
        runGuarded([records] { records->cancel(); });
}

void DatasetModel::writeCell(const QModelIndex& index, const QString& text) {
    Dataset* records = dataset();
    const int field = fieldIndex(index.column());
    if (index.row() >= records->recordCount() || records->displayTextAt(index.row(), field) == text)
        return;
    if (records->recNo() != index.row())
        records->setRecNo(index.row());
    if (records->state() == DatasetState::Browse)
        records->edit();
    records->field(field).setAsString(text);
}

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
        for (const GridColumn& column : m_columns) {
            shape.names << column.field;
            shape.fields << (open ? records->fieldIndex(column.field) : -1);
        }
    }
    shape.rows = open ? records->recordCount() : 0;
    return shape;
}

void DatasetModel::follow(const Field* field) {
    const Shape shape = currentShape();
    if (!(shape == m_shape)) {
        beginResetModel();
        m_shape = shape;
        endResetModel();
    } else if (m_shape.rows > 0 && !m_shape.names.isEmpty()) {
        const Dataset* records = dataset();
        const int row = records ? records->recNo() : -1;
        const int last = int(m_shape.names.size()) - 1;
        if (field && row >= 0 && row < m_shape.rows)
            emit dataChanged(index(row, 0), index(row, last));
        else
            emit dataChanged(index(0, 0), index(m_shape.rows - 1, last));
    }
    emit synced();
}
