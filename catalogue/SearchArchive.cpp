#include "catalogue/SearchArchive.h"
#include "data/DAT.h"
#include "data/Transaction.h"
#include <algorithm>

QString archiveTable() {
    return DataPath + "DARXB.db" + "'";
}

void rewriteArchive(int kind, Dataset& list, const QString& numberColumn) {
    const QString k = QString::number(kind);
    Query& qd = *DataM->Qd;
    // The old archive goes only with the new one stored: a failure keeps it whole.
    Transaction together(DataM->Database1);
    qd.setSql("DELETE FROM " + archiveTable() + " where kod=" + k);
    qd.execSQL();
    qd.setSql("insert into " + archiveTable() + " values(" + k + ",:N)");
    qd.prepare();
    Param& number = qd.paramByName("N");
    const int column = list.fieldByName(numberColumn).index();
    // The rows are read in place: stepping the cursor through them would
    // update the window's controls and re-run the detail queries every row.
    for (int row = std::max(list.recNo(), 0); row < list.recordCount(); ++row) {
        number.setAsInteger(list.valueAt(row, column).toInt());
        qd.execSQL();
    }
    qd.unprepare();
    together.commit();
    list.last();
    list.next();
}
