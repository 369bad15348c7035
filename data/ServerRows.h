#pragma once
#include "data/Dataset.h"
#include "data/Server.h"
#include <vector>

class Database;
struct TableDef;

// Result sets on a server: a server result read into a dataset's rows in the
// same packed form and with the same values as a local result (integers,
// 'YYYY-MM-DD' dates, logicals as 0/1, text as stored), and a live result's
// rows edited one by one by their row number ORNA_ROW.
namespace ServerRows {

// Reads the result into rows. Columns come out under the table's own names
// and types where they come straight from a table of the library, and the
// table's hidden columns are left out; other names take the spelling the
// statement text gives them. With rowidFirst the first column is ORNA_ROW of
// the rows of table, and the result is editable when every other column
// comes straight from that table.
void fetch(Database& database, const Server::Result& rows, Dataset::Result& result, bool rowidFirst,
           const TableDef* table, const QString& text);

// The whole table, or its rows matching the condition filter (empty: all),
// editable.
void fetchTable(Database& database, const TableDef& table, const QString& filter,
                Dataset::Result& result);

// A stored row of an editable result read back, as fetch packs it.
std::vector<unsigned char> readRow(Database& database, const Dataset::Result& result, qint64 row);

// Stores the values of the result's columns (by index) in the row, or in a
// new row whose number it returns.
void updateRow(Database& database, const Dataset::Result& result, qint64 row,
               const std::vector<size_t>& columns, const std::vector<QVariant>& values);
qint64 insertRow(Database& database, const Dataset::Result& result,
                 const std::vector<size_t>& columns, const std::vector<QVariant>& values);
void deleteRow(Database& database, const Dataset::Result& result, qint64 row);

// Adds a row (first, number) to the library's two-column table for each
// number, in one statement: the rows go over the connection as one array
// instead of one statement's values each.
void insertNumbers(Database& database, const QString& table, qint64 first,
                   const std::vector<qint64>& numbers);

} // namespace ServerRows
