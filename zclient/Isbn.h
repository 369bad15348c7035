#pragma once
#include <QString>

// ISBNs as librarians type them and barcode scanners read them: ISBN-10,
// ISBN-13 or the EAN-13 of the barcode, with or without hyphens and blanks.
namespace Isbn {

struct Forms {
    QString isbn10; // "" for a 979 number, which has no ISBN-10
    QString isbn13;
};

enum class Check { Valid, NotIsbn, WrongCheckDigit };

// Whether the text is an ISBN and its check digit right.
Check check(const QString& text);

// Both forms of a valid ISBN, digits only (an ISBN-10 may end in X).
Forms forms(const QString& text);

} // namespace Isbn
