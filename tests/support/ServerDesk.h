#pragma once
#include <QString>

namespace Server {
class Connection;
}

// The lending desk's two check-then-writes in the statements the desk runs,
// straight on a server connection, for the concurrency test and the benchmark:
// each runs in one write scope (Server::WriteScope).
//   issue:  the book must be on the shelf (NUMBERG = 0); the loan gets number
//           max+1, the book is marked with it;
//   return: the book's open loan is closed and the mark cleared.
// Each returns false, storing nothing, when the book is not in the state it needs.
bool issueOnServer(Server::Connection& connection, int book, int reader);
bool returnOnServer(Server::Connection& connection, int book);

// Breaches of the lending rules on the server: loan numbers given twice,
// books with two open loans, marks without their open loan or open loans
// without their mark. Empty when the tables are sound.
QString lendingBreaches(Server::Connection& connection);
