#pragma once
#include <QString>
#include <optional>

// A batch's "INSERT INTO t [(columns)] VALUES (one row)" as the server runs
// it ($1, $2, ... its parameters), which can take many rows in one statement:
// a server stores a thousand rows of one statement many times faster than a
// thousand statements of one row each.
struct MultiRowInsert {
    QString head;  // up to and including VALUES
    QString tuple; // the row, brackets included
    int parameters = 0;

    // The statement for rows rows, the parameters of row r (from 0) numbered
    // on from r * parameters.
    QString sql(int rows) const;
};

// The statement's multi-row form, or nothing when it is no such insert: the
// parameters only in the one row, nothing after it (no RETURNING, no second
// row), string literals and quoted names skipped.
std::optional<MultiRowInsert> multiRowInsert(const QString& sql);
