#pragma once
#include "data/DataSource.h"
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QWidget>

class QToolButton;
class DatasetModel;

// Data-aware controls over a DataSource. Each shows its field on the current
// row and follows dataChange; a data source can be switched at any time.
// Editing controls put the dataset into edit state when the user types
// (when the dataset can be modified and the control is not read-only) and
// write the typed value into the field, so it is in the record when the row is
// posted or left. Typing into a dataset that cannot be modified is undone at
// once. Text that is no value of the field yet (a date half typed) stays in
// the control; when the control is left with it, the field's error is shown,
// and it stays pending until it is a value or the row is left or cancelled.
// field() is the field shown, nullptr without an open dataset or such a field.

class FieldLink;

// The link of a field control to its data source, the same for every kind of control.
class FieldControl {
public:
    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& field);
    QString dataField() const;
    Field* field() const;
    // Writes the pending text into the field, as leaving the control does;
    // throws the field's error when the text is still no value of it.
    void writePendingText();

protected:
    FieldControl() = default;
    ~FieldControl() = default;
    FieldControl(const FieldControl&) = delete;
    FieldControl& operator=(const FieldControl&) = delete;
    FieldLink* m_link = nullptr; // a child of the control
};

class DBText : public QLabel, public FieldControl {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);
};

class DBEdit : public QLineEdit, public FieldControl {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
};

class DBMemo : public QPlainTextEdit, public FieldControl {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
};

struct GridColumn {
    QString field;
    QString title;
    int width = 64; // 0: as the field's display width gives
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool readOnly = false; // this column never editable
};

// Grid over a data source: one row per record, the current record selected,
// selecting a row moves the dataset. Read-only, or writable with the editing
// options on (cells can be edited, the editor always shown). Title-click
// names the column's field. A writable grid also inserts a record with
// Insert, appends one with Down on the last row, deletes with Ctrl+Delete
// after "Delete record?", and Esc cancels the edit. Without columns defined
// it shows every field of the dataset.
//
// A grid of width 0 is hidden: it can hold the focus (set by the program) and
// move through the rows by the Up, Down, Page Up and Page Down keys, but it is
// no stop of Tab, opens no cell editor, takes no other key nor text and
// inserts, appends or deletes nothing. Its editor open when it loses its
// width is closed.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    DataSource* dataSource() const;

    void addColumn(const GridColumn& column);
    int columnCountDefined() const;
    const GridColumn& column(int index) const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    void setEditing(bool editing); // both editing options at once
    bool editing() const;
    void setRowSelect(bool rowSelect);
    // Columns narrower than their titles need in the header's font (bold
    // when its style sheet makes it so) become that wide, also after resets.
    void widenColumnsToTitles();
    using QTableView::edit;
    // Writes the text of the open cell editor into its field; false, with the
    // field's error shown, when it is no value of the field yet.
    bool writeEditorText();

    DatasetModel* datasetModel() const;

signals:
    void titleClick(const QString& field);

protected:
    void commitData(QWidget* editor) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void applyColumns(bool fieldSizedOnly);
    void applyEditing();
    bool hiddenByWidth() const;
    void takeMoveKeyOnly(QKeyEvent* event);
    void closeCellEditor();
    bool holdsFocus() const;
    void showEditor();
    void fitRowsToFont();
    void followDataset();
    void moveDataset(const QModelIndex& current);
    int displayWidth(int column) const;
    bool canEdit() const;

    DatasetModel* m_model;
    QList<GridColumn> m_columns;
    bool m_readOnly = true;
    bool m_editing = false;
    bool m_following = false; // the grid is being moved to the dataset's row
};

enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

// The record navigator: ten buttons acting on the data source's dataset.
// Delete asks the standard confirmation "Delete record?" through the dialog
// service first. clicked(button) is emitted after the button's action ran.
// Buttons carry objectNames "First", "Prior", ... "Refresh" under the navigator.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    DataSource* dataSource() const;

    void setVisibleButtons(const QList<NavButton>& buttons);
    void setButtonVisible(NavButton button, bool visible);
    bool buttonVisible(NavButton button) const;
    void setHints(const QStringList& hints); // in button order; also the accessible names
    QToolButton* button(NavButton button) const;
    void clickButton(NavButton button); // as a mouse click, guarded

signals:
    void clicked(NavButton button);

private:
    void act(NavButton button);
    void updateEnabled();
    QPointer<DataSource> m_source;
    QList<QToolButton*> m_buttons;
};
