#pragma once
#include "data/Dataset.h"

// The search archive DARXB keeps, per kind (1 books, 2 readers), the record
// numbers of the last search of that kind that found anything, so that the
// next search can be narrowed to them.

// The archive table as statements name it: its quoted path.
QString archiveTable();

// Replaces the archive of the kind with the numberColumn values of the list's
// records from the current one to the last, all stored together or, on a
// failure, none and the old archive kept; leaves the list after its last
// record.
void rewriteArchive(int kind, Dataset& list, const QString& numberColumn);
