/*
 * Builds the data a barcode carries for a record number and reads scanned text back into a number
 * with its kind. payload and readEan13 share the body length and the card digit, so changing
 * either constant alters writing and reading together. read tries 13 digits first, then a plain
 * number, then a card letter followed by digits. A refusal comes back as text in the Reading, and
 * nothing is kept between calls.
 */
#include "toolkit/ScanCode.h"
#include "text/Ean13.h"
#include <limits>

namespace ScanCode {

namespace {

const int EanBody = 12;
const QChar CardPrefix = 'R';
const QChar CardDigit = '2'; // first digit of an EAN-13 card body

bool allDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Digits as a record number; false when they exceed the program's 32-bit numbers.
bool toNumber(const QString& digits, int& number) {
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    // 2147483647 passes and 2147483648 is refused; more than 18 digits are refused too, even when
    // they are leading zeros.
    if (!ok || digits.size() > 18 || value > std::numeric_limits<int>::max())
        return false;
    number = int(value);
    return true;
}

bool isCardLetter(QChar c) {
    return c == QChar('R') || c == QChar('r') || c == QChar(0x041A) || c == QChar(0x043A);
}

Reading refused(const QString& refusal) {
    Reading reading;
    reading.refusal = refusal;
    return reading;
}

Reading found(Reading::Kind kind, int number) {
    Reading reading;
    reading.kind = kind;
    reading.number = number;
    return reading;
}

Reading readEan13(const QString& digits) {
    const QString body = digits.left(EanBody);
    if (ean13CheckDigit(body) != digits.back().digitValue())
        return refused(QString("Штрихкод EAN-13 %1 прочитан с ошибкой: неверная контрольная цифра")
                           .arg(digits));
    int number = 0;
    // Body 200000000123 is card 123. If the eleven digits after the 2 exceed an int, the book
    // attempt below fails as well, since the whole body is larger still.
    if (body.front() == CardDigit && toNumber(body.mid(1), number))
        return found(Reading::Card, number);
    if (toNumber(body, number))
        return found(Reading::Book, number);
    return refused(QString("Штрихкод EAN-13 %1 — не этикетка этой библиотеки").arg(digits));
}

} // namespace

QString symbologyName(Symbology symbology) {
    switch (symbology) {
    case Symbology::Code128:
        return "Code 128";
    case Symbology::Ean13:
        return "EAN-13";
    case Symbology::Qr:
        return "QR";
    }
    return {};
}

QString payload(Symbology symbology, Record record, qint64 number) {
    if (number < 0)
        return {};
    const QString digits = QString::number(number);
    if (symbology != Symbology::Ean13)
        return record == Record::Reader ? CardPrefix + digits : digits;
    // Reader 123 gives 200000000123; a twelve-digit number leaves no room for the 2.
    if (record == Record::Reader)
        return digits.size() < EanBody ? CardDigit + digits.rightJustified(EanBody - 1, '0')
                                       : QString();
    // A book body beginning with the card's digit would read as a card.
    const QString body = digits.rightJustified(EanBody, '0');
    // rightJustified pads but does not cut, so the size test turns away numbers of 13 digits or
    // more.
    return body.size() == EanBody && body.front() != CardDigit ? body : QString();
}

Reading read(const QString& scan) {
    const QString text = scan.trimmed();
    int number = 0;
    if (allDigits(text)) {
        // Thirteen digits are never taken as a plain number: a wrong check digit ends in a
        // refusal, with no second try.
        if (text.size() == EanBody + 1)
            return readEan13(text);
        if (toNumber(text, number))
            return found(Reading::Number, number);
        return refused(QString("Номер %1 слишком длинный").arg(text));
    }
    if (text.size() > 1 && isCardLetter(text.front()) && allDigits(text.mid(1)) &&
        toNumber(text.mid(1), number))
        return found(Reading::Card, number);
    return refused(QString("Не номер, не карточка читателя и не штрихкод EAN-13: «%1»").arg(text));
}

} // namespace ScanCode
