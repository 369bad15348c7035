#pragma once
#include "data/Dataset.h"
#include <QString>

// Foreign tables a Table opens by full path: a Paradox table (.db that is
// no SQLite file), a dBase table (.dbf) or a file of MARC records
// (MarcFile). Our own .db tables are SQLite files and are attached instead
// (StatementAdapter).
namespace ForeignTable {

bool isForeignFile(const QString& path);

struct CodePages {
    QString used;     // the code page the texts were read in
    QString declared; // the one the file names; "" when none
};

// Reads every record of the file into the result, which stays read-only.
// Texts are read in codePage, or with "" in the page the file names while it
// fits its bytes, else in the one detected (CodePage::detect). Logical
// fields show as "Да" and "Нет". Any fault of the file raises DatabaseError
// naming it, and the result is left empty.
CodePages read(const QString& path, const QString& codePage, Dataset::Result& result);

// Reads the rows of a table file of our own format (an SQLite .db) matching
// the condition filter (empty: all) into the result, which stays read-only:
// with the library's tables on a server it cannot be attached.
void readOwnFormat(const QString& path, const QString& filter, Dataset::Result& result);

} // namespace ForeignTable
