/*
 * Measures, on a server database only, a LIKE search over 100000 copied book rows and then the
 * insertion of the found numbers into DARXB as one prepared batch in one transaction. It prints
 * both times and checks no result.
 */
#include "data/DAT.h"
#include "data/Server.h"
#include "data/Transaction.h"
#include "support/Fixture.h"
#include "catalogue/SearchArchive.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>
TEST(TmpTiming, Search) {
    TestLibrary library;
    if (!DataM->Database1->onServer()) return;
    Server::Connection& c = DataM->Database1->serverConnection();
    std::vector<QByteArray> chunks(1);
    // Odd numbers get the title with "мир", so the search finds 50000 of these rows.
    for (int n = 1; n <= 100000; ++n)
        chunks.back() += Server::copyLine({QString::number(n), n % 2 ? "Война и мир " + QString::number(n) : "Anna " + QString::number(n), "0"}, {false, false, false});
    c.copyIn("COPY orna.dbook (numberb, nameb, numberg) FROM STDIN", chunks);
    c.run("VACUUM ANALYZE orna.dbook");
    QElapsedTimer t; t.start();
    Query q; q.setSql("select * from dbook where NAMEB like :n"); q.paramByName("n").setAsString("%мир%");
    q.open();
    // restart() returns the time so far and begins again at zero, so the second figure excludes
    // the search.
    qint64 sel = t.restart();
    {
        Transaction together(DataM->Database1);
        Query& qd = *DataM->Qd;
        qd.setSql("insert into DARXB values(1,:N)");
        qd.prepare();
        Param& number = qd.paramByName("N");
        for (int row = 0; row < q.recordCount(); ++row) { number.setAsInteger(q.valueAt(row, 0).toInt()); qd.execSQL(); }
        qd.unprepare();
        together.commit();
    }
    qint64 ins = t.restart();
    fprintf(stderr, "select %d rows %lld ms, archive %lld ms\n", q.recordCount(), sel, ins);
}
