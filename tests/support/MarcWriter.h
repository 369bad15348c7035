#pragma once
#include <QByteArray>
#include <QList>
#include <utility>

// ISO 2709 records built byte by byte for the tests and the benchmark, so a
// test can also build what no proper writer would: a lying leader, a cut file.
struct MarcField {
    QByteArray tag;
    QByteArray bytes; // a control field's value, or indicators and subfields

    // A control field (001 .. 009).
    static MarcField control(const QByteArray& tag, const QByteArray& value);
    // A data field with blank indicators and the subfields in order, their
    // values already in the record's character set.
    static MarcField data(const QByteArray& tag,
                          const QList<std::pair<char, QByteArray>>& subfields);
};

// One record: leader (position 9 given: ' ' MARC-8 or 'a' Unicode in MARC 21),
// directory, fields.
QByteArray marcRecord(const QList<MarcField>& fields, char leader9 = 'a');

// UNIMARC's and RUSMARC's 100$a naming the character set (code "50" Unicode,
// "89" code page 1251) at positions 26-27.
MarcField unimarcGeneral(const QByteArray& characterSet);
