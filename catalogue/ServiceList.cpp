// The catalogue windows' service-list box: the librarian's working list of
// chosen books or readers in DLIST, shown through the data module's QLIST.
#include "catalogue/CatalogueForm.h"
#include "data/DAT.h"
#include "data/Transaction.h"
#include <algorithm>

namespace {

// DLIST as the list's statements name it: by its quoted path.
QString listTable() {
    return DataPath + "dLIST.db" + "'";
}

QString ofKind(int kind) {
    return " WHERE TYP=" + QString::number(kind);
}

} // namespace

void CatalogueForm::setListFields(QLineEdit* code, QLineEdit* name) {
    m_listCode = code;
    m_listName = name;
}

// Each record once, however often it was added.
void CatalogueForm::showList() {
    Query& list = *DataM->QLIST;
    list.setSql("SELECT distinct * FROM " + listTable() + ofKind(m_kind.kind));
    list.open();
}

void CatalogueForm::SpeedButton3Click() {
    if (m_listBoxPartner && !m_listBoxPartner->isHidden())
        m_listBoxPartner->hide();
    if (!GroupBox1->isHidden()) {
        GroupBox1->hide();
        DataM->QLIST->close();
    } else {
        GroupBox1->show();
        showList();
    }
}

// The code and name are copied as the record's fields show them.
void CatalogueForm::BitBtn14Click() {
    if (!m_list->active() || DBText1->text().isEmpty())
        return;
    Query& list = *DataM->QLIST;
    list.setSql(m_kind.addToListStatement);
    list.paramByName("NUM").setAsInteger(DBText1->text().toInt());
    list.paramByName("KOD").setAsString(m_listCode->text());
    list.paramByName("NAM").setAsString(m_listName->text());
    list.execSQL();
    showList();
}

// Every found record goes into the list, or none: the rows are stored
// together. They are read in place, as the archive rewrite reads them, so
// the record panel and the attributes do not follow every row.
void CatalogueForm::BitBtn17Click() {
    if (!m_list->active())
        return;
    m_list->first();
    Query& list = *DataM->QLIST;
    list.setSql("insert into " + listTable() + " values(" + QString::number(m_kind.kind) +
                ",:NUM,:KOD,:NAM)");
    Transaction together(DataM->Database1);
    list.prepare();
    Param& number = list.paramByName("NUM");
    Param& code = list.paramByName("KOD");
    Param& name = list.paramByName("NAM");
    const int numberColumn = m_list->fieldByName(m_kind.archiveColumn).index();
    const int codeColumn = m_list->fieldByName(m_kind.codeColumn).index();
    const int nameColumn = m_list->fieldByName(m_kind.nameColumn).index();
    for (int row = std::max(m_list->recNo(), 0); row < m_list->recordCount(); ++row) {
        number.setAsInteger(m_list->valueAt(row, numberColumn).toInt());
        code.setAsString(m_list->valueAt(row, codeColumn).toString());
        name.setAsString(m_list->valueAt(row, nameColumn).toString());
        list.execSQL();
    }
    list.unprepare();
    together.commit();
    m_list->last();
    m_list->next();
    showList();
}

// Every row of this kind with the selected number goes, repeats included.
void CatalogueForm::BitBtn13Click() {
    Query& list = *DataM->QLIST;
    if (!list.active())
        return;
    const int number = list.fieldByName("NUMBER").asInteger();
    list.close();
    list.setSql("DELETE FROM " + listTable() + ofKind(m_kind.kind) + " AND NUMBER=:N");
    list.paramByName("N").setAsInteger(number);
    list.execSQL();
    showList();
}

// The other kind's rows stay. The grid stays empty until the list is shown again.
void CatalogueForm::BitBtn15Click() {
    Query& list = *DataM->QLIST;
    list.close();
    list.setSql("DELETE FROM " + listTable() + ofKind(m_kind.kind));
    list.execSQL();
}
