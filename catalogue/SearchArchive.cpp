#include "catalogue/SearchArchive.h"
#include "data/DAT.h"
#include "data/ServerRows.h"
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
    const int column = list.fieldByName(numberColumn).index();
    const int from = std::max(list.recNo(), 0);
    // The rows are read in place: stepping the cursor through them would
    // update the window's controls and re-run the detail queries every row.
    if (DataM->Database1->onServer()) {
        // One statement stores them all: a batch of one row each would cost
        // a search of many books more than its selection.
        std::vector<qint64> numbers;
        numbers.reserve(size_t(std::max(list.recordCount() - from, 0)));
        for (int row = from; row < list.recordCount(); ++row)
            numbers.push_back(list.valueAt(row, column).toInt());
        ServerRows::insertNumbers(*DataM->Database1, "DARXB", kind, numbers);
    } else {
        qd.setSql("insert into " + archiveTable() + " values(" + k + ",:N)");
        qd.prepare();
        Param& number = qd.paramByName("N");
        for (int row = from; row < list.recordCount(); ++row) {
            number.setAsInteger(list.valueAt(row, column).toInt());
            qd.execSQL();
        }
        qd.unprepare();
    }
    together.commit();
    list.last();
    list.next();
}
