/*
 * Tests reading and writing whole text files and the code page 1251 conversion they rest on. The
 * conversion is called directly with characters the code page has and lacks. The file tests work
 * in a fresh temporary folder and compare either raw bytes or the lines read back, and the error
 * tests use a missing file, a missing folder and a full device.
 */
#include "FileBytes.h"
#include "text/TextFile.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TextFile : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST(CodePage, EncodesCyrillicAndLatin) {
    EXPECT_EQ(encode1251("Аб Яя Ёё z1"), QByteArray("\xC0\xE1 \xDF\xFF \xA8\xB8 z1"));
    EXPECT_EQ(decode1251("\xC0\xE1 \xDF\xFF \xA8\xB8 z1"), "Аб Яя Ёё z1");
}

TEST(CodePage, WritesQuestionMarkForWhatTheCodePageLacks) {
    // The emoji is two UTF-16 units but gives one question mark, as does the unpaired surrogate
    // below.
    EXPECT_EQ(encode1251("a中b😀c"), QByteArray("a?b?c"));
    EXPECT_EQ(encode1251(QString("x") + QChar(0xD800) + "y"), QByteArray("x?y"));
}

TEST(CodePage, KeepsARealSubstituteCharacter) {
    // 0x1A is the ASCII substitute character, which converters may emit for what they cannot map.
    // One that stands in the text must stay, while only 中 becomes "?".
    const QString text = QString("a") + QChar(0x1A) + "中" + QChar(0x1A);
    EXPECT_EQ(encode1251(text), QByteArray("a\x1A?\x1A"));
    EXPECT_EQ(encode1251(QString(QChar(0x1A))), QByteArray("\x1A"));
}

TEST_F(TextFile, WritesCodePageBytesWithCrLf) {
    writeTextFile(path("t.txt"), {"Книги", "", "abc"});
    EXPECT_EQ(fileBytes(path("t.txt")), QByteArray("\xCA\xED\xE8\xE3\xE8\r\n\r\nabc\r\n"));
}

TEST_F(TextFile, WritesNothingForNoLines) {
    // No lines make a file of zero bytes, unlike one empty line, which would be written as CR LF.
    writeTextFile(path("t.txt"), {});
    EXPECT_EQ(fileBytes(path("t.txt")), QByteArray());
    EXPECT_EQ(readTextFile(path("t.txt")), QStringList());
}

TEST_F(TextFile, RoundTripsLinesAndBytes) {
    // Leading and trailing blanks must survive, as must the signs №, «, » and —, which the code
    // page holds beside its letters.
    const QStringList lines{"Раздел 1", "  Подраздел 1.1  ", "", "№ 5 — «цитата»", "end "};
    writeTextFile(path("t.txt"), lines);
    const QByteArray written = fileBytes(path("t.txt"));
    EXPECT_EQ(readTextFile(path("t.txt")), lines);
    // Writing what was read must give the same bytes, so repeated saving changes nothing.
    writeTextFile(path("u.txt"), readTextFile(path("t.txt")));
    EXPECT_EQ(fileBytes(path("u.txt")), written);
}

TEST_F(TextFile, ReplacesAnExistingFileWhole) {
    // The first version is longer, so any of it left behind by the second write would show.
    writeTextFile(path("t.txt"), {"a long first version", "second"});
    writeTextFile(path("t.txt"), {"new"});
    EXPECT_EQ(fileBytes(path("t.txt")), QByteArray("new\r\n"));
}

TEST_F(TextFile, ReadsLfAndMissingLastLineEnd) {
    // A bare LF ends a line as CRLF does, and the last line counts without an end.
    putBytes(path("t.txt"), "one\ntwo\r\n\xC0\xC1");
    EXPECT_EQ(readTextFile(path("t.txt")), QStringList({"one", "two", "АБ"}));
}

TEST_F(TextFile, ReadingAMissingFileThrowsThePlatformMessage) {
    try {
        readTextFile(path("none.txt"));
        // Reached only when nothing was thrown; it ends the test as failed.
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.message().startsWith("Cannot open file")) << error.what();
        EXPECT_TRUE(error.message().contains("none.txt"));
        EXPECT_TRUE(error.message().contains("No such file or directory")) << error.what();
    }
}

TEST_F(TextFile, WritingIntoAMissingFolderThrows) {
    EXPECT_THROW(writeTextFile(path("no/such/t.txt"), {"x"}), FileError);
}

TEST(TextFileDevice, WriteFailureThrows) {
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The device opens but refuses the data, so the failure of the write itself must be noticed
    // and thrown.
    EXPECT_THROW(writeTextFile("/dev/full", {"x"}), FileError);
}

} // namespace
