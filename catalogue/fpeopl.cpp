/*
 * Sets up the shared catalogue form for readers and adds what only readers need. The kind record
 * goes to the base class first and supplies the table, columns and search statements; the
 * constructor then creates the fields, the grid columns and the slip button, and hooks two events
 * of the reader list. Those hooks number a new record and refuse to delete a reader with open
 * loans. The slip and the deletion check run through the data module's shared query Qd, so each
 * closes it when done.
 */
#include "catalogue/fpeopl.h"
#include "data/DAT.h"
#include "data/DatabaseError.h"
#include "data/Transaction.h"
#include "output/Letters.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/RunTime.h"
#include "toolkit/UserSettings.h"
#include <QDir>
#include <QPushButton>

Tpeopl* peopl = nullptr;

namespace {

// Ends in "where ", so each criterion below appends its bare condition.
const QString dpeopl = "select * from DPEOPL where ";
const QString SlipFileName = "clearance.pdf";

CatalogueKind readerKind() {
    CatalogueKind kind;
    // The same 2 is written as a literal in addToListStatement below. The service list is read
    // back by this number, so the two must agree or added readers would not show in it.
    kind.kind = 2;
    kind.windowName = "peopl";
    kind.listName = "PQ";
    kind.sourceName = "DPQ";
    kind.listStatement = "SELECT * FROM DPEOPL";
    kind.listDatabase = "WERT";
    // These are the data module's attribute query and source, not this window's own PQ and DPQ,
    // which hold the found readers. DataM must therefore exist before the window is created.
    kind.attributeQuery = DataM->PQ;
    kind.attributeSource = DataM->DPQ;
    kind.numberColumn = "NUMBERP";
    kind.archiveColumn = "NUMBERP";
    kind.gridName = "PDBGrid1";
    kind.viewHint = "Режим таблицы";
    kind.searchHeading = "Поиск читателей в хранилище данных по заданным критериям:";
    kind.archiveHint = "Метка вторичного поиска";
    kind.attributeHeading = "  Поиск читателей по заданным признакам:";
    kind.attributeSearchHint = "Выполнить поиск по признакам";
    kind.giveHint = "Присвоить признак читателю";
    kind.removeHint = "Удалить признак";
    kind.searchTable = "DPEOPL";
    kind.codeColumn = "TABNUMBER";
    kind.nameColumn = "NAMEP";
    // DataPath begins with an opening quote, so the closing one is added after the file name.
    kind.addToListStatement =
        "insert into " + DataPath + "dLIST.db" + "'" + " values(2,:NUM,:KOD,:NAM)";
    kind.navigatorButtons = {NavButton::First,  NavButton::Prior, NavButton::Next,
                             NavButton::Last,   NavButton::Post,  NavButton::Cancel,
                             NavButton::Refresh};
    kind.editModeButtons = {NavButton::Insert, NavButton::Delete, NavButton::Edit, NavButton::Post};
    kind.activationClosesLoanSearch = true;
    kind.focusGridAfterSearch = true;
    using enum CriterionInputs;
    // BETWEEN takes in both ends: 5 to 5 finds number 5 alone. The book criterion has two
    // statements: the first finds readers who have such a book now (STATUS=TRUE), the second also
    // counts loans no longer open.
    kind.criteria = {
        {"Номер", Numbers, dpeopl + "numberP between :n1 and :n2"},
        {"Код", Text, dpeopl + "TABNUMBER like :n "},
        {"ФИО", Text, dpeopl + "nameP like :n"},
        {"Место работы", Text, dpeopl + "JOB like :n"},
        {"Должность", Text, dpeopl + "OCCUPATION like :n "},
        {"Дата записи", Dates, dpeopl + "dataw between :n1 and :n2"},
        {"Телефон 1", Text, dpeopl + "TELEPHON1 like :n "},
        {"Книга", NumbersAndPeriod,
         dpeopl + "NUMBERP IN (SELECT NUMBERP FROM DGIVE WHERE STATUS=TRUE AND NUMBERB between "
                  ":n1 and :n2)",
         dpeopl + "NUMBERP IN (SELECT NUMBERP FROM DGIVE WHERE NUMBERB between :n1 and :n2)"},
        {"Год", Numbers, dpeopl + "YEARP between :n1 and :n2"},
    };
    return kind;
}

} // namespace

Tpeopl::Tpeopl(QWidget* parent)
    : CatalogueForm(readerKind(), parent), PQ(list()), DPQ(listSource()) {
    buildRecordFields();
    // Must follow buildRecordFields, which creates these two boxes; the service list copies the
    // code and name from them.
    setListFields(DBEdit2, DBEdit1);
    addRecordPanelControls({{221, 275}, {291, 271}, {220, 317}, {675, 224}, {467, 255}});
    buildTableColumns();
    buildClearanceSlip();

    PQ->afterInsert = [this](Dataset& dataSet) { PQAfterInsert(dataSet); };
    PQ->beforeDelete = [this](Dataset& dataSet) { PQBeforeDelete(dataSet); };
}

Tpeopl::~Tpeopl() {
    FormDestroy();
}

// A later request creates the window anew.
void Tpeopl::FormDestroy() {
    // Only the window the global points to clears it, so destroying another instance leaves the
    // pointer intact.
    if (peopl == this)
        peopl = nullptr;
}

void Tpeopl::buildRecordFields() {
    placeRecordNumber({235, 24, 80, 21});
    DBEdit1 = addEditField("DBEdit1", "NAMEP", "Фамилия  Имя Отчество ", {328, 24, 336, 23});
    DBEdit2 = addEditField("DBEdit2", "TABNUMBER", "Табельный", {235, 64, 80, 23});
    DBEdit3 = addEditField("DBEdit3", "JOB", "Место работы", {328, 64, 161, 23});
    DBEdit4 = addEditField("DBEdit4", "OCCUPATION", "Должность", {504, 64, 161, 23});
    DBEdit5 = addEditField("DBEdit5", "YEARP", "Год", {235, 108, 80, 23});
    DBEdit6 = addEditField("DBEdit6", "SEX", "Пол", {328, 108, 33, 23});
    // The registration date is changed only through the table view.
    DBEdit7 = addEditField("DBEdit7", "DATAW", "Дата записи", {375, 108, 80, 23}, false);
    DBEdit8 = addEditField("DBEdit8", "TELEPHON1", "Телефон 1", {475, 108, 80, 23});
    DBEdit9 = addEditField("DBEdit9", "TELEPHON2", "Телефон 2", {584, 108, 80, 23});
    DBEdit10 = addEditField("DBEdit10", "ADRESS", "Адрес", {235, 160, 429, 23});
    DBMemo1 = addMemoField("DBMemo1", "PRIMAP", "Примечание", {235, 200, 429, 49});
    setFirstTextField(DBEdit1);
}

// The second telephone has no column here; it is shown only in the record panel.
void Tpeopl::buildTableColumns() {
    const auto centre = Qt::AlignCenter;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    grid->addColumn({"NUMBERP", "№", 50, left, left, true});
    grid->addColumn({"TABNUMBER", "Таб. №", 0, left, centre});
    grid->addColumn({"NAMEP", "Фамилия Имя Отчество", 225, left, centre});
    grid->addColumn({"YEARP", "Год", 50, left, centre});
    grid->addColumn({"SEX", "Пол", 30, left, centre});
    grid->addColumn({"JOB", "Цех / работа", 150, left, centre});
    grid->addColumn({"OCCUPATION", "Должность", 150, left, centre});
    grid->addColumn({"TELEPHON1", "Телефон", 0, left, centre});
    grid->addColumn({"ADRESS", "Адрес", 250, left, centre});
    grid->addColumn({"PRIMAP", "Примечание", 150, left, centre});
    grid->addColumn({"DATAW", "Дата", 70, left, centre});
}

void Tpeopl::PQAfterInsert(Dataset& dataSet) {
    // The highest stored number comes back under the name ff. With no readers stored, max still
    // returns one row, holding null.
    numberNewRecord(dataSet, "select max(numberP) ff from dPEOPL");
}

// A reader who holds books stays; the loans would lose their reader.
void Tpeopl::PQBeforeDelete(Dataset& dataSet) {
    Query& qd = *DataM->Qd;
    // A count gives one row even when nothing matches, so ff can be read without an empty check.
    // Closed loans are left out and do not block the deletion.
    qd.setSql("SELECT count(NUMBERG) ff FROM DGIVE WHERE NUMBERP=:N AND STATUS=TRUE");
    qd.paramByName("N").setAsInteger(dataSet.fieldByName("NUMBERP").asInteger());
    qd.open();
    const int held = qd.fieldByName("ff").asInteger();
    // Closed before the message and the throw, so that a refusal does not leave the shared query
    // open.
    qd.close();
    if (held != 0) {
        dialogs().message("Выданы книги, не могу удалить");
        // The exception is what stops the deletion; a plain return would let it go on.
        throw SilentAbort();
    }
}

void Tpeopl::buildClearanceSlip() {
    ClearanceSlipButton = createButton(Panel1, "ClearanceSlipButton", "Обходной лист",
                                       "Справка об отсутствии задолженности");
    ClearanceSlipButton->setGeometry(468, 4, 110, 24);
    onEvent(ClearanceSlipButton, &QPushButton::clicked, this, [this] { ClearanceSlipClick(); });
    addPopupItem("ClearanceSlipItem", "Обходной лист", {}, [this] { ClearanceSlipClick(); });
}

// The slip is made only from what is stored now: the loans and the reader
// are read in one transaction, so a book issued a moment ago at a desk (on
// this folder or on the server) is seen, and none can be issued between the
// check and the slip.
void Tpeopl::ClearanceSlipClick() {
    if (!PQ->active() || PQ->isEmpty())
        return;
    // Only the number is taken from the list. The rest is read again by it, as the list may be
    // older than the stored record.
    const int number = PQ->fieldByName("NUMBERP").asInteger();
    Query& qd = *DataM->Qd;
    Transaction scope(DataM->Database1);
    // The left join keeps a loan whose book record is gone: its number comes from DGIVE, with code
    // and title empty. An inner join would drop that loan and the slip could be made despite it.
    qd.setSql("select G.NUMBERB, B.CODD, B.NAMEB, G.DATAG from DGIVE G left join DBOOK B on "
              "B.NUMBERB=G.NUMBERB where G.NUMBERP=:N and G.STATUS=TRUE "
              "order by G.DATAG, G.NUMBERB");
    qd.paramByName("N").setAsInteger(number);
    qd.open();
    QStringList held;
    // One arg call fills all four places in a single pass, so a title that itself contains "%1"
    // stays as it is.
    for (; !qd.eof(); qd.next())
        held.append(QString("№ %1, код %2, «%3», выдана %4")
                        .arg(qd.fieldByName("NUMBERB").asString(),
                             qd.fieldByName("CODD").asString(), qd.fieldByName("NAMEB").asString(),
                             qd.fieldByName("DATAG").asString()));
    qd.close();
    if (!held.isEmpty()) {
        // Nothing was changed; the commit just ends the transaction before the message waits for
        // the user.
        scope.commit();
        dialogs().message("Обходной лист не выдан: у читателя на руках книги:\n" +
                          held.join(u'\n'));
        return;
    }
    qd.setSql("select * from DPEOPL where NUMBERP=:N");
    qd.paramByName("N").setAsInteger(number);
    qd.open();
    if (qd.isEmpty()) {
        qd.close();
        scope.commit();
        dialogs().message("Читатель не найден: возможно, его уже удалили.");
        return;
    }
    // The values are copied out here because the query is closed next.
    const SlipReader reader{
        qd.fieldByName("NAMEP").asString(), qd.fieldByName("TABNUMBER").asString(),
        qd.fieldByName("JOB").asString(), qd.fieldByName("OCCUPATION").asString()};
    qd.close();
    // Written while the transaction is still open, which keeps loans out until the slip is done.
    // If writing throws, neither the commit nor the viewer is reached.
    writeClearanceSlip({.pdfFile = QDir::current().absoluteFilePath(SlipFileName)},
                       UserSettings::libraryName(), today(), reader);
    scope.commit();
    dialogs().startViewer(SlipFileName);
}
