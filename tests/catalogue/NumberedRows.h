#pragma once
#include "tests/support/Fixture.h"

// Books 1 to count titled "Книга N" with the annotation "Аннотация N", and
// readers 1 to count named "Читатель N" with the personnel number "Т-N".
inline void addNumberedBooks(int count) {
    QList<BookRow> rows;
    for (int number = 1; number <= count; ++number) {
        BookRow row;
        row.number = number;
        row.title = "Книга " + QString::number(number);
        row.annotation = "Аннотация " + QString::number(number);
        rows << row;
    }
    addBooks(rows);
}

inline void addNumberedReaders(int count) {
    QList<ReaderRow> rows;
    for (int number = 1; number <= count; ++number) {
        ReaderRow row;
        row.number = number;
        row.name = "Читатель " + QString::number(number);
        row.tabNumber = "Т-" + QString::number(number);
        rows << row;
    }
    addReaders(rows);
}
