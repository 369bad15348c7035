/*
 * Checks the padding functions against a table of worked cases, and Replicate by direct calls.
 * Each case carries a pointer to the function it tries, so one test body serves them all and a new
 * case needs only a new row.
 */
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

} // namespace
