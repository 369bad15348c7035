/*
 * Tests writing and reading code page 1251 text line by line, using real files in a temporary
 * folder. Written files are compared as raw bytes, so line ends and encoding are checked without
 * relying on the reader. Writers sit in inner scopes where the point is what their destruction
 * without close() leaves behind. Expected errors are run through failure(), which turns them into
 * text to compare.
 */
#include "FileBytes.h"
#include "text/LineFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the message of the FileError the action throws, or "no error", so a failure that does not
// happen shows up as a plain text mismatch. Other exceptions pass through.
QString failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& error) {
        return error.message();
    }
    return "no error";
}

class LineFile : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Subfolders and hidden files are not listed, so a test that made "folder" can still expect an
    // empty list.
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
};

TEST(IoErrorMessage, NamesTheCommonCasesAndNumbersTheRest) {
    EXPECT_EQ(ioErrorMessage(ENOENT), "File not found");
    EXPECT_EQ(ioErrorMessage(EACCES), "File access denied");
    EXPECT_EQ(ioErrorMessage(EROFS), "File access denied");
    // ENOSPC is 28 on Linux; it has no wording of its own here and is shown by number.
    EXPECT_EQ(ioErrorMessage(ENOSPC), "I/O error 28");
}

TEST_F(LineFile, WritesEachLineInCodePage1251WithCrLf) {
    // The second pass finds the file left by the first, so ReplaceWhole is also tried on an
    // existing target.
    for (const auto mode : {LineWriter::Mode::InPlace, LineWriter::Mode::ReplaceWhole}) {
        LineWriter file(path("t.txt"), mode);
        file.writeLine("Книги");
        file.writeLine("");
        // A line break inside the text goes out unchanged, so this one call makes two lines in the
        // file.
        file.writeLine("a\r\nb");
        file.close();
        EXPECT_EQ(fileBytes(path("t.txt")), QByteArray("\xCA\xED\xE8\xE3\xE8\r\n\r\na\r\nb\r\n"));
    }
    EXPECT_EQ(entries(), QStringList{"t.txt"});
}

TEST_F(LineFile, InPlaceKeepsWhatWasWrittenWhenNotClosed) {
    putBytes(path("t.txt"), "old contents\r\n");
    {
        // Opening in place drops the old contents at once, and the destructor still brings "first"
        // to the file without close().
        LineWriter file(path("t.txt"), LineWriter::Mode::InPlace);
        file.writeLine("first");
    }
    EXPECT_EQ(fileBytes(path("t.txt")), QByteArray("first\r\n"));
}

TEST_F(LineFile, WholeReplacementNotClosedLeavesTheOldFile) {
    putBytes(path("t.txt"), "old contents\r\n");
    // Group read is set so that the check at the end can tell whether the replacement took over
    // the old file's permissions.
    QFile::setPermissions(path("t.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    {
        LineWriter file(path("t.txt"), LineWriter::Mode::ReplaceWhole);
        file.writeLine("new");
    }
    EXPECT_EQ(fileBytes(path("t.txt")), QByteArray("old contents\r\n"));
    // The abandoned replacement must leave no second file beside the old one.
    EXPECT_EQ(entries(), QStringList{"t.txt"});
    LineWriter file(path("t.txt"), LineWriter::Mode::ReplaceWhole);
    file.writeLine("new");
    file.close();
    EXPECT_EQ(fileBytes(path("t.txt")), QByteArray("new\r\n"));
    // Qt reports owner, current user, group and others in separate hex digits. 0x7070 keeps owner
    // and group, here 0x6040, and drops the current user's bits, which the expected value does not
    // name.
    const auto ownerAndGroup = [](QFile::Permissions permissions) { return permissions & 0x7070; };
    EXPECT_EQ(ownerAndGroup(QFileInfo(path("t.txt")).permissions()),
              ownerAndGroup(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
}

TEST_F(LineFile, FailuresCarryThePlatformMessages) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_EQ(failure([&] { LineReader file(path("none.txt")); }), "File not found");
    // Linux lets a folder be opened for reading and fails only on the read, yet the constructor
    // must already throw. 21 is EISDIR.
    EXPECT_EQ(failure([&] { LineReader file(path("folder")); }), "I/O error 21");
    EXPECT_EQ(failure([&] { LineWriter file(path("no/t.txt"), LineWriter::Mode::InPlace); }),
              "File not found");
    EXPECT_EQ(failure([&] { LineWriter file(path("folder"), LineWriter::Mode::InPlace); }),
              "I/O error 21");
    // Construction and close() are both inside the action, so the test does not fix which of them
    // reports the folder.
    EXPECT_EQ(failure([&] {
                  LineWriter file(path("folder"), LineWriter::Mode::ReplaceWhole);
                  file.close();
              }),
              "I/O error 21");
    EXPECT_EQ(entries(), QStringList());
}

TEST_F(LineFile, StoringThatFailsThrowsAtClose) {
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // /dev/full opens normally and refuses writes with ENOSPC, so the error has to come out of
    // writing or closing, not opening.
    EXPECT_EQ(failure([] {
                  LineWriter file("/dev/full", LineWriter::Mode::InPlace);
                  file.writeLine("line");
                  file.close();
              }),
              "I/O error 28");
}

TEST_F(LineFile, LineOfPiecesIsEncodedWholeAndKeptWhenNotEnded) {
    {
        // The pieces "Кн" and "иги|" form one line. writeLine("b") finishes the line begun with
        // "a", giving "ab", and the unended "rest" is kept without a line end.
        LineWriter file(path("t.txt"), LineWriter::Mode::InPlace);
        file.write("Кн");
        file.write("иги|");
        file.endLine();
        file.write("a");
        file.writeLine("b");
        file.write("rest");
    }
    EXPECT_EQ(fileBytes(path("t.txt")), QByteArray("\xCA\xED\xE8\xE3\xE8|\r\nab\r\nrest"));
}

TEST_F(LineFile, FailuresCanNameTheFile) {
    const auto naming = LineWriter::Messages::NamingTheFile;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_EQ(
        failure([&] { LineWriter file(path("no/t.txt"), LineWriter::Mode::InPlace, naming); }),
        "Cannot open file \"" + path("no/t.txt") + "\". No such file or directory");
    EXPECT_EQ(failure([&] { LineWriter file(path("folder"), LineWriter::Mode::InPlace, naming); }),
              "Cannot open file \"" + path("folder") + "\". Is a directory");
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // A failure after opening is worded "Cannot write" instead of "Cannot open", followed by the
    // system's text for the error.
    EXPECT_EQ(failure([&] {
                  LineWriter file("/dev/full", LineWriter::Mode::InPlace, naming);
                  file.write("line");
                  file.endLine();
                  file.close();
              }),
              "Cannot write file \"/dev/full\". No space left on device");
}

TEST_F(LineFile, ReadsLinesAndEmptyOnesPastTheEnd) {
    // The input mixes an LF end, a CRLF end, an empty line and a last line with no end, which
    // still counts as a line.
    putBytes(path("t.txt"), "one\ntwo\r\n\r\n\xC0\xC1");
    LineReader file(path("t.txt"));
    QStringList lines;
    while (!file.eof())
        lines << file.readLine();
    EXPECT_EQ(lines, QStringList({"one", "two", "", "АБ"}));
    // Reading past the end gives "" and does not throw, so only eof() tells an empty line from the
    // end of the file.
    EXPECT_EQ(file.readLine(), "");
    EXPECT_TRUE(file.eof());
}

TEST_F(LineFile, EmptyFileHasNoLines) {
    putBytes(path("t.txt"), "");
    LineReader file(path("t.txt"));
    // eof() is already true before the first read, so a loop over an empty file yields no lines
    // rather than one empty line.
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(file.readLine(), "");
}

} // namespace
