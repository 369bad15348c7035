/*
 * Lends and takes back books directly on a server connection, and checks that the tables still
 * agree afterwards. A loan is held in two places, as an open row in dgive and as its number on the
 * book in dbook, so both are changed inside one write scope. A function that finds the book in the
 * wrong state leaves before its first write and without a commit.
 */
#include "ServerDesk.h"
#include "data/Server.h"
#include <QDate>

bool issueOnServer(Server::Connection& connection, int book, int reader) {
    Server::WriteScope scope(connection);
    const Server::Result shelf =
        connection.exec("SELECT numberg FROM dbook WHERE numberb = $1 AND numberg = 0",
                        {{book, FieldType::Integer}});
    if (shelf.rows() == 0)
        return false;
    // An empty table gives loan 1, and a highest number of 41 gives 42. The number is read in the
    // same scope that inserts it.
    const Server::Result next = connection.exec("SELECT coalesce(max(numberg), 0) + 1 FROM dgive");
    const int loan = next.text(0, 0).toInt();
    connection.exec("INSERT INTO dgive (numberg, numberb, numberp, datag, status) "
                    "VALUES ($1, $2, $3, $4, TRUE)",
                    {{loan, FieldType::Integer},
                     {book, FieldType::Integer},
                     {reader, FieldType::Integer},
                     {QDate::currentDate(), FieldType::Date}});
    connection.exec("UPDATE dbook SET numberg = $1 WHERE numberb = $2",
                    {{loan, FieldType::Integer}, {book, FieldType::Integer}});
    scope.commit();
    return true;
}

bool returnOnServer(Server::Connection& connection, int book) {
    Server::WriteScope scope(connection);
    const Server::Result mark =
        connection.exec("SELECT numberg FROM dbook WHERE numberb = $1 AND numberg <> 0",
                        {{book, FieldType::Integer}});
    if (mark.rows() == 0)
        return false;
    // The mark on the book names the loan to close, so it has to be read before it is cleared
    // below.
    const int loan = mark.text(0, 0).toInt();
    connection.exec("UPDATE dgive SET status = FALSE, datat = $1 WHERE numberg = $2",
                    {{QDate::currentDate(), FieldType::Date}, {loan, FieldType::Integer}});
    connection.exec("UPDATE dbook SET numberg = 0 WHERE numberb = $1",
                    {{book, FieldType::Integer}});
    scope.commit();
    return true;
}

QString lendingBreaches(Server::Connection& connection) {
    // Each subquery counts one kind of breach. For the first, loan numbers 1, 2, 2, 3 are four
    // rows with three distinct values, which gives 1.
    const Server::Result found = connection.exec(
        "SELECT (SELECT count(*) - count(DISTINCT numberg) FROM dgive), "
        "(SELECT count(*) FROM (SELECT numberb FROM dgive WHERE status "
        "  GROUP BY numberb HAVING count(*) > 1) twice), "
        "(SELECT count(*) FROM dbook b WHERE b.numberg <> 0 AND NOT EXISTS "
        "  (SELECT 1 FROM dgive g WHERE g.numberg = b.numberg AND g.numberb = b.numberb "
        "   AND g.status)), "
        "(SELECT count(*) FROM dgive g WHERE g.status AND NOT EXISTS "
        "  (SELECT 1 FROM dbook b WHERE b.numberb = g.numberb AND b.numberg = g.numberg))");
    QStringList breaches;
    // In the order of the subqueries above, since the column index picks the text.
    const char* const kinds[] = {"loan numbers given twice", "books with two open loans",
                                 "marks without their loan", "open loans without their mark"};
    // Kinds with a count of 0 are left out, so a result may read "books with two open loans: 1;
    // open loans without their mark: 2".
    for (int i = 0; i < 4; ++i)
        if (found.text(0, i) != "0")
            breaches << QString("%1: %2").arg(kinds[i], found.text(0, i));
    return breaches.join("; ");
}
