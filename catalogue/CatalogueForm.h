#pragma once
#include "data/Query.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/Form.h"
#include <QCheckBox>
#include <QColor>
#include <QPlainTextEdit>
#include <QPushButton>

// The inputs a search criterion reads.
enum class CriterionInputs {
    Numbers,          // from-number and to-number: :n1, :n2
    Text,             // the text input: :n
    Dates,            // from-date and to-date: :n1, :n2
    NumbersAndPeriod, // numbers, and the radio group choosing current or all loans
};

// One tab of the criteria search.
struct Criterion {
    QString caption;
    CriterionInputs inputs;
    QString statement;                 // NumbersAndPeriod: the books or readers of current loans
    QString wholePeriodStatement = {}; // NumbersAndPeriod: of every loan ever
    bool exactText = false;            // Text: match the text as typed, not "%" + text + "%"
};

// Everything that tells the book window from the reader window. The frame
// reads all that differs between the two from here.
struct CatalogueKind {
    int kind = 0; // 1 books, 2 readers: TYP in DLIST and DKPRZB, KOD in DARXB, PrintKind
    QString windowName;
    QString listName;   // the window's own list query
    QString sourceName; // its data source
    QString listStatement;
    QString listDatabase;
    bool liveFollowsEditMode = false; // else the list is always live
    Query* attributeQuery = nullptr;  // the data module's attributes, following the list
    QString numberColumn;             // record number, shown by DBText1
    QString archiveColumn;            // compared with the archive's numbers
    QString gridName;                 // the table view
    QColor colour;                    // invalid: the standard button face
    QString viewHint;
    QString searchHeading;
    QString archiveHint;
    QString attributeHeading;
    QString attributeSearchHint;
    QString giveHint;
    QString removeHint;
    DataSource* attributeSource = nullptr; // over attributeQuery
    QList<NavButton> navigatorButtons;     // visible at start
    QList<NavButton> editModeButtons;      // visible exactly in edit mode
    bool activationClosesList = false;     // and clears the status line
    bool activationClosesLoanSearch = false;
    bool focusGridAfterSearch = false;
    QList<Criterion> criteria;

    QString searchTable; // the table as the attribute search names it
    // The list's columns copied into the service list with the record number.
    QString codeColumn;
    QString nameColumn;
    QString addToListStatement; // "Добавить": the current record into DLIST
};

// Where a window puts its attribute and service-list controls on the record panel.
struct RecordPanelPlaces {
    QPoint attributeButton; // SpeedButton2
    QPoint attributeGroup;  // GB2
    QPoint attributeGrid;   // DBGrid1
    QPoint listButton;      // SpeedButton3
    QPoint listBox;         // GroupBox1
};

enum class CaptionPlace { Above, Left };

// The frame both catalogue windows are built on: tool bar, search panel,
// record panel, navigator, table view and status line over the window's own
// list query. The list is opened only by a search; form view, table view and
// the navigator all show it. A window derived from it adds its record fields
// to PB1 (registering the editable ones), its grid columns and its own rules.
class CatalogueForm : public Form {
    Q_OBJECT
public:
    ~CatalogueForm() override;

    // Handlers.
    void FormActivate();
    void FormClose();
    void FormKeyDown(QKeyEvent* event);
    void SpeedButton1Click();
    void N2Click();
    void BitBtn3Click();
    void BitBtn12Click();
    void LabelsPopupItemClick();
    void BitBtn1Click();
    void DBNClick(NavButton button);
    void BTabControl1Change();
    void BBitBtn3Click();
    void BSpinEdit3Exit();
    void BSpinEdit4Exit();
    void BEdit5Exit();
    void BDateTimePicker3Exit();
    void BDateTimePicker4Exit();

    // Handlers of the attribute controls and the service-list box.
    void SpeedButton2Click();
    void BitBtn8Click();
    void BitBtn10Click();
    void BitBtn2Click();
    void SpeedButton3Click();
    void BitBtn14Click();
    void BitBtn17Click();
    void BitBtn13Click();
    void BitBtn15Click();

    bool editMode() const;
    // The change typed into the current record and not saved yet, stored
    // before the list closes; throws what the engine refuses.
    void storePendingChange();
    Query* list() const { return m_list; }
    DataSource* listSource() const { return m_source; }

    Panel* Panel1;
    SpeedButton* SpeedButton1;
    QPushButton* BitBtn3;
    QPushButton* BitBtn12;
    QPushButton* BitBtn1;
    Panel* PB1;
    Panel* Panel2;
    QLabel* StaticText1;
    TabControl* BTabControl1;
    QLineEdit* BEdit5;
    SpinEdit* BSpinEdit3;
    SpinEdit* BSpinEdit4;
    DatePicker* BDateTimePicker3;
    DatePicker* BDateTimePicker4;
    RadioGroup* RadioG;
    QCheckBox* CheckBox1;
    QPushButton* BBitBtn3;
    QLabel* StaticText2;
    DBGrid* CLB;
    QPushButton* BitBtn2;
    DBText* DBText1;
    SpeedButton* SpeedButton2;
    QGroupBox* GB2;
    QPushButton* BitBtn8;
    QPushButton* BitBtn10;
    DBGrid* DBGrid1;
    SpeedButton* SpeedButton3;
    QGroupBox* GroupBox1;
    QPushButton* BitBtn17;
    QPushButton* BitBtn14;
    QPushButton* BitBtn13;
    QPushButton* BitBtn15;
    DBGrid* DBGrid2;
    DBNavigator* DBN;
    DBGrid* grid; // BDBGrid1 or PDBGrid1
    StatusBar* StatusBar1;

protected:
    CatalogueForm(const CatalogueKind& kind, QWidget* parent);

    // Record fields of the derived window, on PB1 with their captions. The
    // editable ones are read-only outside edit mode, the others always; the
    // first text field takes the focus after an insert.
    void placeRecordNumber(const QRect& geometry);
    DBEdit* addEditField(const QString& name, const QString& column, const QString& caption,
                         const QRect& geometry, bool editable = true,
                         CaptionPlace captionPlace = CaptionPlace::Above);
    DBMemo* addMemoField(const QString& name, const QString& column, const QString& caption,
                         const QRect& geometry);
    void setFirstTextField(QWidget* field) { m_firstTextField = field; }
    void addRecordPanelControls(const RecordPanelPlaces& places);
    // The fields whose texts "Добавить" copies into the service list.
    void setListFields(QLineEdit* code, QLineEdit* name);
    // A box in the service-list box's place, hidden when the list box opens.
    void setListBoxPartner(QWidget* box) { m_listBoxPartner = box; }

    // A new record of the list gets the largest number in use plus one (the
    // statement reads it as ff) and today's date.
    void numberNewRecord(Dataset& record, const QString& largestNumberStatement);

    // Runs after the frame has switched edit mode on or off.
    virtual void editModeSwitched(bool on);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void buildWorkArea();
    void buildSearchPanel();
    void buildNavigator();
    void buildTableView();
    void buildPopupMenu();
    void connectHandlers();
    void layoutWorkArea();
    bool listEditing() const;
    const Criterion& currentCriterion() const;
    void showCriterionInputs(const Criterion& criterion);
    bool boundsInOrder(const Criterion& criterion) const;
    void setSearchStatement(const Criterion& criterion);
    QString criterionStatement(const Criterion& criterion) const;
    void connectRecordPanelHandlers();
    QString attributeSearchStatement() const;
    void changeAttribute(const QString& statement, int attribute);
    void showList();

    CatalogueKind m_kind;
    Query* m_list;
    DataSource* m_source;
    QList<DBEdit*> m_editFields;
    QList<DBMemo*> m_memoFields;
    QWidget* m_firstTextField = nullptr;
    bool m_gridFills = false; // table view: the grid fills the free area of PB1
    QLineEdit* m_listCode = nullptr;
    QLineEdit* m_listName = nullptr;
    QWidget* m_listBoxPartner = nullptr;
};
