// The catalogue windows' attribute controls: the dictionary grid with the
// search by attribute, and the current record's attributes with giving and
// removing them.
#include "catalogue/CatalogueForm.h"
#include "catalogue/SearchArchive.h"
#include "data/DAT.h"
#include "toolkit/Handlers.h"

namespace {

// The code of the current row, 0 when there is none (no code is ever 0).
int currentCode(Dataset& attributes) {
    if (!attributes.active() || attributes.isEmpty())
        return 0;
    return attributes.fieldByName("KOD").asInteger();
}

} // namespace

void CatalogueForm::connectRecordPanelHandlers() {
    onEvent(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    onEvent(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    onEvent(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    onEvent(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    onEvent(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
    onEvent(BitBtn14, &QPushButton::clicked, this, [this] { BitBtn14Click(); });
    onEvent(BitBtn17, &QPushButton::clicked, this, [this] { BitBtn17Click(); });
    onEvent(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
    onEvent(BitBtn15, &QPushButton::clicked, this, [this] { BitBtn15Click(); });
}

void CatalogueForm::SpeedButton2Click() {
    DBGrid1->setVisible(SpeedButton2->isChecked());
}

// Code 0 (no attribute of this kind defined) names no attribute: nothing is
// given then, nor to a list without a current record.
void CatalogueForm::BitBtn8Click() {
    const int attribute = currentCode(*DataM->TSPR);
    if (!m_kind.attributeQuery->active() || attribute == 0 || DBText1->text().isEmpty())
        return;
    changeAttribute("INSERT INTO DPRZ VALUES(:P1,:P2)", attribute);
}

// Removes every stored copy of the pair.
void CatalogueForm::BitBtn10Click() {
    if (!m_kind.attributeQuery->active())
        return;
    changeAttribute("DELETE FROM DPRZ WHERE KOD=:P1 AND NUMBER=:P2",
                    currentCode(*m_kind.attributeQuery));
}

// Runs statement for the attribute and the current record, then re-reads
// that record's attributes, also when the statement failed. The record is
// stored first, so the attribute goes to the number it is stored under. The
// list is not searched again: it would lose a record its search no longer
// finds (a new one, one just renamed), and the window would move to another.
void CatalogueForm::changeAttribute(const QString& statement, int attribute) {
    storePendingChange();
    Query& attributes = *m_kind.attributeQuery;
    Query& qd = *DataM->Qd;
    attributes.setActive(false);
    try {
        qd.setSql(statement);
        qd.paramByName("P1").setAsInteger(attribute);
        qd.paramByName("P2").setAsInteger(DBText1->text().toInt());
        qd.execSQL();
    } catch (...) {
        attributes.setActive(true);
        throw;
    }
    attributes.setActive(true);
}

QString CatalogueForm::attributeSearchStatement() const {
    const QString column = m_kind.archiveColumn;
    const QString attributed = column + " IN (SELECT NUMBER FROM DPRZ WHERE KOD=:P)";
    const QString select = "select * from " + m_kind.searchTable + " where ";
    if (!CheckBox1->isChecked())
        return select + attributed + ' ';
    return select + column + " IN (SELECT NUMBER FROM " + archiveTable() +
           " WHERE KOD=" + QString::number(m_kind.kind) + ") AND " + attributed;
}

// Unlike the criteria search, the list stays after its last record once the
// archive is written.
void CatalogueForm::BitBtn2Click() {
    storePendingChange(); // the new statement closes the list
    m_list->setSql(attributeSearchStatement());
    m_list->paramByName("P").setAsInteger(currentCode(*DataM->TSPR));
    m_list->open();
    if (!m_list->isEmpty()) {
        m_kind.attributeQuery->setActive(true);
        m_list->first();
        rewriteArchive(m_kind.kind, *m_list, m_kind.archiveColumn);
        CheckBox1->setEnabled(true);
        grid->setFocus();
    }
    StatusBar1->setPanelText(0, "   Выбрано  " + QString::number(m_list->recordCount()) +
                                    "   записей");
}
