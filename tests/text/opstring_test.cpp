#include "text/TextFile.h"
#include "text/opstring.h"
#include <gtest/gtest.h>

namespace {

struct Case {
    // Used only in the failure message, since a function pointer prints no readable name.
    const char* routine;
    QString (*function)(const QString&, int);
    QString text;
    int width;
    QString expected;
};

class Padding : public testing::TestWithParam<Case> {};

TEST_P(Padding, GivesTheWorkedResult) {
    const Case& c = GetParam();
    EXPECT_EQ(c.function(c.text, c.width), c.expected)
        << c.routine << "(\"" << c.text.toStdString() << "\", " << c.width << ")";
}

// Center("abc", 8) has 5 blanks to share, 3 left and 2 right; Center("ab", 5) has 3, 1 left and 2
// right. Text already as wide as the width, or wider, comes back uncut, and so does text with a
// zero or negative width.
INSTANTIATE_TEST_SUITE_P(
    WorkedCases, Padding,
    testing::Values(
        // Spare blank: left for an even width and odd text, right for an odd width and even text.
        Case{"Center", Center, "abc", 8, "   abc  "}, Case{"Center", Center, "ab", 5, " ab  "},
        Case{"Center", Center, "ab", 6, "  ab  "}, Case{"Center", Center, "abc", 7, "  abc  "},
        Case{"Center", Center, "", 6, "      "}, Case{"Center", Center, "", 0, ""},
        Case{"Center", Center, "абвг", 9, "  абвг   "},
        Case{"Center", Center, "abcdef", 4, "abcdef"}, Case{"Center", Center, "abcd", 4, "abcd"},
        Case{"Center", Center, "ab", -3, "ab"}, Case{"PadLeft", PadLeft, "12345", 5, "12345"},
        Case{"PadLeft", PadLeft, "12", 5, "   12"}, Case{"PadLeft", PadLeft, "123456", 5, "123456"},
        Case{"PadLeft", PadLeft, "", 3, "   "}, Case{"PadRight", PadRight, "12", 5, "12   "},
        Case{"PadRight", PadRight, "Книга", 7, "Книга  "},
        Case{"PadRight", PadRight, "123456", 5, "123456"},
        Case{"PadRight", PadRight, "abc", 0, "abc"}));

TEST(Replicate, RepeatsTheCharacter) {
    EXPECT_EQ(Replicate('-', 5), "-----");
    // U+2550 lies outside Latin-1, so this would fail if the character were narrowed to one byte.
    EXPECT_EQ(Replicate(QChar(0x2550), 2), QString(2, QChar(0x2550)));
    EXPECT_EQ(Replicate('=', 1), "=");
}

TEST(Replicate, GivesEmptyForZeroOrNegativeCount) {
    EXPECT_EQ(Replicate('-', 0), "");
    EXPECT_EQ(Replicate('-', -4), "");
}

// The code page leaves zero-width and other format characters out of the
// file: they take no room in a column.
TEST(ColumnWidths, CountWhatTheFileHolds) {
    const QString zeroWidth = QString::fromUtf8("Во\u200Bйна\uFEFF \u2060и\u200D мир\u200E");
    ASSERT_EQ(encode1251(zeroWidth), encode1251(QString("Война и мир")));
    EXPECT_EQ(PadRight(zeroWidth, 14), zeroWidth + "   ");
    EXPECT_EQ(PadLeft(zeroWidth, 12), " " + zeroWidth);
    EXPECT_EQ(Center(zeroWidth, 15), "  " + zeroWidth + "  ");
    EXPECT_EQ(PadRight(QString("\u200B"), 2), QString("\u200B  "));
    // A letter composed of two, a character beyond the 16-bit range: one each.
    EXPECT_EQ(PadRight(QString::fromUtf8("и\u0306"), 3), QString::fromUtf8("и\u0306  "));
    EXPECT_EQ(PadRight(QString::fromUtf8("📚📚"), 4), QString::fromUtf8("📚📚  "));
}

// Latin below the combining marks and the Cyrillic letters, which the
// routines count one a unit without composing, are one byte each in the file.
TEST(ColumnWidths, TheCharactersCountedByUnitsAreOneByteEach) {
    for (char16_t code = 0; code < 0x500; ++code) {
        if ((code >= 0x300 && code < 0x400) || (code > 0x482 && code < 0x48A))
            continue;
        EXPECT_EQ(encode1251(QString(QChar(code))).size(), 1) << int(code);
    }
}

struct Cut {
    QString text;
    int width;
    QString expected;
};

class Cutting : public testing::TestWithParam<Cut> {};

TEST_P(Cutting, CutsComposedTextAtWholeCharacters) {
    const Cut& c = GetParam();
    EXPECT_EQ(cutToWidth(c.text, c.width).toStdString(), c.expected.toStdString())
        << c.text.toStdString() << " in " << c.width;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, Cutting,
    testing::Values(
        Cut{"Война и мир", 5, "Война"}, Cut{"Война", 9, "Война"}, Cut{"Война", 0, ""},
        Cut{"Война", -1, ""},
        // 30 books beyond the 16-bit range: 13 whole ones, no half of a pair.
        Cut{QString::fromUtf8("📚").repeated(30), 13, QString::fromUtf8("📚").repeated(13)},
        Cut{QString::fromUtf8("a📚"), 1, "a"},
        // 30 letters "й" typed as и and a breve: 12 composed ones.
        Cut{QString::fromUtf8("и\u0306").repeated(30), 12, QString::fromUtf8("й").repeated(12)},
        Cut{QString::fromUtf8("ab\u200Bcd"), 3, QString::fromUtf8("ab\u200Bc")},
        Cut{QString::fromUtf8("\u200B\uFEFFабв"), 2, QString::fromUtf8("\u200B\uFEFFаб")}));

} // namespace
