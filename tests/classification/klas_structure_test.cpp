/*
 * Clicks the buttons of the classification window and checks that the tree, its .lbr file and the
 * rows that file books under headings stay in step. A row holds a file name, a book and a
 * position, which is the heading's number counted from 0 down the whole tree, so adding or
 * deleting a heading shifts the rows of those below. Most tests load the four headings A, B, C, D,
 * enter the edit mode, select a heading by position and click. They then compare all three places,
 * and where an edit is refused or fails, they expect the old state in them.
 */
#include "KlasFixture.h"
#include "classification/ClassificationFile.h"
#include "support/TestBackend.h"
#include "text/TextFile.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Rows for the tree A (0) with B (1) and C (2), then D (3): one book on
// each node of tech.lbr, and the same positions in another classification.
const QList<Assignment> Filed{{"other.lbr", 10, 0}, {"other.lbr", 11, 1}, {"other.lbr", 12, 2},
                              {"other.lbr", 13, 3}, {"tech.lbr", 100, 0}, {"tech.lbr", 101, 1},
                              {"tech.lbr", 102, 2}, {"tech.lbr", 103, 3}};

// The first four rows of Filed, those of other.lbr, are kept as they are, so a renumbering that
// touched another classification would fail the comparison. The lists are compared in order, so
// the rows of tech.lbr have to follow in the order given.
QList<Assignment> withTech(const QList<QPair<int, int>>& tech) {
    QList<Assignment> rows = Filed.mid(0, 4);
    for (const auto& [book, position] : tech)
        rows.append({"tech.lbr", book, position});
    return rows;
}

// One edit and the state expected after it. The button is given by its object name, and selected
// is a position in the tree before the edit. A book whose heading is deleted is simply absent from
// rows.
struct EditCase {
    const char* what;
    const char* button;
    int selected;
    QStringList tree;
    QByteArray file;
    QList<QPair<int, int>> rows; // (book, position) of tech.lbr
};

// GoogleTest finds this function through the type's namespace and prints the case by its name
// rather than as raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.what;
}

class StructuralEditTest : public KlasTest, public testing::WithParamInterface<EditCase> {};

TEST_P(StructuralEditTest, RenumbersTheRowsAndWritesTheFile) {
    const EditCase& edit = GetParam();
    addAssignments(Filed);
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    select(edit.selected);
    window->findChild<QPushButton*>(edit.button)->click();
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
    EXPECT_EQ(names(), edit.tree);
    EXPECT_EQ(fileBytes(path), edit.file);
    EXPECT_EQ(assignments(), withTech(edit.rows));
    // The flag is set although the file has already been written by the click.
    EXPECT_TRUE(window->TreeModified);
    // The file on disk and CLASB agree at once: a program killed now would
    // show every book under its heading on the next run.
    EXPECT_EQ(headingsOf(*window->TrV), readClassification(path));
}

// With A 0, B 1, C 2 and D 3, inserting under A puts TEXT after its last child, at 3, and D with
// book 103 moves to 4. Adding before C gives TEXT position 2, so C goes to 3 and D to 4. Deleting
// A removes positions 0 to 2 with their rows, and D drops from 3 to 0. Deleting only the sub-nodes
// leaves A at 0 and brings D to 1. The deletions queue no answer, which counts as yes.
INSTANTIATE_TEST_SUITE_P(
    WorkedExample, StructuralEditTest,
    testing::Values(EditCase{"insert under A",
                             "BitBtn7",
                             0,
                             {"A", "B", "C", "TEXT", "D"},
                             "A\r\n\tB\r\n\tC\r\n\tTEXT\r\nD\r\n",
                             {{100, 0}, {101, 1}, {102, 2}, {103, 4}}},
                    EditCase{"add before C",
                             "BitBtn9",
                             2,
                             {"A", "B", "TEXT", "C", "D"},
                             "A\r\n\tB\r\n\tTEXT\r\n\tC\r\nD\r\n",
                             {{100, 0}, {101, 1}, {102, 3}, {103, 4}}},
                    EditCase{"add before a root",
                             "BitBtn9",
                             0,
                             {"TEXT", "A", "B", "C", "D"},
                             "TEXT\r\nA\r\n\tB\r\n\tC\r\nD\r\n",
                             {{100, 1}, {101, 2}, {102, 3}, {103, 4}}},
                    EditCase{
                        "delete A with its sub-nodes", "BitBtn6", 0, {"D"}, "D\r\n", {{103, 0}}},
                    EditCase{"delete the sub-nodes of A",
                             "BitBtn8",
                             0,
                             {"A", "D"},
                             "A\r\nD\r\n",
                             {{100, 0}, {103, 1}}},
                    EditCase{"delete the last node",
                             "BitBtn6",
                             3,
                             {"A", "B", "C"},
                             "A\r\n\tB\r\n\tC\r\n",
                             {{100, 0}, {101, 1}, {102, 2}}}));

TEST_F(KlasTest, DeletionsAskFirstAndNoChangesNothing) {
    addAssignments(Filed);
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    select(0);
    // One refusal for each of the two buttons; a question without a queued answer would be taken
    // as a yes and the deletion would go through.
    shown.confirmAnswers = {false, false};
    window->BitBtn6->click();
    window->BitBtn8->click();
    EXPECT_EQ(shown.confirmations, QStringList({"Хотите удалить?", "Хотите удалить?"}));
    EXPECT_EQ(names().size(), 4);
    EXPECT_EQ(fileBytes(path), abcd);
    EXPECT_EQ(assignments(), Filed);
    EXPECT_FALSE(window->TreeModified);
}

TEST_F(KlasTest, DeletingTheSubNodesOfALeafAsksAndChangesNothing) {
    addAssignments(Filed);
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    // Position 1 is B, which has no children. The question comes all the same, but the yes finds
    // nothing to delete, so the flag must stay off as well.
    select(1);
    window->BitBtn8->click();
    EXPECT_EQ(shown.confirmations, QStringList{"Хотите удалить?"});
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(fileBytes(path), abcd);
    EXPECT_EQ(assignments(), Filed);
    EXPECT_FALSE(window->TreeModified);
}

TEST_F(KlasTest, DeletingTheSelectedNodeSelectsANeighbourAndListsItsBooks) {
    addBooks({book(103, "Книга D")});
    addAssignments(Filed);
    loadNew("tech.lbr", abcd);
    enterEditMode();
    select(0);
    window->BitBtn6->click();
    // D is the only heading left and has moved from position 3 to 0. Its book is listed only if
    // the row was renumbered and the list was read again for the new selection.
    EXPECT_EQ(window->TrV->selected(), window->TrV->nodeAt(0));
    EXPECT_EQ(listedBooks(), QList<int>{103});
}

TEST_F(KlasTest, ANewNodeIsNeitherSelectedNorEdited) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    select(0);
    window->BitBtn7->click();
    window->BitBtn9->click();
    // The second click puts a TEXT before A and so moves A from 0 to 1. The selection has to
    // follow the node and not its old position.
    EXPECT_EQ(window->TrV->selected()->text(0), "A");
    EXPECT_FALSE(window->TrV->editingNode());
}

TEST_F(KlasTest, RenameStartsEditingTheSelectedNode) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    select(2);
    window->BitBtn5->click();
    // The flag goes up as soon as the editor opens, before a letter has changed.
    EXPECT_TRUE(window->TreeModified);
    EXPECT_TRUE(window->TrV->editingNode());
    EXPECT_EQ(window->TrV->currentItem()->text(0), "C");
}

// A name pasted into the heading's editor keeps no line break, TAB or other
// control character and no blanks at its ends: written on closing, the file
// reads back as the same four headings, every book under its own.
TEST_F(KlasTest, APastedNameIsOneLineAndTheFileReadsBackAsTheTree) {
    // A run of breaks, control characters and blanks becomes one blank, and those at the ends go:
    // in the fourth case the two characters between x and y give a single blank. The last case
    // leaves an empty heading. It must still count as a node, or D would move from 3 to 2 and lose
    // its book.
    const struct {
        QString pasted;
        QString kept;
    } cases[] = {
        {"Первая\nВторая", "Первая Вторая"},
        {"\r\n\tРадио\t\tтехника \r\n", "Радио техника"},
        {"  Z  ", "Z"},
        {QString("x") + QChar(1) + QChar(0x7F) + "y" + QChar(0x2028) + "z", "x y z"},
        {"\r\n", ""},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    addBooks({book(102, "Под C"), book(103, "Под D")});
    for (const auto& test : cases) {
        addAssignments({{"tech.lbr", 102, 2}, {"tech.lbr", 103, 3}});
        const QString path = loadNew("tech.lbr", abcd);
        enterEditMode();
        select(2);
        window->BitBtn5->click();
        // The editor is the widget that the tree placed on the current item. It is reached
        // directly because the paste has to go through its own key handling; setting the text of
        // the node would bypass the cleaning under test.
        auto* editor =
            qobject_cast<QLineEdit*>(window->TrV->indexWidget(window->TrV->currentIndex()));
        ASSERT_NE(editor, nullptr);
        clipboard->setText(test.pasted);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the editor commits when it closes, queued
        EXPECT_EQ(window->TrV->nodeAt(2)->text(0), test.kept);
        reopen(1);
        // The line of C keeps its one TAB, which marks its level, even when the name is empty. The
        // file is in code page 1251, so the expected name is encoded the same way.
        EXPECT_EQ(fileBytes(path), "A\r\n\tB\r\n\t" + encode1251(test.kept) + "\r\nD\r\n");
        load(path);
        EXPECT_EQ(names(), (QStringList{"A", "B", test.kept, "D"}));
        // The positions must survive the round trip: the book filed at 2 is under the renamed
        // heading and the one at 3 under D.
        select(2);
        EXPECT_EQ(listedBooks(), QList<int>{102});
        select(3);
        EXPECT_EQ(listedBooks(), QList<int>{103});
        // The next round files the same two books again, so the rows of this one have to go first.
        execute("delete from CLASB");
        reopen(1);
    }
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
}

// A structural edit whose file cannot be written stores nothing: tree,
// file and rows stay as they were.
TEST_F(KlasTest, AStructuralEditThatCannotWriteTheFileChangesNothing) {
    addAssignments(Filed);
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    // The file has to go first, since no folder can be made under a name that a file still has.
    QFile::remove(path);
    QDir().mkpath(path + "/inside"); // nothing can be renamed over a folder
    select(0);
    window->BitBtn6->click();
    EXPECT_EQ(shown.errors, QStringList{"Cannot create file " + path});
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D"}));
    // The deletion of A would have dropped three rows and renumbered the fourth. All of them must
    // still be there, so a failed write may not leave a renumbering behind.
    EXPECT_EQ(assignments(), Filed);
}

TEST_F(KlasTest, AStructuralEditWhoseRenumberingFailsChangesNothing) {
    SKIP_ON_SERVER(); // the failure is made on the local file
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    // The table is dropped only after the file is loaded and the edit mode is on, so the click is
    // what meets the missing table.
    execute("drop table CLASB");
    select(0);
    window->BitBtn7->click();
    // Only the number of errors is checked, as the text comes from the database.
    EXPECT_EQ(shown.errors.size(), 1);
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D"}));
    // The converse of the test before: when the rows cannot be renumbered, the file must not keep
    // the new heading either.
    EXPECT_EQ(fileBytes(path), abcd);
}

// A restart after edits finds the books where they were filed.
TEST_F(KlasTest, AfterEditsANewRunFindsEveryBookUnderItsHeading) {
    addBooks({book(100, "A"), book(101, "B"), book(102, "C"), book(103, "D")});
    addAssignments(Filed);
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    // TEXT before A makes the order TEXT, A, B, C, D, so position 2 is now B. TEXT under B lands
    // at 3 and moves C to 4 and D to 5, which is why 5 is selected for the last click.
    select(0);
    window->BitBtn9->click(); // TEXT before A
    select(2);
    window->BitBtn7->click(); // TEXT under B
    select(5);
    window->BitBtn8->click(); // D has no sub-nodes: nothing
    // No close: the program is gone.
    auto next = std::make_unique<TKLAS>();
    EditAllowed = 0;
    dialogs().showModal(*next);
    // The answer for the file dialog must be queued before the button that opens it is clicked.
    shown.fileAnswers.push_back(path);
    next->btn1->click();
    const QStringList expected{"TEXT", "A", "B", "TEXT", "C", "D"};
    // Runs parallel to the headings; 0 stands for a heading without books, as both TEXT nodes are
    // new.
    const QList<int> books{0, 100, 101, 0, 102, 103};
    // Has to hold before the loop, which takes a node for every expected heading.
    ASSERT_EQ(next->TrV->nodeCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        next->TrV->setSelected(next->TrV->nodeAt(i));
        EXPECT_EQ(next->TrV->nodeAt(i)->text(0), expected[i]);
        const QList<int> listed = next->QK->isEmpty()
                                      ? QList<int>{0}
                                      : QList<int>{next->QK->fieldByName("NUMBERB").asInteger()};
        EXPECT_EQ(listed, QList<int>{books[i]}) << i;
    }
}

// Rows are kept under the bare file name without its folder. The row filed for tech.lbr at
// position 0 therefore shows under Z, the first heading of a different file of that name.
TEST_F(KlasTest, FilesOfOneNameInTwoFoldersShareTheirAssignments) {
    addBooks({book(100, "A")});
    addAssignments({{"tech.lbr", 100, 0}});
    QDir(library.folder()).mkdir("other");
    const QString elsewhere = library.folder() + "/other/tech.lbr";
    putFile(elsewhere, "Z\r\n");
    load(elsewhere);
    EXPECT_EQ(listedBooks(), QList<int>{100});
    enterEditMode();
    shown.fileAnswers.push_back(library.folder() + "/other/copy.lbr");
    window->BitBtn4->click();
    load(library.folder() + "/other/copy.lbr");
    // The copy has a name of its own and no rows under it: saving a classification under another
    // name does not take the books along.
    EXPECT_TRUE(listedBooks().isEmpty());
}

} // namespace
