/*
 * Checks ISBNs and converts between their two forms. Both entry points first strip the text to
 * bare digits, then choose by length and prefix. The conversion does not verify the check digit it
 * is given, so callers run the check first.
 */
#include "zclient/Isbn.h"
#include "text/Ean13.h"

namespace {

QString digitsOf(const QString& text) {
    QString digits;
    // An X is kept at any position here; the check later allows it only as the last of ten. Any
    // other character empties the result, which then counts as no ISBN.
    for (QChar c : text)
        if (c.isDigit() || c.toUpper() == 'X')
            digits += c.toUpper();
        else if (c != '-' && c != ' ')
            return {};
    return digits;
}

QChar checkDigit10(const QString& first9) {
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (10 - i) * first9[i].digitValue();
    // The outer remainder turns 11 into 0 when the sum divides evenly. For 030640615 the sum is
    // 130, remainder 9, so the digit is 2.
    const int digit = (11 - sum % 11) % 11;
    return digit == 10 ? QChar('X') : QChar('0' + digit);
}

QChar checkDigit13(const QString& digits) {
    return QChar('0' + ean13CheckDigit(digits.left(12)));
}

bool allDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

namespace Isbn {

Check check(const QString& text) {
    const QString digits = digitsOf(text.trimmed());
    if (digits.size() == 10 && allDigits(digits.left(9)))
        return digits[9] == checkDigit10(digits) ? Check::Valid : Check::WrongCheckDigit;
    if (digits.size() == 13 && allDigits(digits) &&
        (digits.startsWith("978") || digits.startsWith("979")))
        return digits[12] == checkDigit13(digits) ? Check::Valid : Check::WrongCheckDigit;
    return Check::NotIsbn;
}

Forms forms(const QString& text) {
    const QString digits = digitsOf(text.trimmed());
    if (digits.size() == 10) {
        const QString first12 = "978" + digits.left(9);
        return {digits, first12 + checkDigit13(first12)};
    }
    if (digits.startsWith("978")) {
        // The nine digits after 978 are shared by both forms; only the check digit is recomputed.
        const QString first9 = digits.mid(3, 9);
        return {first9 + checkDigit10(first9), digits};
    }
    return {QString(), digits};
}

} // namespace Isbn
