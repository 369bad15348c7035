#pragma once
#include "CatalogueFixture.h"

// Readers, attributes and assignments written straight into the tables, as an
// earlier session of the program would have left them.

// Readers 1 to count, "Читатель n" with the personnel number "Тn".
inline void addStaff(int count) {
    QList<ReaderRow> rows;
    for (int number = 1; number <= count; ++number) {
        ReaderRow row;
        row.number = number;
        row.name = "Читатель " + QString::number(number);
        row.tabNumber = "Т" + QString::number(number);
        rows << row;
    }
    addReaders(rows);
}

// Adds an attribute of the kind (1 books, 2 readers); returns its code.
inline int defineAttribute(const QString& name, int kind) {
    Query insert;
    insert.setSql("insert into DKPRZB (TEXT, TYP) values (:t, :k)");
    insert.paramByName("t").setAsString(name);
    insert.paramByName("k").setAsInteger(kind);
    insert.execSQL();
    return scalar("select max(KOD) from DKPRZB").toInt();
}

inline void giveAttribute(int attribute, int number) {
    execute("insert into DPRZ values(" + QString::number(attribute) + "," +
            QString::number(number) + ")");
}

inline int assignments(int attribute, int number) {
    return scalar("select count(*) from DPRZ where KOD=" + QString::number(attribute) +
                  " and NUMBER=" + QString::number(number))
        .toInt();
}

// The names a dataset's TEXT column holds, in its order.
inline QStringList texts(Dataset& dataset) {
    QStringList names;
    if (!dataset.active())
        return names;
    const int column = dataset.fieldIndex("TEXT");
    for (int row = 0; row < dataset.recordCount(); ++row)
        names << dataset.valueAt(row, column).toString();
    return names;
}

// Makes the attribute of that code the dictionary's current row, as a click
// on its row in a dictionary grid does.
inline void chooseAttribute(int attribute) {
    Table& dictionary = *DataM->TSPR;
    const int column = dictionary.fieldIndex("KOD");
    for (int row = 0; row < dictionary.recordCount(); ++row)
        if (dictionary.valueAt(row, column).toInt() == attribute) {
            dictionary.setRecNo(row);
            return;
        }
    ADD_FAILURE() << "attribute " << attribute << " not listed";
}
