/*
 * Drives the classification window through its buttons, popup items and tree, then compares the
 * widgets, the recorded dialogs and the bytes of the .lbr files on disk. A typical test loads a
 * file from given text, enters edit mode if it needs the edits, selects a heading by position and
 * clicks. Answers to dialogs are queued in shown before the click that asks for them, and
 * questions and errors are read back from the same object. TreeModified and the loaded file decide
 * what closing, or loading another file, writes, so several tests set the flag with one button and
 * look for the write after a later one. Positions run through the tree from top to bottom, nested
 * headings included.
 */
#include "KlasFixture.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

namespace {

// Expected state of one push button, found by its object name. The strings are UTF-8 literals,
// hence the fromUtf8 at each comparison, and an empty hint demands that the button has no tooltip.
struct ButtonCase {
    const char* name;
    const char* caption;
    const char* hint;
    bool enabled;
};

TEST_F(KlasTest, WindowAsDesigned) {
    // BitBtn1 closes the window, so what follows is checked on a closed window with no file
    // loaded.
    window->BitBtn1->click();
    EXPECT_EQ(window->objectName(), "KLAS");
    EXPECT_EQ(window->windowTitle(), "KLAS");
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    const ButtonCase buttons[] = {
        {"btn1", "Выбор классификации", "", true},
        {"BitBtn3", "Раскрыть все", "", true},
        {"BitBtn5", "Изменить", "", false},
        {"BitBtn6", "Удалить", "", false},
        {"BitBtn8", "Удалить вложения", "", false},
        {"BitBtn7", "Вставить", "", false},
        {"BitBtn9", "Добавить", "", false},
        {"BitBtn4", "Сохранить", "Сохранить классификацию", false},
        {"BitBtn1", "Закрыть", "Закрыть форму", true},
        {"BitBtn13", "Поиск", "Поиск книги при редактировании", false},
        {"BitBtn2", "Присвоить книгу", "", true},
        {"BitBtn11", "Присвоить массив", "", true},
        {"BitBtn10", "Отменить присвоение", "", true},
        {"BitBtn12", "Отменить массив", "", true},
    };
    for (const ButtonCase& b : buttons) {
        auto* button = window->findChild<QPushButton*>(b.name);
        // An ASSERT, because the next lines use the pointer: a missing button has to end the test
        // here and not crash it. The name is printed since the line is shared by fourteen cases.
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption)) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint)) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
    }
    auto* edit = window->findChild<SpeedButton*>("SpeedButton1");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Редакция");
    EXPECT_EQ(edit->toolTip(), "Режим редактирования");
    EXPECT_EQ(edit->groupIndex(), 1);
    // With the whole group allowed up, a second click can release the button again, which is how
    // edit mode is left.
    EXPECT_TRUE(edit->allowAllUp());
    EXPECT_FALSE(edit->isChecked());

    for (const char* name : {"Pk1", "Pk2", "gb1"})
        EXPECT_NE(window->findChild<Panel*>(name), nullptr) << name;
    for (const char* name : {"Splitter1", "Splitter2"})
        EXPECT_NE(window->findChild<QSplitter*>(name), nullptr) << name;
    auto* book = window->findChild<QGroupBox*>("KGroupBox2");
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->title(), " Книга ");
    // isHidden() asks for the panel's own flag. isVisible() would be false here for every child,
    // because the window itself is closed.
    EXPECT_TRUE(window->gb1->isHidden());
    EXPECT_EQ(window->StatusBar1->panelCount(), 1);

    auto* tree = window->findChild<TreeView*>("TrV");
    ASSERT_NE(tree, nullptr);
    // Two separate gates: the tree is enabled by loading a file, and it stops being read-only only
    // in edit mode.
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_TRUE(tree->isReadOnly());
    EXPECT_EQ(tree->indentation(), 19);

    auto* grid = window->findChild<DBGrid*>("DBGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isReadOnly());
    // Guards the loop below, which reads columns 0 to 2 by index.
    ASSERT_EQ(grid->columnCountDefined(), 3);
    const QStringList fields{"Numberb", "Codd", "Nameb"};
    const QStringList titles{"Номер", "Код", "Название книги"};
    const QList<int> widths{45, 50, 205};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid->column(i).field, fields[i]);
        EXPECT_EQ(grid->column(i).title, titles[i]);
        EXPECT_EQ(grid->column(i).width, widths[i]);
    }
    EXPECT_EQ(grid->dataSource(), window->DataSource1);
    EXPECT_EQ(window->QK->databaseName(), "DAT");

    auto* number = window->findChild<SpinEdit*>("SpinEdit3");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), "1");
    EXPECT_EQ(number->editor()->maxLength(), 7);
    // Eight digits go in and the value must come out as the seven-digit 9999999. The length limit
    // of 7 therefore holds for text set by code as well as for typing.
    number->setText("99999999");
    EXPECT_EQ(number->value(), 9999999);
    const QStringList boxes{"DBEdit7", "DBEdit1", "DBEdit2", "DBEdit3",
                            "DBEdit4", "DBEdit5", "DBEdit6"};
    // Matched to the boxes by position, so the two lists have to change together; DBEdit7 comes
    // first and takes codd. The comparison is case sensitive, and codd here is not the Codd of the
    // grid column.
    const QStringList boxFields{"codd", "Nameb", "Pablicy", "Avtor", "Yearb", "DATAW", "Numberg"};
    for (int i = 0; i < boxes.size(); ++i) {
        auto* box = window->findChild<DBEdit*>(boxes[i]);
        ASSERT_NE(box, nullptr) << qPrintable(boxes[i]);
        EXPECT_EQ(box->dataField(), boxFields[i]);
        EXPECT_TRUE(box->isReadOnly());
    }

    const QList<QPair<const char*, QKeySequence>> items{{"N2", QKeySequence(Qt::Key_F4)},
                                                        {"N1", QKeySequence(Qt::Key_F5)},
                                                        {"N3", QKeySequence(Qt::Key_F9)}};
    // In the order of items above, where N2 stands before N1: F4 goes with the first caption, F5
    // with the second and F9 with the third.
    const QStringList captions{"Редакция", "Выбор", "Закрыть"};
    for (int i = 0; i < items.size(); ++i) {
        QAction* item = popupItem(items[i].first);
        ASSERT_NE(item, nullptr) << items[i].first;
        EXPECT_EQ(item->text(), captions[i]);
        EXPECT_EQ(item->shortcut(), items[i].second);
    }
}

// The book is filed under tech.lbr before the file is loaded. The test makes no selection of its
// own, so book 7 can reach the grid and DBEdit1 only because loading selects the first root and
// lists its books.
TEST_F(KlasTest, ChoosingAFileLoadsItCollapsedWithTheFirstRootSelected) {
    addBooks({book(7, "Радиосхемы")});
    addAssignments({{"tech.lbr", 7, 0}});
    const QString path = loadNew("tech.lbr", abcd);
    ASSERT_EQ(shown.fileDialogs.size(), 1);
    EXPECT_EQ(shown.fileDialogs[0].filter, "Классификация|*.lbr");
    EXPECT_EQ(shown.fileDialogs[0].initialDir, library.folder() + "/clas");
    EXPECT_EQ(window->ClassificationName, "tech.lbr");
    EXPECT_EQ(window->loadedFile(), path);
    EXPECT_TRUE(window->TrV->isEnabled());
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D"}));
    // A is closed and yet names() has just given four headings, so positions count collapsed
    // children too.
    EXPECT_FALSE(window->TrV->nodeAt(0)->isExpanded());
    EXPECT_EQ(window->TrV->selected(), window->TrV->nodeAt(0));
    EXPECT_EQ(listedBooks(), QList<int>{7});
    EXPECT_EQ(window->DBEdit1->text(), "Радиосхемы");
    EXPECT_FALSE(window->TreeModified);
    EXPECT_TRUE(shown.errors.isEmpty());
}

TEST_F(KlasTest, CancelledChoiceChangesNothing) {
    loadNew("tech.lbr", abcd);
    // An empty answer plays the part of a cancelled dialog. A file is loaded beforehand so that
    // there is something the cancel could have lost.
    shown.fileAnswers.push_back("");
    window->btn1->click();
    EXPECT_EQ(window->ClassificationName, "tech.lbr");
    EXPECT_EQ(names().size(), 4);
}

// Triggers the popup item and not the key itself; that F5 belongs to N1 is checked in
// WindowAsDesigned. The answer has to be queued first, because the dialog is asked for during the
// trigger.
TEST_F(KlasTest, F5StartsTheChoiceOfAClassification) {
    putFile(clas("tech.lbr"), abcd);
    shown.fileAnswers.push_back(clas("tech.lbr"));
    popupItem("N1")->trigger();
    EXPECT_EQ(shown.fileDialogs.size(), 1);
    EXPECT_EQ(window->ClassificationName, "tech.lbr");
}

TEST_F(KlasTest, EditAndExpandDoNothingBeforeAClassificationIsLoaded) {
    window->SpeedButton1->click();
    // The button is checkable, so a click alone would leave it down. With no file loaded the
    // window has to release it again, or it would show a mode that is not on.
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_FALSE(window->BitBtn6->isEnabled());
    EXPECT_TRUE(window->gb1->isHidden());
    popupItem("N2")->trigger();
    EXPECT_FALSE(window->BitBtn6->isEnabled());
    window->BitBtn3->click();
    // A caption swapped here would be out of step with the tree that is loaded next, which starts
    // collapsed.
    EXPECT_EQ(window->BitBtn3->text(), "Раскрыть все");
}

TEST_F(KlasTest, EditModeEnablesTheEditsAndTheAssignmentPanel) {
    loadNew("tech.lbr", abcd);
    popupItem("N2")->trigger();
    EXPECT_TRUE(window->SpeedButton1->isChecked());
    for (QPushButton* b : {window->BitBtn13, window->BitBtn6, window->BitBtn7, window->BitBtn8,
                           window->BitBtn9, window->BitBtn4, window->BitBtn5})
        EXPECT_TRUE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_FALSE(window->gb1->isHidden());
    EXPECT_FALSE(window->TrV->isReadOnly());
    // Edit mode moves the book fields from DataSource1 to DataSource2, and leaving it has to move
    // them back, as the last check of this test shows.
    EXPECT_EQ(window->DBEdit1->dataSource(), window->DataSource2);

    // Gives the leaving of edit mode something to reset. The field reads 1 from the start, so
    // without this line the check for 1 below would pass even if nothing were reset.
    window->SpinEdit3->setText("55");
    popupItem("N2")->trigger();
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_EQ(window->SpinEdit3->text(), "1");
    EXPECT_FALSE(window->BitBtn6->isEnabled());
    EXPECT_TRUE(window->gb1->isHidden());
    EXPECT_TRUE(window->TrV->isReadOnly());
    EXPECT_EQ(window->DBEdit1->dataSource(), window->DataSource1);
}

// The argument of reopen chooses the kind of opening: after 0 the edit button is disabled, after 1
// it is enabled, as EachOpeningStartsWithNothingLoaded shows.
TEST_F(KlasTest, OpenedForSearchingItBrowsesButNoEditCanBeReached) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    ASSERT_TRUE(window->BitBtn6->isEnabled());
    reopen(0); // the last opening ended in edit mode
    EXPECT_FALSE(window->SpeedButton1->isEnabled());
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(window->ClassificationName.isEmpty());
    load(clas("tech.lbr"));
    EXPECT_EQ(names().size(), 4);
    // The popup item is a second way into edit mode, so disabling the button is not enough; the
    // action has to respect the kind of opening as well.
    popupItem("N2")->trigger();
    window->SpeedButton1->click();
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    for (QPushButton* b : {window->BitBtn13, window->BitBtn6, window->BitBtn7, window->BitBtn8,
                           window->BitBtn9, window->BitBtn4, window->BitBtn5})
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
    EXPECT_TRUE(window->gb1->isHidden());
    EXPECT_TRUE(window->TrV->isReadOnly());
    // Expanding is browsing and not editing, so it still has to work on the read-only tree.
    window->BitBtn3->click();
    EXPECT_TRUE(window->TrV->nodeAt(0)->isExpanded());
}

TEST_F(KlasTest, ExpandAllAndCollapseAllSwapTheCaption) {
    // The positions are A 0, B 1, C 2, D 3 and E 4. The loops look at 0, 1 and 3, the headings
    // that have children, since a leaf has nothing to expand.
    loadNew("tech.lbr", "A\r\n\tB\r\n\t\tC\r\nD\r\n\tE\r\n");
    window->BitBtn3->click();
    EXPECT_EQ(window->BitBtn3->text(), "Скрыть все");
    for (int i : {0, 1, 3})
        EXPECT_TRUE(window->TrV->nodeAt(i)->isExpanded()) << i;
    window->BitBtn3->click();
    EXPECT_EQ(window->BitBtn3->text(), "Раскрыть все");
    for (int i : {0, 1, 3})
        EXPECT_FALSE(window->TrV->nodeAt(i)->isExpanded()) << i;
}

TEST_F(KlasTest, EachOpeningStartsWithNothingLoaded) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    // BitBtn5 raises TreeModified as soon as renaming starts, before a letter is changed. That
    // gives the reopening a pending edit to forget.
    window->BitBtn5->click();
    ASSERT_TRUE(window->TreeModified);
    reopen(1);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(window->ClassificationName.isEmpty());
    EXPECT_FALSE(window->TreeModified);
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_TRUE(window->SpeedButton1->isEnabled());
    EXPECT_FALSE(window->TrV->isEnabled());
    // The query has to be closed too; left open, it would still hold rows for a heading that is
    // gone.
    EXPECT_FALSE(window->QK->active());
}

// A file refused part-way leaves nothing loaded: nothing can be filed under
// its name, and closing writes nothing over it.
TEST_F(KlasTest, ARefusedFileLeavesNothingLoaded) {
    loadNew("good.lbr", abcd);
    enterEditMode();
    window->BitBtn5->click(); // an edit pending for good.lbr
    // C has three tabs below B with one, a jump of two levels, and the message gives the count of
    // tabs as the level. A and B come before the bad line, so the empty tree below shows that
    // headings already read are dropped as well.
    const QByteArray bad = "A\r\n\tB\r\n\t\t\tC\r\nD\r\n";
    loadNew("bad.lbr", bad);
    EXPECT_EQ(shown.errors, QStringList{"Invalid level (3) for item \"C\""});
    EXPECT_TRUE(names().isEmpty());
    EXPECT_FALSE(window->TrV->isEnabled());
    EXPECT_TRUE(window->ClassificationName.isEmpty());
    EXPECT_TRUE(window->loadedFile().isEmpty());
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    EXPECT_FALSE(window->BitBtn6->isEnabled());
    EXPECT_TRUE(window->gb1->isHidden());
    window->SpeedButton1->click();
    EXPECT_FALSE(window->SpeedButton1->isChecked());
    // BitBtn2, BitBtn11 and BitBtn12 are enabled even in a window with nothing loaded, as
    // WindowAsDesigned shows. A click does reach them, and without a classification name they must
    // file nothing.
    for (QPushButton* b : {window->BitBtn2, window->BitBtn11, window->BitBtn12, window->BitBtn9})
        b->click();
    EXPECT_TRUE(assignments().isEmpty());
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(fileBytes(clas("bad.lbr")), bad);
    EXPECT_EQ(fileBytes(clas("good.lbr")), abcd); // written back before the other was read
}

TEST_F(KlasTest, AFileThatCannotBeOpenedLeavesNothingLoaded) {
    // A good file goes in first, so the empty tree and name below are the result of the failed
    // opening and not of a fresh window.
    loadNew("tech.lbr", abcd);
    const QString missing = clas("missing.lbr");
    load(missing);
    EXPECT_EQ(shown.errors, QStringList{"Cannot open file " + missing});
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(window->ClassificationName.isEmpty());
    EXPECT_FALSE(window->TrV->isEnabled());
}

// An empty file is not a refused one: the tree has no headings in either case, but here it is
// enabled and the window has a file to write to, so editing can begin.
TEST_F(KlasTest, AnEmptyFileLoadsAnEmptyClassificationThatCanBeBuilt) {
    const QString path = loadNew("new.lbr", "");
    EXPECT_TRUE(names().isEmpty());
    EXPECT_TRUE(window->TrV->isEnabled());
    enterEditMode();
    window->BitBtn9->click();
    EXPECT_EQ(names(), QStringList{"TEXT"});
    // Adding a heading writes the file at once, without waiting for a save or for closing.
    EXPECT_EQ(fileBytes(path), "TEXT\r\n");
    select(0);
    // BitBtn9 made a root, while BitBtn7 puts its heading below the selected one, hence the tab
    // before the second TEXT.
    window->BitBtn7->click();
    EXPECT_EQ(fileBytes(path), "TEXT\r\n\tTEXT\r\n");
}

TEST_F(KlasTest, SaveWritesACopyWhereTheUserChoosesAndKeepsTheLoadedName) {
    // The source is indented by a space and ends its lines with a bare LF, while the window writes
    // tabs and CR LF. The two forms tell the files apart: the copy is rewritten, and the unchanged
    // bytes of tech.lbr show that saving did not touch it.
    loadNew("tech.lbr", "A\n B\n");
    enterEditMode();
    QDir(library.folder()).mkdir("other");
    const QString copy = library.folder() + "/other/copy.lbr";
    shown.fileAnswers.push_back(copy);
    window->BitBtn4->click();
    // Loading asked for the dialog at index 0, so the one for saving is at index 1.
    ASSERT_EQ(shown.fileDialogs.size(), 2);
    EXPECT_EQ(shown.fileDialogs[1].filter, "Класификация|*.lbr");
    EXPECT_EQ(shown.fileDialogs[1].initialDir, library.folder() + "/clas");
    EXPECT_EQ(fileBytes(copy), "A\r\n\tB\r\n");
    EXPECT_EQ(fileBytes(clas("tech.lbr")), "A\n B\n");
    EXPECT_EQ(window->ClassificationName, "tech.lbr");
    EXPECT_FALSE(window->TreeModified);
}

// After "Сохранить" into another folder the current folder is that folder;
// the modified tree still goes back to the file that was loaded.
TEST_F(KlasTest, ClosingWritesAModifiedTreeToTheLoadedFile) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    QDir(library.folder()).mkdir("other");
    shown.fileAnswers.push_back(library.folder() + "/other/copy.lbr");
    window->BitBtn4->click();
    // A precondition: unless the current folder has really moved, the test could not tell a write
    // to the loaded path from a write to the bare file name.
    ASSERT_EQ(QDir::currentPath(), library.folder() + "/other");
    select(3);
    window->BitBtn5->click();
    window->TrV->nodeAt(3)->setText(0, "Радио");
    window->BitBtn1->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->TrV->isEnabled());
    // The five bytes D0 E0 E4 E8 EE are the new name in Windows-1251, one byte for each letter;
    // the tree holds Unicode, so writing has to convert it.
    EXPECT_EQ(fileBytes(clas("tech.lbr")), "A\r\n\tB\r\n\tC\r\n\xD0\xE0\xE4\xE8\xEE\r\n");
    EXPECT_FALSE(QFile::exists(library.folder() + "/other/tech.lbr"));
}

// The counterpart of the test above: the same kind of change without BitBtn5 leaves TreeModified
// down, and closing then has nothing to write. The flag follows the button and not the text of the
// heading.
TEST_F(KlasTest, ANameChangedInPlaceAloneIsNotWrittenOnClosing) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    window->TrV->nodeAt(1)->setText(0, "renamed");
    window->BitBtn1->click();
    EXPECT_EQ(fileBytes(clas("tech.lbr")), abcd);
}

TEST_F(KlasTest, ChoosingAnotherClassificationWritesBackTheModifiedTreeFirst) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    select(0);
    window->BitBtn5->click();
    window->TrV->nodeAt(0)->setText(0, "Z");
    // The modified tree must be written during this load, before its headings are replaced. The
    // children B and C keep their places under the renamed root.
    loadNew("other.lbr", "X\r\n");
    EXPECT_EQ(fileBytes(clas("tech.lbr")), "Z\r\n\tB\r\n\tC\r\nD\r\n");
    EXPECT_EQ(window->ClassificationName, "other.lbr");
    EXPECT_TRUE(window->SpeedButton1->isChecked()); // the mode stays as it was
    EXPECT_FALSE(window->TreeModified);
}

TEST_F(KlasTest, ASaveThatCannotBeWrittenChangesNothingElse) {
    loadNew("tech.lbr", abcd);
    enterEditMode();
    // The folder in this path does not exist, so creating the file fails whatever rights the test
    // runs with; a read-only folder would not stop the root user.
    const QString unwritable = library.folder() + "/no such folder/copy.lbr";
    shown.fileAnswers.push_back(unwritable);
    window->BitBtn4->click();
    EXPECT_EQ(shown.errors, QStringList{"Cannot create file " + unwritable});
    EXPECT_EQ(window->ClassificationName, "tech.lbr");
    EXPECT_EQ(names().size(), 4);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(KlasTest, F9Closes) {
    popupItem("N3")->trigger();
    EXPECT_FALSE(window->isVisible());
}

// Headings deeper than the tree is wide: the column takes the width of its
// longest row and scrolls sideways, the keyboard reaches every heading and
// the current one is always in sight; the whole name shows as the hint.
TEST_F(KlasTest, DeepHeadingsAreReachedByKeyboardAndScrolledIntoSight) {
    WorkArea = {0, 0, 527, 776}; // the main window's work area at its least size
    // WorkArea has to be set before the window is opened again, since the opening takes its size
    // from it.
    reopen(1);
    QByteArray file;
    // Thirty headings, each inside the one before, at positions 0 to 29, and then a second root at
    // position 30.
    const int depth = 30;
    for (int level = 0; level < depth; ++level)
        file += QByteArray(level, '\t') + "Heading at depth " + QByteArray::number(level) + "\r\n";
    file += "Last root\r\n";
    loadNew("deep.lbr", file);
    enterEditMode();
    window->BitBtn3->click(); // expand all
    TreeView* tree = window->TrV;
    // Lets the layout catch up with the expansion before the viewport and the row rectangles are
    // measured.
    QApplication::processEvents();
    const QRect inSight = tree->viewport()->rect();
    // A precondition: at an indentation of 19 pixels the thirty levels take 570, and were the view
    // wider than that, little or no sideways scrolling would be needed.
    ASSERT_LT(inSight.width(), depth * tree->indentation());
    // Loading has selected position 0, so the first Down leads to 1 and the thirtieth to the last
    // root.
    for (int position = 1; position <= depth; ++position) {
        QTest::keyClick(tree, Qt::Key_Down);
        ASSERT_EQ(tree->selected(), tree->nodeAt(position)) << position;
        // The rectangle is in viewport coordinates, so it already includes the scrolling: a
        // heading scrolled out on the left has a negative x and fails the next check.
        const QRect row = tree->visualItemRect(tree->selected());
        EXPECT_TRUE(inSight.contains(row.topLeft())) << position;
        // Measures the text itself, because the rectangle of a row can run on past the end of its
        // name. QRect::right() is left plus width minus 1, hence the added 1.
        EXPECT_LE(row.left() + tree->fontMetrics().horizontalAdvance(tree->selected()->text(0)),
                  inSight.right() + 1)
            << position;
    }
    EXPECT_EQ(tree->selected()->text(0), "Last root");
    // The last root has no indentation, so the view must have come back to the left edge. The
    // maximum above 0 shows that there was room to scroll at all.
    EXPECT_EQ(tree->horizontalScrollBar()->value(), 0);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());

    // The assignment buttons and the edits act on the deep heading.
    select(depth - 1);
    addBooks({book(7, "Deep")});
    window->SpinEdit3->setValue(7);
    window->BitBtn2->click();
    EXPECT_EQ(listedBooks(), QList<int>{7});

    // Renaming neither moves nor removes the row, so this index stays valid for the second look at
    // the hint.
    const QModelIndex deepest = tree->currentIndex();
    EXPECT_EQ(tree->model()->data(deepest, Qt::ToolTipRole).toString(),
              "Heading at depth " + QString::number(depth - 1));
    window->BitBtn5->click();
    // While a name is edited in place, the line edit is the widget of its index; null here means
    // that BitBtn5 did not start the editing.
    auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(deepest));
    ASSERT_NE(editor, nullptr);
    editor->setText("A much longer name of the deepest heading of all");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate commits on Return through a queued call, so events have to run before the
    // new name can be read from the model.
    QApplication::processEvents();
    EXPECT_EQ(tree->model()->data(deepest, Qt::ToolTipRole).toString(),
              "A much longer name of the deepest heading of all");
}

// However large the window, each caption of the book panel stays just above
// its field, and the panel's rows and buttons stay together at its top.
TEST_F(KlasTest, BookPanelKeepsEachCaptionNextToItsField) {
    for (const TWorkArea area : {TWorkArea{0, 0, 527, 776}, TWorkArea{0, 0, 1150, 1900}}) {
        WorkArea = area;
        reopen(1);
        QApplication::processEvents();
        QWidget* panel = window->KGroupBox2;
        int lowest = 0;
        for (QLabel* caption : panel->findChildren<QLabel*>()) {
            // A label without a buddy is no caption of a field and is passed over.
            QWidget* field = caption->buddy();
            if (!field)
                continue;
            SCOPED_TRACE(caption->text().toStdString() + " at " + std::to_string(area.Height));
            // A caption at y 10 with height 15 ends at 25, so a field at 27 gives a gap of 2. The
            // limits allow an overlap of one pixel and a distance of four.
            const int gap = field->y() - (caption->y() + caption->height());
            EXPECT_GE(gap, -1);
            EXPECT_LE(gap, 4);
            EXPECT_EQ(caption->x(), field->x());
            // A caption stretched by the layout could have a small gap while its text stands far
            // from the field, so its height is held to the size hint as well.
            EXPECT_LE(caption->height(), caption->sizeHint().height() + 2);
            lowest = std::max(lowest, field->geometry().bottom());
        }
        // Still 0 if no label had a buddy; without this check the loop could pass having compared
        // nothing.
        EXPECT_GT(lowest, 0);
        EXPECT_LT(lowest, 200) << area.Height;
        // The assignment buttons stay together too.
        loadNew("tech.lbr", abcd);
        // The panel with these buttons is hidden outside edit mode, and positions inside it mean
        // something only once it is shown and laid out.
        enterEditMode();
        QApplication::processEvents();
        ASSERT_TRUE(window->gb1->isVisible());
        // Four button heights, three gaps of 2 pixels and 1 to spare: with buttons 25 high, at
        // most 107 from the top of the first to the bottom of the last.
        EXPECT_LE(window->BitBtn12->geometry().bottom() - window->BitBtn2->y(),
                  4 * window->BitBtn2->height() + 3 * 2 + 1)
            << area.Height;
    }
}

// A rename that cannot be written back on closing asks: No stays with the
// tree, Yes closes without it.
TEST_F(KlasTest, ARenameThatCannotBeWrittenOnClosingAsksWhetherToCloseWithoutIt) {
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    select(1);
    window->BitBtn5->click();
    window->TrV->nodeAt(1)->setText(0, "Радио");
    // The file has become a folder: nothing can be renamed over it.
    QFile::remove(path);
    // The folder inside keeps the new one from being empty, so it cannot simply be removed to make
    // room for the file.
    QDir().mkpath(path + "/inside");
    const QString question = "Cannot create file " + path +
                             "\n\nИзменения классификации не сохранены. Закрыть без сохранения?";
    // The null entry stands for the button BitBtn1 and the other is the popup item: both ways of
    // closing have to ask, and No has to keep the window and the renamed heading.
    for (QAction* close : {static_cast<QAction*>(nullptr), popupItem("N3")}) {
        shown.confirmAnswers.push_back(false);
        close ? close->trigger() : window->BitBtn1->click();
        EXPECT_EQ(shown.confirmations, QStringList{question});
        EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->TrV->isEnabled());
        EXPECT_EQ(window->TrV->nodeAt(1)->text(0), "Радио");
        EXPECT_FALSE(window->QK->active());
        // The records add up otherwise, and the next pass would find two questions where one is
        // expected.
        shown.clearRecords();
    }
    shown.confirmAnswers.push_back(true);
    window->BitBtn1->click();
    EXPECT_EQ(shown.confirmations, QStringList{question});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->TrV->isEnabled());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(shown.errors.isEmpty());
}

// A structural edit the folder refuses leaves nothing to write back: the
// window closes at once, with no further error.
TEST_F(KlasTest, AStructuralEditThatWasRefusedLeavesNothingToWriteOnClosing) {
    const QString path = loadNew("tech.lbr", abcd);
    enterEditMode();
    QFile::remove(path);
    QDir().mkpath(path + "/inside");
    // These four edits write the file during the click, so the error appears then and not on
    // closing. The heading is selected anew each time, as an edit may have moved the selection.
    for (const char* button : {"BitBtn9", "BitBtn7", "BitBtn6", "BitBtn8"}) {
        select(0);
        window->findChild<QPushButton*>(button)->click();
        EXPECT_EQ(shown.errors, QStringList{"Cannot create file " + path}) << button;
        // A raised flag would make the closing below try the write again and ask about unsaved
        // changes.
        EXPECT_FALSE(window->TreeModified) << button;
        shown.clearRecords();
    }
    popupItem("N3")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(shown.errors.isEmpty()) << qPrintable(shown.errors.join("; "));
    EXPECT_EQ(shown.confirmations.size(), 0);
}

} // namespace
