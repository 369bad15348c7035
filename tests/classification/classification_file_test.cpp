/*
 * Checks the conversion between the text of a classification, its list of headings (depth and name
 * in pre-order) and the tree widget, in both directions. Parsing runs from a table of byte
 * strings, each with the headings it must give; refused input is checked through the message of
 * the FileError thrown. The tests that touch the disk work in temporary folders and compare raw
 * bytes, so line ends and indentation count. The last test carries a sample through reading, tree,
 * headings and bytes, and is skipped when the sample is not there.
 */
#include "classification/ClassificationFile.h"
#include "text/TextFile.h"
#include "toolkit/TreeView.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An environment value wins and is returned without a look at the disk; if it names a wrong
// folder, the sample file is simply not found and the test is skipped. An empty result means that
// no folder was found.
QString sampleFolder() {
    const QByteArray fromEnvironment = qgetenv("ORNA_TESTDATA");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    // The shared test data sit beside the project's own tree, or beside the
    // folder of its work trees.
    for (const char* relative : {"/../shared/testdata", "/../../shared/testdata"}) {
        // cleanPath folds the ".." by text alone: a source folder /work/app gives
        // /work/shared/testdata first and /shared/testdata second.
        const QString folder = QDir::cleanPath(QString(ORNA_SOURCE_DIR) + relative);
        if (QDir(folder).exists())
            return folder;
    }
    return {};
}

// Opened without the Text flag, so CR LF arrives as it stands on disk. The check is EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failed open the result is
// empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

// A failed ASSERT leaves only this helper, and the calling test goes on. The file is closed when
// the QFile goes out of scope, so its bytes are there for the next reader.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Gives an empty string when the bytes parse, so comparing with an expected message also fails if
// nothing was thrown. Exceptions other than FileError pass through to the test.
QString parseError(const QByteArray& bytes) {
    try {
        parseClassification(bytes);
    } catch (const FileError& error) {
        return error.message();
    }
    return {};
}

struct ParseCase {
    const char* what;
    QByteArray bytes;
    Headings expected;
};

// GoogleTest finds this by the namespace of ParseCase, so it must stay beside the type. Without it
// a case would be shown as a dump of its bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.what;
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheHeadingsInPreOrder) {
    EXPECT_EQ(parseClassification(GetParam().bytes), GetParam().expected) << GetParam().what;
}

// These names appear both as text and, through encode1251, as file bytes, so a case that uses them
// checks the decoding too.
const QString Tech = QString::fromUtf8("Техника");
const QString Radio = QString::fromUtf8("Радио");

// The level of a line is the number of tabs and blanks before its name, so " \tC" and "\t D" are
// both at level 2. The NUL case gives its length, 14, because a plain literal would stop at the
// NUL; the Z line behind it has level 3 after a heading of depth 1 and would be refused if it were
// read.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ParseTest,
    testing::Values(ParseCase{"empty file", "", {}},
                    ParseCase{"tabs and CR LF",
                              "A\r\n\tB\r\n\t\tC\r\n\tD\r\nE\r\n",
                              {{0, "A"}, {1, "B"}, {2, "C"}, {1, "D"}, {0, "E"}}},
                    ParseCase{"blanks one level each, in any mix with tabs",
                              "A\n B\n \tC\n\t D\nE",
                              {{0, "A"}, {1, "B"}, {2, "C"}, {2, "D"}, {0, "E"}}},
                    ParseCase{"lone CR, lone LF and CR LF mixed",
                              "A\r\tB\n\tC\r\nD",
                              {{0, "A"}, {1, "B"}, {1, "C"}, {0, "D"}}},
                    ParseCase{"no line end after the last line", "A\r\n\tB", {{0, "A"}, {1, "B"}}},
                    ParseCase{"LF CR is two line ends", "A\n\rB", {{0, "A"}, {0, ""}, {0, "B"}}},
                    ParseCase{"NUL ends the text",
                              QByteArray("A\r\n\tB\0\r\n\t\t\tZ\r\n", 14),
                              {{0, "A"}, {1, "B"}}},
                    ParseCase{"an empty line is a root heading with an empty name",
                              "A\r\n\r\n\tB\r\n",
                              {{0, "A"}, {0, ""}, {1, "B"}}},
                    ParseCase{"a lone line end is one empty heading", "\r\n", {{0, ""}}},
                    ParseCase{"the first line is a root whatever its level",
                              "\t\tA\r\n\tB\r\n",
                              {{0, "A"}, {1, "B"}}},
                    ParseCase{"a name beginning with a blank reads one level deeper",
                              "A\r\n Name\r\n",
                              {{0, "A"}, {1, "Name"}}},
                    ParseCase{"trailing blanks stay in the name", "A  \r\n", {{0, "A  "}}},
                    ParseCase{"a shallower line goes beside the ancestor at its level",
                              "A\n\tB\n\t\tC\n\t\t\tD\n\tE\n",
                              {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {1, "E"}}},
                    ParseCase{"code page 1251 names",
                              encode1251(Tech) + "\r\n\t" + encode1251(Radio) + "\r\n",
                              {{0, Tech}, {1, Radio}}}));

// A heading may be at most one level deeper than the one before it. B at level 2 after A at depth
// 0 breaks that, since 1 is the deepest allowed.
TEST(ClassificationFile, ALineTwoLevelsDeeperIsRefusedWithItsLevelAndName) {
    EXPECT_EQ(parseError("A\r\n\t\tB\r\n"), "Invalid level (2) for item \"B\"");
    // Measured against the tree depth of the line before, not its indentation.
    EXPECT_EQ(parseError("\t\tA\r\n\t\tB\r\n"), "Invalid level (2) for item \"B\"");
    // Two leading blanks count as two levels, so the name in the message starts after them.
    EXPECT_EQ(parseError("A\r\n  Name\r\n"), "Invalid level (2) for item \"Name\"");
    // The message gives the level of the line itself, 4, not the deepest one allowed after B,
    // which is 2. The name must come out decoded from code page 1251.
    EXPECT_EQ(parseError("A\r\n\tB\r\n\t\t\t\t" + encode1251(Radio) + "\r\n"),
              "Invalid level (4) for item \"" + Radio + "\"");
}

TEST(ClassificationFile, WritesTabsPerLevelAndCrLf) {
    // C at depth 2 is followed by D at depth 1: going back up needs no mark in the file, just
    // fewer tabs.
    const Headings tree{{0, "A"}, {1, "B"}, {2, "C"}, {1, "D"}, {0, Tech}};
    EXPECT_EQ(classificationBytes(tree),
              "A\r\n\tB\r\n\t\tC\r\n\tD\r\n" + encode1251(Tech) + "\r\n");
    EXPECT_EQ(classificationBytes({}), QByteArray());
}

TEST(ClassificationFile, WriteThenReadGivesTheSameTree) {
    QTemporaryDir folder;
    const QString path = folder.filePath("tech.lbr");
    // Includes an empty name at depth 2 and a name with a trailing blank, both of which must
    // survive. A name with a leading blank could not: the blank would read as one more level.
    const Headings tree{{0, Tech}, {1, Radio}, {2, ""}, {2, "x y "}, {1, "B"}, {0, "C"}};
    writeClassification(path, tree);
    EXPECT_EQ(readClassification(path), tree);
    // Writing no headings over a filled file must leave it with zero bytes, not with the old text.
    writeClassification(path, {});
    EXPECT_EQ(fileBytes(path), QByteArray());
    EXPECT_TRUE(readClassification(path).isEmpty());
}

TEST(ClassificationFile, BlanksReadAsTabsAndASaveWritesTabs) {
    QTemporaryDir folder;
    const QString path = folder.filePath("blanks.lbr");
    // One blank before B and two before C give depths 1 and 2; with the LF ends, every line of the
    // saved file differs from this one.
    putFile(path, "A\n B\n  C\n");
    writeClassification(path, readClassification(path));
    EXPECT_EQ(fileBytes(path), "A\r\n\tB\r\n\t\tC\r\n");
}

TEST(ClassificationFile, ErrorsNameTheFile) {
    QTemporaryDir folder;
    const QString missing = folder.filePath("missing.lbr");
    try {
        readClassification(missing);
        // Reached only when nothing was thrown; without it a missing error would let the test
        // pass.
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), "Cannot open file " + missing);
    }
    // The folder itself does not exist, so the file cannot be created and the message must carry
    // the full path asked for.
    const QString unwritable = folder.filePath("no such folder/tech.lbr");
    try {
        writeClassification(unwritable, {{0, "A"}});
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), "Cannot create file " + unwritable);
    }
}

TEST(ClassificationFile, AFailedWriteLeavesTheOldFileWhole) {
    QTemporaryDir folder;
    // A name so long that no temporary file can be made beside it.
    const QString path = folder.filePath(QString(250, 'n') + ".lbr");
    // 250 letters and ".lbr" make 254 characters, which fits the usual limit of 255 for a name, so
    // this direct write works while a longer temporary name does not.
    putFile(path, "A\r\n");
    EXPECT_THROW(writeClassification(path, {{0, "B"}}), FileError);
    EXPECT_EQ(fileBytes(path), "A\r\n");
    // One file in the folder means that the failed write left no half-made file beside the old
    // one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST(ClassificationFile, TreeAndHeadingsCarryTheSameNodes) {
    const Headings headings{{0, "A"}, {1, "B"}, {2, "C"}, {1, "D"}, {0, "E"}};
    TreeView tree;
    // A node from before the fill. If fillTree added to the tree instead of replacing it, the
    // counts below would be 3 and 6 rather than 2 and 5.
    tree.addChild(nullptr, "old");
    fillTree(tree, headings);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.nodeCount(), 5);
    // nodeAt counts from 0 in pre-order: A 0, B 1, C 2, D 3, E 4. That is the same order as the
    // list of headings.
    EXPECT_EQ(tree.nodeAt(2)->text(0), "C");
    EXPECT_EQ(tree.nodeAt(2)->parent(), tree.nodeAt(1));
    EXPECT_FALSE(tree.nodeAt(0)->isExpanded());
    EXPECT_TRUE(tree.nodeAt(3)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(headingsOf(tree), headings);
}

TEST(ClassificationFile, SampleClassificationReadsAndWritesBackTheSameTree) {
    const QString folder = sampleFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no shared test data";
    const QString sample = folder + "/classification/udc-summary-en.txt";
    if (!QFile::exists(sample))
        GTEST_SKIP() << "no sample classification";
    const Headings headings = readClassification(sample);
    // ASSERT, because the lines below read the first and second headings and must not run on a
    // shorter list.
    ASSERT_EQ(headings.size(), 169);
    EXPECT_EQ(headings.first().depth, 0);
    EXPECT_TRUE(headings.first().name.startsWith("0 Science and knowledge"));
    EXPECT_EQ(headings[1].depth, 1);
    TreeView tree;
    fillTree(tree, headings);
    // The sample has LF line ends; written back it has CR LF and the same lines.
    QByteArray expected = fileBytes(sample);
    // Holds as long as the sample has bare LF ends; a CR already there would be doubled in the
    // expected bytes.
    expected.replace("\n", "\r\n");
    // The writer ends the last heading with CR LF too, so a sample without a final line end needs
    // one added.
    if (!expected.endsWith("\r\n"))
        expected += "\r\n";
    EXPECT_EQ(classificationBytes(headingsOf(tree)), expected);
}

} // namespace
