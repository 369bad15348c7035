#pragma once
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

class QPushButton;
class QRadioButton;
// Plain controls the windows are built from, beyond the Qt widgets used as
// they are (QPushButton for buttons, QLineEdit for edits, QCheckBox,
// QComboBox, QGroupBox, QSplitter).

// Creates a widget of type W under parent with its objectName set.
template <typename W, typename... Args>
W* create(QWidget* parent, const QString& objectName, Args&&... args) {
    W* widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(objectName);
    return widget;
}

// A caption label standing for an input: the input becomes the label's buddy
// and takes the caption as its accessible name.
QLabel* createCaption(QWidget* parent, const QString& text, QWidget* input, int left, int top);

// A push button with its caption; the hint becomes its tool tip.
QPushButton* createButton(QWidget* parent, const QString& name, const QString& caption,
                          const QString& hint = {}, bool enabled = true);

// A heading label in bold type.
QLabel* createHeading(QWidget* parent, const QString& name, const QString& text);

// A panel: a frame with a bevel and an optional background colour.
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);
    void setColor(const QColor& color);
};

// Sunken read-only text box (display only).
class StaticText : public QLabel {
    Q_OBJECT
public:
    explicit StaticText(QWidget* parent = nullptr);
};

// A display box at the geometry with its caption standing just above it.
StaticText* createDisplayBox(QWidget* parent, const QString& name, const QString& caption,
                             const QRect& geometry);

// Latching speed button: checkable; isChecked() is its down state. Buttons of
// one group (same group index > 0, same parent) release each other; with
// allowAllUp a click on the down one releases it. click() acts as a mouse
// click; setChecked() only sets the state.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr);
    void setGroupIndex(int group);
    int groupIndex() const { return m_group; }
    void setAllowAllUp(bool allow);
    bool allowAllUp() const { return m_allowAllUp; }
    // Keeps the group consistent: putting one down releases the others; the
    // last down button of a group without allowAllUp cannot be put up.
    void setChecked(bool down);

protected:
    void nextCheckState() override;

private:
    QList<SpeedButton*> groupMates() const;
    int m_group = 0;
    bool m_allowAllUp = false;
};

// Integer input with up/down arrows that keeps its text as typed, even empty
// (nothing is corrected when the focus leaves). value() is the text as a
// whole number; text that is no number reads as the minimum (0 without
// bounds); a typed number counts as it stands, also outside the bounds, which
// limit setValue() and the steps only. Typing accepts digits and
// signs; setText() takes any text. The inner editor is the focus proxy, so
// onExit() on the SpinEdit fires when the editor loses the focus. The arrows
// and the Up and Down keys step the value by one.
class SpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    int value() const;
    void setValue(int value);
    void setBounds(int minimum, int maximum); // 0, 0: no bounds
    void setMaxLength(int length);
    QLineEdit* editor() const;
    void stepBy(int steps);

signals:
    void changed(); // whenever the text changes

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int clamped(int value) const;
    QLineEdit* m_editor;
    int m_min = 0;
    int m_max = 0;
};

// Date input in the locale's short date form with a drop-down calendar.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
};

// Tab strip whose tabs wrap into several rows; a container whose children are
// placed in its area below the tabs. changed() only on a user's choice of
// another tab (a click, the Left and Right keys while it has the focus, or
// clickTab), never on setTabIndex. Choosing another tab takes the focus to
// the tab strip first, so that the control left has had its exit when
// changed() comes.
class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);
    void addTab(const QString& caption);
    int count() const;
    QString tabText(int index) const;
    int tabIndex() const;
    void setTabIndex(int index); // no changed()
    void clickTab(int index);    // as a user's click: changed()
    int tabsHeight() const;      // height taken by the rows of tabs

signals:
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutTabs();
    void showTab(int index);
    QList<QToolButton*> m_tabs;
    int m_index = -1;
};

// Radio group: a frame with a caption and choices, itemIndex the chosen one
// (-1 none). clicked() when the user chooses an item (or clickItem), not on
// setItemIndex.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);
    void addItem(const QString& caption);
    void setColumns(int columns);
    int count() const;
    int itemIndex() const;
    void setItemIndex(int index);
    void clickItem(int index); // as a user's click

signals:
    void clicked();

private:
    void arrange();
    QList<QRadioButton*> m_items;
    int m_columns = 1;
    int m_index = -1;
};

// A radio group with its caption and items, the item at chosen chosen.
RadioGroup* createChoice(QWidget* parent, const QString& name, const QString& caption,
                         const QStringList& items, int chosen = 0);

// List of items with check boxes.
class CheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CheckListBox(QWidget* parent = nullptr);
    void addCheckItem(const QString& text);
    bool checked(int index) const;
    void setChecked(int index, bool checked);
};

// Status bar with panels, one at first; a panel without a width given takes
// the room left, so a single panel spans the bar.
class StatusBar : public QFrame {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void setPanelCount(int count);
    int panelCount() const;
    void setPanelWidth(int index, int width);
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

private:
    void arrange();
    QList<QLabel*> m_panels;
    QList<int> m_widths; // 0: takes the room left
};

// Grid of text cells, addressed (column, row) as the program does. Rows
// before fixedRows (none at first) are headings: not editable, drawn as
// titles. Cells are edited in place only after setEditable(true).
class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);
    void setColCount(int count);
    void setRowCountTo(int count);
    void setColWidth(int column, int width);
    void clearColumn(int column);
    void clearRow(int row);
    void setFixedRows(int count);
    int fixedRows() const { return m_fixedRows; }
    void setEditable(bool editable);
    // Column widths the user drags at the column borders within the heading rows.
    void setColSizing(bool sizing);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTableWidgetItem* cellItem(int column, int row);
    void markFixed(int row, int fromColumn = 0);
    int borderColumnAt(const QPoint& point) const; // column whose right border is there, or -1
    int m_fixedRows = 0;
    bool m_colSizing = false;
    int m_sizedColumn = -1; // column being dragged
};
