#pragma once
#include <QString>

// What the library's barcodes carry, and how the desk reads back what a
// scanner types. A book label carries the book number; a reader's card
// carries "R" and the reader number, so the two cannot be mistaken for each
// other. EAN-13 holds digits only: there a book's 12-digit body is its number
// padded with zeros and a card's is "2" and the reader number padded to 11
// digits; the scanner adds the check digit.
namespace ScanCode {

enum class Symbology { Code128, Ean13, Qr };
enum class Record { Book = 1, Reader = 2 }; // the program's kind numbers

// The symbology's name as the user knows it ("Code 128", "EAN-13", "QR").
QString symbologyName(Symbology symbology);

// The data the barcode of the record encodes (without an EAN-13 check
// digit); empty when the number does not fit the symbology (negative, or
// longer than the EAN-13 body leaves room for).
QString payload(Symbology symbology, Record record, qint64 number);

// What a scan (or a typed number) reads as.
struct Reading {
    enum Kind {
        Number,  // a plain number: a book or a reader, as the box it was typed into says
        Card,    // a reader's card
        Book,    // an EAN-13 book label
        Invalid, // none of these: refusal says why
    } kind = Invalid;
    int number = 0;
    QString refusal;
};

// Reads a scan: blanks and line ends around it are ignored; a plain number,
// "R123" (also "r", and the Cyrillic "К"/"к" a scanner types under the
// Russian keyboard layout), or 13 digits of an EAN-13 whose check digit is
// right (a leading "2" of the body meaning a card).
Reading read(const QString& scan);

} // namespace ScanCode
