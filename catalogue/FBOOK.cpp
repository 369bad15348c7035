/*
 * Builds the book catalogue window on the shared frame: a description of the list, its search
 * criteria and its wording goes to the base constructor, then the window adds its own record
 * fields, holder box and grid columns. The list's data-change event drives the loan rule: each
 * change hides the holder box, and in edit mode a nonzero Numberg takes away the means to delete
 * or change the record. Other code enters through showBook, which runs a search by number, and
 * insertBook, which starts a prefilled new record and leaves it unposted.
 */
#include "catalogue/FBOOK.h"
#include "data/DAT.h"
#include "toolkit/Handlers.h"
#include <QShortcut>

TBOOK* BOOK = nullptr;
std::function<void(TBOOK&)> TBOOK::openCatalogues;

namespace {

// Ends in "where " because each criterion appends its bare condition directly.
const QString dbook = "select * from dbook where ";

// Reads the queries of DataM, so the data module must exist before the window is constructed.
CatalogueKind bookKind() {
    CatalogueKind kind;
    kind.kind = 1;
    kind.windowName = "BOOK";
    kind.listName = "BQ";
    kind.sourceName = "DBQ";
    kind.listStatement = "SELECT * FROM DBOOK";
    kind.listDatabase = "DAT";
    kind.liveFollowsEditMode = true;
    kind.attributeQuery = DataM->BQ;
    kind.attributeSource = DataM->DBQ;
    kind.numberColumn = "Numberb";
    kind.archiveColumn = "NUMBERB";
    kind.gridName = "BDBGrid1";
    kind.colour = QColor(0, 128, 128);
    kind.viewHint = "Табличный вид";
    kind.searchHeading = "Поиск книг в хранилище данных по заданным критериям:";
    kind.archiveHint = "Метка для вторичного поиска";
    kind.attributeHeading = "  Поиск книг по заданным признакам:";
    kind.attributeSearchHint = "Выполнить поиск";
    kind.giveHint = "Присвоить признаки книге";
    kind.removeHint = "Удалить признак у книги";
    kind.searchTable = "dbook";
    kind.codeColumn = "CODD";
    kind.nameColumn = "NAMEB";
    kind.addToListStatement =
        "insert into " + DataPath + "Dlist.db" + "'" + "values(1,:NUM,:KOD,:NAM)";
    kind.navigatorButtons = {NavButton::First,  NavButton::Prior,  NavButton::Next, NavButton::Last,
                             NavButton::Insert, NavButton::Delete, NavButton::Edit, NavButton::Post,
                             NavButton::Cancel, NavButton::Refresh};
    kind.activationClosesList = true;
    using enum CriterionInputs;
    // The order sets the tab order, and showBook relies on the number search being first. Text
    // criteria are wrapped in percent signs, so typing "abc" searches for "%abc%"; the code
    // criterion passes true for exactText and compares with "=" instead. The reader criterion has
    // two statements: the first keeps only loans with STATUS=TRUE, the second drops that condition
    // to cover every loan.
    kind.criteria = {
        {"Номер", Numbers, dbook + "numberb between :n1 and :n2"},
        {"Код", Text, dbook + "codd = :n", {}, true},
        {"Название", Text, dbook + "nameb like :n"},
        {"Автор", Text, dbook + "avtor like :n"},
        {"Издательство", Text, dbook + "pablicy like :n "},
        {"Дата прихода", Dates, dbook + "dataw between :n1 and :n2"},
        {"Год издания", Numbers, dbook + "yearb between :n1 and :n2"},
        {"Читатель", NumbersAndPeriod,
         dbook + "NUMBERB IN (SELECT NUMBERB FROM DGIVE WHERE STATUS=TRUE AND NUMBERP between "
                 ":n1 and :n2)",
         dbook + "NUMBERB IN (SELECT NUMBERB FROM DGIVE WHERE NUMBERP between :n1 and :n2)"},
        {"Особый код", Text, dbook + "kod2 like :n"},
    };
    return kind;
}

} // namespace

// The base is constructed first, so list() and listSource() already have their objects when BQ and
// DBQ are set from them. The record fields and the holder box must be built before setListFields
// and setListBoxPartner, which take their pointers.
TBOOK::TBOOK(QWidget* parent) : CatalogueForm(bookKind(), parent), BQ(list()), DBQ(listSource()) {
    buildRecordFields();
    addRecordPanelControls({{221, 269}, {291, 264}, {220, 307}, {675, 200}, {467, 257}});
    SpeedButton4 = ::create<SpeedButton>(PB1, "SpeedButton4");
    SpeedButton4->setText("Выдана");
    SpeedButton4->setGeometry(675, 224, 75, 24);
    SpeedButton4->setCheckable(false); // acts on each click, never stays down
    SpeedButton4->setEnabled(false);
    FromCatalogue = ::create<QPushButton>(PB1, "FromCatalogue", "Из каталога");
    FromCatalogue->setToolTip("Поиск в каталогах (F11)");
    FromCatalogue->setGeometry(675, 248, 75, 24);
    // A click leaves the keyboard focus in the field where the librarian was typing.
    FromCatalogue->setFocusPolicy(Qt::NoFocus);
    FromCatalogue->hide();
    auto* f11 = new QShortcut(Qt::Key_F11, this);
    f11->setObjectName("FromCatalogueKey");
    // The shortcut belongs to the window and not to the button, so hiding the button does not
    // disable it; the edit mode test keeps both under the same condition.
    onEvent(f11, &QShortcut::activated, this, [this] {
        if (editMode())
            FromCatalogueClick();
    });
    onEvent(FromCatalogue, &QPushButton::clicked, this, [this] { FromCatalogueClick(); });
    buildHolderBox();
    setListFields(DBEdit3, DBEdit2);
    setListBoxPartner(GroupBox2);
    buildTableColumns();

    BQ->afterInsert = [this](Dataset& dataSet) { BQAfterInsert(dataSet); };
    // Connected last because the handler uses GroupBox2 and SpeedButton4.
    onEvent(DBQ, &DataSource::dataChange, this, [this] { DBQDataChange(); });
    onEvent(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
}

TBOOK::~TBOOK() {
    FormDestroy();
}

// A later request creates the window anew.
void TBOOK::FormDestroy() {
    // Clears the global pointer only if it refers to this window, so destroying one instance
    // cannot drop a pointer to another.
    if (BOOK == this)
        BOOK = nullptr;
}

void TBOOK::buildRecordFields() {
    placeRecordNumber({224, 22, 80, 18});
    DBEdit2 = addEditField("DBEdit2", "Nameb", "Название", {320, 20, 340, 24});
    DBEdit3 = addEditField("DBEdit3", "Codd", "Код", {224, 58, 80, 24});
    DBEdit4 = addEditField("DBEdit4", "Avtor", "Автора", {320, 58, 340, 24});
    DBEdit5 = addEditField("DBEdit5", "Yearb", "Год", {224, 101, 80, 24});
    DBEdit6 = addEditField("DBEdit6", "Pablicy", "Издательство", {320, 101, 192, 24});
    DBEdit7 = addEditField("DBEdit7", "Volume", "Объем", {516, 101, 70, 24});
    DBEdit8 = addEditField("DBEdit8", "Lang", "Язык", {590, 101, 70, 24});
    DBEdit9 = addEditField("DBEdit9", "Dataw", "Дата записи", {224, 147, 80, 24});
    DBEdit10 = addEditField("DBEdit10", "Kod2", "Особый код", {320, 147, 80, 24});
    DBEdit14 = addEditField("DBEdit14", "Kodm", "Код места", {430, 147, 80, 24});
    DBEdit12 = addEditField("DBEdit12", "Perepl", "Переплет", {545, 147, 80, 24});
    DBEdit11 = addEditField("DBEdit11", "PRIMAB1", "Примечание", {361, 181, 296, 24}, true,
                            CaptionPlace::Left);
    DBMemo1 = addMemoField("DBMemo1", "Annot", "Аннотация ", {224, 209, 433, 49});
    setFirstTextField(DBEdit2);
}

void TBOOK::buildHolderBox() {
    GroupBox2 = ::create<QGroupBox>(PB1, "GroupBox2", "Кому выдана книга");
    // Covers nearly the same area as the service-list box at (467, 257), so only one of the two
    // should be open at a time.
    GroupBox2->setGeometry(467, 275, 303, 96);
    GroupBox2->hide();
    StaticText5 = createDisplayBox(GroupBox2, "StaticText5", "Номер", {8, 32, 80, 20});
    StaticText4 = createDisplayBox(GroupBox2, "StaticText4", "Код", {96, 32, 80, 20});
    StaticText6 = createDisplayBox(GroupBox2, "StaticText6", "Дата выдачи", {184, 32, 110, 20});
    StaticText3 = createDisplayBox(GroupBox2, "StaticText3", "Ф И О", {8, 70, 286, 20});
}

void TBOOK::buildTableColumns() {
    const auto centre = Qt::AlignCenter;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    grid->addColumn({"Numberb", "№", 35, centre, centre, true});
    grid->addColumn({"Nameb", "Название", 204, left, centre});
    grid->addColumn({"Avtor", "Автора", 187, left, centre});
    grid->addColumn({"Yearb", "Год", 35, left, centre});
    grid->addColumn({"Pablicy", "Издательство", 87, left, centre});
    grid->addColumn({"Volume", "Объем", 45, left, centre});
    grid->addColumn({"Codd", "Код", 45, left, centre});
    grid->addColumn({"Dataw", "Дата", 60, left, centre});
    grid->addColumn({"PRIMAB1", "Примечание", 214, left, centre});
}

void TBOOK::BQAfterInsert(Dataset& dataSet) {
    numberNewRecord(dataSet, "select max(numberb) ff from dbook");
    // Zero is what onLoan reads as not lent, so the loan rule leaves a new record editable.
    dataSet.fieldByName("NUMBERG").setAsInteger(0);
}

// The checks run in this order so that the field is read only when the list is open and has a
// current record.
bool TBOOK::onLoan() const {
    return BQ->active() && !BQ->isEmpty() && BQ->fieldByName("Numberg").asInteger() != 0;
}

void TBOOK::DBQDataChange() {
    // The box would otherwise go on showing the holder of the previous record.
    GroupBox2->hide();
    SpeedButton4->setEnabled(onLoan());
    if (editMode())
        applyLoanRule();
}

// A book on loan can be neither deleted nor changed through the navigator or
// the table view.
void TBOOK::applyLoanRule() {
    const bool out = onLoan();
    for (NavButton button : {NavButton::Delete, NavButton::Edit, NavButton::Post})
        DBN->setButtonVisible(button, !out);
    // For a book not on loan these two lines open the grid for typing, which is why callers apply
    // the rule only in edit mode.
    grid->setReadOnly(out);
    grid->setEditing(!out);
}

// The rule holds from the moment edit mode is on, not only from the next move.
void TBOOK::editModeSwitched(bool on) {
    FromCatalogue->setVisible(on);
    if (on)
        applyLoanRule();
}

void TBOOK::FromCatalogueClick() {
    // Calling an empty std::function would throw, so without a handler the click does nothing.
    if (openCatalogues)
        openCatalogues(*this);
}

// Numbered and dated as the navigator's insert does it; nothing is stored
// until the librarian posts the record.
void TBOOK::insertBook(const std::vector<std::pair<QString, QVariant>>& values) {
    if (!editMode()) {
        SpeedButton1->setChecked(true);
        // setChecked does not emit clicked, so the handler is called directly.
        SpeedButton1Click();
    }
    // If the engine refuses the pending change this throws, and no new record is begun.
    storePendingChange();
    if (!BQ->active()) {
        // Opens the list without fetching any numbered book, just to have a dataset to insert
        // into.
        BQ->setSql("SELECT * FROM DBOOK WHERE NUMBERB IS NULL");
        BQ->open();
    }
    // BQAfterInsert runs on this insert, before the loop, so a passed value replaces a default for
    // the same column.
    BQ->insert();
    for (const auto& [column, value] : values) {
        // An integer 0 or an empty text counts as not given and leaves the field alone: a year of
        // 0 is skipped, 1987 is written.
        const bool none =
            value.typeId() == QMetaType::Int ? value.toInt() == 0 : value.toString().isEmpty();
        if (!none)
            BQ->fieldByName(column).setValue(value);
    }
    DBEdit2->setFocus();
}

// Runs the ordinary number search with both bounds equal: for 17 the condition becomes numberb
// between 17 and 17.
void TBOOK::showBook(int number) {
    BTabControl1->setTabIndex(0); // "Номер"
    BTabControl1Change();
    BSpinEdit3->setValue(number);
    BSpinEdit4->setValue(number);
    BBitBtn3Click();
}

void TBOOK::SpeedButton4Click() {
    // Closes the service-list box first, since the holder box opens in its place.
    if (!GroupBox1->isHidden())
        GroupBox1->hide();
    GroupBox2->setVisible(GroupBox2->isHidden());
    Query& qd = *DataM->Qd;
    qd.setSql("SELECT P.NUMBERP, P.TABNUMBER, P.NAMEP, G.DATAG FROM DPEOPL P, DGIVE G WHERE "
              "G.NUMBERB=:B AND G.STATUS=TRUE AND G.NUMBERP=P.NUMBERP");
    // The number comes from the displayed text; toInt gives 0 when that is not a number.
    qd.paramByName("B").setAsInteger(DBText1->text().toInt());
    qd.open();
    // With no open loan every box is blanked, so no earlier holder stays on display.
    const bool found = !qd.isEmpty();
    const auto shown = [&](const char* column) {
        return found ? qd.fieldByName(column).displayText() : QString();
    };
    StaticText5->setText(shown("TABNUMBER"));
    StaticText4->setText(shown("NUMBERP"));
    StaticText3->setText(shown("NAMEP"));
    StaticText6->setText(shown("DATAG"));
    // Qd belongs to the data module; it is closed once the texts have been copied out.
    qd.close();
}
