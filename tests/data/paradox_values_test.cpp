// Paradox tables written byte by byte: every numeric kind of field, blank and
// not, BCD fields with their decimals, and pxlib released after a failed opening.
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "support/ParadoxWriter.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}

namespace {

// Writes small Paradox tables from raw field bytes, opens them through Table and compares the
// values read with the expected ones. readOne serves the tests of single fields and bcd builds the
// bytes of BCD fields; the last test counts the process's open descriptors around openings that
// fail. SetUp opens the database named PARADOX before a table asks for it by name.
class ParadoxValuesTest : public testing::Test {
protected:
    void SetUp() override {
        database.setDatabaseName("PARADOX");
        database.setStartFolder(dir.path());
        database.open();
    }

    // Writes a table of one field and one record, always under the same name, so each call
    // replaces the file of the call before. The value is returned as a QVariant of its own and
    // outlives the local Table.
    QVariant readOne(const ParadoxField& field, const QByteArray& bytes) {
        const QString file = dir.filePath("T.DB");
        writeParadoxTable(file, {field}, {bytes});
        Table table;
        table.setDatabaseName("PARADOX");
        table.setTableName(file);
        table.open();
        EXPECT_EQ(table.recordCount(), 1);
        return table.valueAt(0, 0);
    }

    // Linux lists one entry here for each open descriptor; QDir::System is needed for links to
    // things such as pipes and sockets. Listing the folder may itself hold a descriptor, so
    // compare two results and don't rely on a single one.
    static int openDescriptors() {
        return int(QDir("/proc/self/fd")
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                       .size());
    }

    QTemporaryDir dir;
    Database database;
};

TEST_F(ParadoxValuesTest, EveryNumericKindReadsItsValueAndItsBlank) {
    const QByteArray blank8(8, '\0');
    const QByteArray blank4(4, '\0');
    struct Case {
        const char* what;
        ParadoxField field;
        QByteArray bytes;
        QVariant expected;
    };
    // A blank is all zero bytes and must read as null, while paradoxLong(0) and paradoxShort(0)
    // must read as the number 0. Dates count days with 1 January of year 1 as day 1, so 730120 is
    // 1 January 2000. The timestamp past the year 9999 is no blank, but is expected to be null as
    // well.
    const QList<Case> cases = {
        {"long", {"N", pxfLong, 4}, paradoxLong(123456), qint64(123456)},
        {"negative long", {"N", pxfLong, 4}, paradoxLong(-7), qint64(-7)},
        {"long zero", {"N", pxfLong, 4}, paradoxLong(0), qint64(0)},
        {"largest long", {"N", pxfLong, 4}, paradoxLong(2147483647), qint64(2147483647)},
        {"blank long", {"N", pxfLong, 4}, blank4, QVariant()},
        {"autoinc", {"N", pxfAutoInc, 4}, paradoxLong(42), qint64(42)},
        {"blank autoinc", {"N", pxfAutoInc, 4}, blank4, QVariant()},
        {"short", {"N", pxfShort, 2}, paradoxShort(-300), qint64(-300)},
        {"short zero", {"N", pxfShort, 2}, paradoxShort(0), qint64(0)},
        {"blank short", {"N", pxfShort, 2}, QByteArray(2, '\0'), QVariant()},
        {"number", {"N", pxfNumber, 8}, paradoxDouble(2.5), 2.5},
        {"negative number", {"N", pxfNumber, 8}, paradoxDouble(-0.125), -0.125},
        {"blank number", {"N", pxfNumber, 8}, blank8, QVariant()},
        {"currency", {"N", pxfCurrency, 8}, paradoxDouble(19.99), 19.99},
        {"blank currency", {"N", pxfCurrency, 8}, blank8, QVariant()},
        {"date", {"N", pxfDate, 4}, paradoxLong(730120), QVariant(QDate(2000, 1, 1))},
        {"blank date", {"N", pxfDate, 4}, blank4, QVariant()},
        {"blank time", {"N", pxfTime, 4}, blank4, QVariant()},
        {"blank timestamp", {"N", pxfTimestamp, 8}, blank8, QVariant()},
        {"timestamp past the year 9999",
         {"N", pxfTimestamp, 8},
         paradoxDouble(3.6838e279),
         QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariant value = readOne(c.field, c.bytes);
        // Null is compared first, because a null QVariant converts to 0 or an empty text and would
        // pass for a real value below.
        EXPECT_EQ(value.isNull(), c.expected.isNull()) << value.toString().toStdString();
        if (c.expected.isNull())
            continue;
        if (c.expected.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble());
        } else {
            // Comparing as text leaves the integer's width out of it: an int and a qint64 of 42
            // both give "42".
            EXPECT_EQ(value.toString(), c.expected.toString());
        }
    }
}

// 17 bytes: sign and decimals, then 32 digits in nibbles.
QByteArray bcd(const char* digits32, bool negative, int decimals) {
    QByteArray bytes(17, '\0');
    // The top bit set means positive and the low bits hold the decimals: two decimals give 0x82
    // for a positive number and 0x02 for a negative one.
    bytes[0] = char((negative ? 0 : 0x80) | decimals);
    for (int k = 0; k < 32; ++k) {
        int digit = digits32[k] - '0';
        // A negative number has the bits of its digits inverted, so 0 is stored as 15 and 4 as 11.
        if (negative)
            digit ^= 0x0F;
        // The first two nibbles are the sign byte. Digit 0 goes to nibble 2, the high half of byte
        // 1, and digit 31 to nibble 33, the low half of byte 16, the last one. Hence digits32 must
        // hold 32 digits.
        const int nibble = k + 2;
        bytes[nibble / 2] = char(uchar(bytes[nibble / 2]) | (nibble % 2 ? digit : digit << 4));
    }
    return bytes;
}

TEST_F(ParadoxValuesTest, BcdFieldsReadWithTheirDecimals) {
    struct Case {
        const char* what;
        int decimals;
        QByteArray bytes;
        QVariant expected;
    };
    // The decimals stand both in the field's description and in the first byte, and the two agree
    // in each case that has a value. The digits 1234 with 2 decimals are 12.34; 1234567890 with 4
    // are 123456.789. The blank has a zero sign byte too.
    const QList<Case> cases = {
        {"two decimals", 2, bcd("00000000000000000000000000001234", false, 2), 12.34},
        {"negative", 2, bcd("00000000000000000000000000001234", true, 2), -12.34},
        {"no decimals", 0, bcd("00000000000000000000000000000077", false, 0), 77.0},
        {"every digit", 4, bcd("00000000000000000000001234567890", false, 4), 123456.789},
        {"blank", 2, QByteArray(17, '\0'), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariant value = readOne({"B", pxfBCD, 17, c.decimals}, c.bytes);
        EXPECT_EQ(value.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_DOUBLE_EQ(value.toDouble(), c.expected.toDouble());
        }
    }
}

TEST_F(ParadoxValuesTest, BcdBesideOtherFieldsKeepsTheirPlaces) {
    const QString file = dir.filePath("MIX.DB");
    // The record is 4 + 17 + 4 = 25 bytes, with C at byte 21. A wrong width for B would shift C,
    // so reading 3 there proves the layout.
    writeParadoxTable(
        file, {{"A", pxfLong, 4}, {"B", pxfBCD, 17, 2}, {"C", pxfLong, 4}},
        {paradoxLong(1) + bcd("00000000000000000000000000000150", false, 2) + paradoxLong(3)});
    Table table;
    table.setDatabaseName("PARADOX");
    table.setTableName(file);
    table.open();
    EXPECT_EQ(table.valueAt(0, 0).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(table.valueAt(0, 1).toDouble(), 1.5);
    EXPECT_EQ(table.valueAt(0, 2).toLongLong(), 3);
}

TEST_F(ParadoxValuesTest, AFailedOpeningKeepsNoFileOpen) {
    const QString file = dir.filePath("MEMO.DB");
    writeParadoxTable(file, {{"M", pxfMemoBLOb, 20}}, {QByteArray(20, '\0')});
    QFile memo(dir.filePath("MEMO.MB"));
    ASSERT_TRUE(memo.open(QIODevice::WriteOnly)); // empty: not a memo file
    memo.close();
    // Counted after the memo file is closed, so that its own descriptor is not in the number.
    const int before = openDescriptors();
    // The Table lives for one turn only. A descriptor left behind by each failed opening would
    // raise the count by 50.
    for (int k = 0; k < 50; ++k) {
        Table table;
        table.setDatabaseName("PARADOX");
        table.setTableName(file);
        try {
            table.open();
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.message().contains("MEMO.MB")) << error.message().toStdString();
        }
    }
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
