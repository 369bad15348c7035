#pragma once
#include "support/Fixture.h"

// Readers and books for the lending tests: the fields the desk and the
// debtors list show, the rest left empty.
inline ReaderRow reader(int number, const QString& name, const QString& tabNumber = {},
                        const QString& job = {}, const QString& post = {}) {
    ReaderRow row;
    row.number = number;
    row.name = name;
    row.tabNumber = tabNumber;
    row.job = job;
    row.post = post;
    return row;
}

inline BookRow book(int number, const QString& title, const QString& author = {},
                    const QString& code = {}, int loan = 0) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.author = author;
    row.code = code;
    row.loan = loan;
    return row;
}
