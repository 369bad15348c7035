/*
 * Checks the text that barcodes carry, how a scanned text is read back, and the line-edit scanner
 * that collects it. Payloads are compared with worked results, and several are read again to the
 * same kind and number. The widget tests send key events to a QLineEdit watched by a ScanInput and
 * count its signals, because there a scan arrives as keystrokes ended by Enter or a line feed.
 */
#include "ToolkitTest.h"
#include "text/Ean13.h"
#include "toolkit/ScanCode.h"
#include "toolkit/ScanInput.h"
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// What the library's barcodes carry and how a scan reads back.

namespace {

using ScanCode::Reading;
using ScanCode::Record;
using ScanCode::Symbology;

struct ReadCase {
    QString scan;
    Reading::Kind kind;
    int number;
};

TEST(ScanCodeRead, NumbersCardsAndEan13ReadAsTheyWereMeant) {
    // An EAN-13 scan is one digit for the kind, eleven for the number and a check digit: 2
    // 00000000123 4 is card 123, while a leading 0 means a book. Numbers end at 2147483647, the
    // top of a 32-bit int, so one more is refused even as plain digits.
    const QList<ReadCase> cases{
        {"123", Reading::Number, 123},
        {" 123\n", Reading::Number, 123}, // a leading blank, a trailing line feed
        {"0042", Reading::Number, 42},
        {"R123", Reading::Card, 123},
        {"r123", Reading::Card, 123},
        {"К123", Reading::Card, 123}, // R under the Russian keyboard layout
        {"к123", Reading::Card, 123},
        {"0000000001236", Reading::Book, 123}, // EAN-13 of book 123
        {"2000000001234", Reading::Card, 123}, // EAN-13 of card 123
        {"0021474836476", Reading::Book, 2147483647},
        {"0000000001237", Reading::Invalid, 0}, // wrong check digit
        {"9780201379624", Reading::Invalid, 0}, // a publisher's EAN, not ours
        {"R", Reading::Invalid, 0},
        {"R12a", Reading::Invalid, 0},
        {"12R", Reading::Invalid, 0},
        {"X123", Reading::Invalid, 0},
        {"R-5", Reading::Invalid, 0},
        {"2147483648", Reading::Invalid, 0}, // beyond the program's numbers
        {"123456789012", Reading::Invalid, 0},
        {"1 2", Reading::Invalid, 0},
    };
    for (const ReadCase& c : cases) {
        const Reading reading = ScanCode::read(c.scan);
        EXPECT_EQ(reading.kind, c.kind) << c.scan.toStdString();
        EXPECT_EQ(reading.number, c.number) << c.scan.toStdString();
        // The refusal text must be there exactly when the reading is invalid; a readable scan
        // leaves it empty.
        EXPECT_EQ(reading.refusal.isEmpty(), c.kind != Reading::Invalid) << c.scan.toStdString();
    }
    EXPECT_EQ(ScanCode::read("X1").refusal,
              "Не номер, не карточка читателя и не штрихкод EAN-13: «X1»");
    EXPECT_EQ(ScanCode::read("0000000001237").refusal,
              "Штрихкод EAN-13 0000000001237 прочитан с ошибкой: неверная контрольная цифра");
}

TEST(ScanCodePayload, BooksCarryTheirNumberAndCardsAnR) {
    EXPECT_EQ(ScanCode::payload(Symbology::Code128, Record::Book, 123), "123");
    EXPECT_EQ(ScanCode::payload(Symbology::Qr, Record::Book, 123), "123");
    EXPECT_EQ(ScanCode::payload(Symbology::Code128, Record::Reader, 123), "R123");
    EXPECT_EQ(ScanCode::payload(Symbology::Qr, Record::Reader, 123), "R123");
    EXPECT_EQ(ScanCode::payload(Symbology::Ean13, Record::Book, 123), "000000000123");
    EXPECT_EQ(ScanCode::payload(Symbology::Ean13, Record::Reader, 123), "200000000123");
    // Eleven nines are the largest number that fits behind the leading 2. One more would need a
    // thirteenth digit, so the payload comes back empty.
    EXPECT_EQ(ScanCode::payload(Symbology::Ean13, Record::Reader, 99999999999LL), "299999999999");
    EXPECT_EQ(ScanCode::payload(Symbology::Ean13, Record::Reader, 100000000000LL), "");
    EXPECT_EQ(ScanCode::payload(Symbology::Ean13, Record::Book, 200000000000LL), ""); // a card's
    EXPECT_EQ(ScanCode::payload(Symbology::Code128, Record::Book, -1), "");
    // Weights 1 and 3 alternate from the left: the weighted sum is 96, and 4 brings it to the next
    // multiple of ten.
    EXPECT_EQ(ean13CheckDigit("978020137962"), 4);
    // What a label carries reads back as the same record.
    for (int number : {1, 77, 9999999, 2147483647}) {
        const QString book = ScanCode::payload(Symbology::Ean13, Record::Book, number);
        // The EAN-13 payload stops at twelve digits, so the check digit is added here; without it
        // the text would be refused as a twelve-digit number.
        const Reading b = ScanCode::read(book + QString::number(ean13CheckDigit(book)));
        EXPECT_EQ(b.kind, Reading::Book);
        EXPECT_EQ(b.number, number);
        const QString card = ScanCode::payload(Symbology::Ean13, Record::Reader, number);
        const Reading r = ScanCode::read(card + QString::number(ean13CheckDigit(card)));
        EXPECT_EQ(r.kind, Reading::Card);
        EXPECT_EQ(r.number, number);
        const Reading c =
            ScanCode::read(ScanCode::payload(Symbology::Code128, Record::Reader, number));
        EXPECT_EQ(c.kind, Reading::Card);
        EXPECT_EQ(c.number, number);
    }
}

// The order of the fields matters: box exists before the scanner that is given its address, and
// the scanner before the spies that listen to it. Destruction runs the other way round, so nothing
// outlives what it points to.
class ScanInputTest : public ToolkitTest {
protected:
    QLineEdit box;
    ScanInput scanner{&box};
    QSignalSpy entered{&scanner, &ScanInput::entered};
    QSignalSpy started{&scanner, &ScanInput::started};

    void SetUp() override {
        ToolkitTest::SetUp();
        box.show();
        box.setFocus();
        // Keyboard focus takes effect only in the active window, so box is made the active one
        // here.
        QApplication::setActiveWindow(&box);
    }
    // Sends each character as the text of an unknown key, so Cyrillic letters and digits need no
    // key code of their own.
    void type(const QString& text) {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Needs at least one entered signal, as last() must not be called on an empty list; the tests
    // therefore assert the count first.
    QString lastEntered() const { return entered.last().at(0).toString(); }
};

TEST_F(ScanInputTest, WhatWasTypedSinceTheLastEnterIsTheScanWhateverTheBoxHolds) {
    // The box already holds 55 with the cursor behind it. The signal must carry R12 alone, not
    // 55R12, and started must come once for the three characters.
    box.setText("55");
    box.setCursorPosition(2);
    type("R12");
    EXPECT_EQ(started.count(), 1);
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(lastEntered(), "R12");
    // The next scan straight after, ended by CR LF: the line feed is dropped.
    type("0000000001236");
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, "\n", Qt::NoModifier);
    ASSERT_EQ(entered.count(), 2);
    EXPECT_EQ(lastEntered(), "0000000001236");
    // A scanner ending with a line feed alone.
    type(" 7");
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, "\n", Qt::NoModifier);
    ASSERT_EQ(entered.count(), 3);
    EXPECT_EQ(lastEntered(), " 7");
}

TEST_F(ScanInputTest, EditingByHandMakesTheWholeTextCount) {
    // Backspace turns 12 into 1 and the typed 5 makes it 15. After such an edit the whole box
    // counts, so 15 is entered rather than the lone 5.
    box.setText("12");
    box.setCursorPosition(2);
    QTest::keyClick(&box, Qt::Key_Backspace);
    type("5");
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(lastEntered(), "15");
    // Enter alone reads the box as it stands.
    QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(entered.count(), 2);
    EXPECT_EQ(lastEntered(), "15");
}

} // namespace
