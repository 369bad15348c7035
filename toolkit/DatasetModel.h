#pragma once
#include "toolkit/DataControls.h"
#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

// Table model over a data source's dataset: one row per record, one column
// per defined column (every field of the dataset when none is defined).
// Values are read with Dataset::displayTextAt, without moving the cursor.
// Setting a cell moves the dataset to that row, puts it into edit state and
// sets the field from the text; a cell whose text is unchanged leaves the
// dataset alone. Errors are shown through the handler wiring, except for
// TypingRole, which writes what is typed so far and is silent when the text
// is no value of the field yet. revert() cancels an edit of the dataset.
//
// The model follows the data source: other columns reset it, other rows are
// removed or added at the end, and the rows kept are reported changed;
// fieldsResolved() when the fields behind the columns change (the dataset
// opened on another statement), synced() after each change. following() is
// true while the model takes in a change (views moving with it then must not
// move the dataset).
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int TypingRole = Qt::UserRole + 1;

    explicit DatasetModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    Dataset* dataset() const;

    void setColumns(const QList<GridColumn>& columns);
    void setEditable(bool editable); // cells of modifiable datasets can be edited
    bool editable() const { return m_editable; }
    QString fieldName(int column) const;
    int fieldIndex(int column) const; // the dataset's field shown in column, -1 none
    bool following() const { return m_following; }
    // The text colour and the tool tip of a whole row, asked of the function
    // for every cell (Qt::ForegroundRole, Qt::ToolTipRole); an invalid value
    // leaves the view's own. rowRolesChanged() when its answers change.
    void setRowRoles(std::function<QVariant(int row, int role)> roles);
    void rowRolesChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void revert() override;

signals:
    void fieldsResolved();
    void synced();

private:
    struct Shape {
        int rows = 0;
        QStringList names;
        QList<int> fields;
        bool operator==(const Shape&) const = default;
    };
    Shape currentShape() const;
    void follow(const Field* field);
    void writeCell(const QModelIndex& index, const QString& text);
    void rememberBeforeTyping(const QModelIndex& index);
    void restoreBeforeTyping();

    QPointer<DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<GridColumn> m_columns;
    Shape m_shape;
    bool m_editable = false;
    bool m_following = false;
    std::function<QVariant(int row, int role)> m_rowRoles;
    struct BeforeTyping {
        QPersistentModelIndex cell; // the cell being typed into
        QVariant value;             // its value when the typing began
    } m_beforeTyping;
};
