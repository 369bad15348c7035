/*
 * Runs the dataset model, grid, field controls and navigator against a real three-row table,
 * checking both what a control shows and what reaches the database. Each fixture builds on one
 * that opens the database, fills it and joins the table to a data source; the controls get that
 * source and share the table's current row and edit state. A test acts on one side, through typed
 * keys, clicks or calls on the table, and then looks at the other. Typed text enters the field
 * first and the database on posting, so tests post before they read back with a separate query.
 * Tests that depend on focus first wait until the window is active.
 */
#include "ToolkitTest.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/DatasetModel.h"
#include "toolkit/Form.h"
#include "toolkit/RunTime.h"
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// A database of its own with one small table of three books, live through a
// table dataset.
class DataControlsTest : public ToolkitTest {
protected:
    // The rows are inserted before the table is opened, so that it starts with three records and
    // stands on the first. Base fixtures run first here and in the derived classes, because the
    // controls set up later need an open dataset behind the source.
    void SetUp() override {
        ToolkitTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        database.setDatabaseName("TOOLKITTEST");
        database.setStartFolder(folder.path());
        database.setTables({TableDef{"TBOOK",
                                     {{"NUMBERB", FieldType::Integer},
                                      {"NAMEB", FieldType::Text},
                                      {"DATAW", FieldType::Date}},
                                     {}}});
        database.open();
        Query insert;
        insert.setDatabaseName("TOOLKITTEST");
        insert.setSql("insert into TBOOK(NUMBERB, NAMEB, DATAW) values(:n, :name, :d)");
        const QStringList names{"Азбука", "Букварь", "Война и мир"};
        // One prepared insert serves all rows by changing its parameters. Numbers are one above
        // the index: i = 1 stores 2, "Букварь" and 11.01.2024. Record numbers in the tests count
        // from 0, so the row with NUMBERB 2 has recNo 1.
        for (int i = 0; i < names.size(); ++i) {
            insert.paramByName("n").setAsInteger(i + 1);
            insert.paramByName("name").setAsString(names[i]);
            insert.paramByName("d").setAsDate(QDate(2024, 1, 10 + i));
            insert.execSQL();
        }
        table.setDatabaseName("TOOLKITTEST");
        table.setTableName("TBOOK");
        table.open();
        source.setDataSet(&table);
    }
    // The table is closed while the database and the base fixture's set-up are still there.
    void TearDown() override {
        table.close();
        ToolkitTest::TearDown();
    }
    // Reads the first field of the first row through a query of its own. The answer therefore
    // comes from the database and not from the table's edit buffer, which is how the tests tell a
    // posted value from a pending one.
    QVariant stored(const QString& sql) {
        Query query;
        query.setDatabaseName("TOOLKITTEST");
        query.setSql(sql);
        query.open();
        return query.field(0).value();
    }

    // Members are destroyed in reverse order: the source goes before the table it points to, the
    // table before the database, and the folder with the database files last.
    QTemporaryDir folder;
    Database database;
    Table table;
    DataSource source;
};

TEST_F(DataControlsTest, ModelPassesQtsModelChecksWhileTheDatasetChanges) {
    DatasetModel model;
    // The tester listens before the source is set, so the first filling of the model is checked as
    // well. With Fatal, a signal that does not match the row counts ends the test program at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setDataSource(&source);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "Война и мир");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "10.01.2024");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NAMEB");
    // Explicit columns replace the three taken from the dataset. A column whose field does not
    // exist stays in the model and yields an empty QVariant instead of an error.
    model.setColumns({GridColumn{"NAMEB", "Название"}, GridColumn{"NOSUCH", "?"}});
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Название");
    EXPECT_EQ(model.data(model.index(1, 1)), QVariant());
    // A record being appended already counts as a row, before it is posted: 3 becomes 4, and
    // cancelling takes it back to 3.
    table.append();
    EXPECT_EQ(model.rowCount(), 4);
    table.cancel();
    EXPECT_EQ(model.rowCount(), 3);
    table.last();
    table.deleteRecord();
    EXPECT_EQ(model.rowCount(), 2);
    table.close();
    EXPECT_EQ(model.rowCount(), 0);
    // Two rows after reopening show that the deletion reached the database and was not just a
    // change in the open dataset.
    table.open();
    EXPECT_EQ(model.rowCount(), 2);
}

// A model reset makes Qt's views drop their current index and selection. Closing and reopening
// must therefore be told to them as rows removed and rows inserted.
TEST_F(DataControlsTest, ReopeningChangesRowsWithoutResettingTheModel) {
    DatasetModel model;
    model.setColumns({GridColumn{"NAMEB", "Название"}});
    model.setDataSource(&source);
    // The spies start after the source is set, so the model's first filling is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    table.close();
    EXPECT_EQ(model.rowCount(), 0);
    table.open();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "Война и мир");
    EXPECT_EQ(resets.count(), 0);
    // The three rows leave in one removal and return in one insertion, not one signal per row.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
}

// A number typed into a cell key by key: none of the prefixes of a value
// refused at the end is stored.
TEST_F(DataControlsTest, ModelStoresNothingOfARefusedTypedValue) {
    DatasetModel model;
    model.setDataSource(&source);
    model.setEditable(true);
    const QModelIndex cell = model.index(0, 0);
    // The largest 32-bit integer is 2147483647. The prefixes up to 300000000 are valid numbers on
    // their own and could be stored by mistake; the tenth digit makes the value too large.
    const QString typed = "3000000000";
    for (int length = 1; length <= typed.size(); ++length)
        model.setData(cell, typed.left(length), DatasetModel::TypingRole);
    // Without a role setData takes Qt::EditRole, the final write. This is the call that reports:
    // the single error below shows that the typing calls before it, the last of them with the full
    // text, were refused silently.
    EXPECT_FALSE(model.setData(cell, typed));
    EXPECT_EQ(script->errors.size(), 1);
    // Posting brings out anything a prefix might have left in the edit buffer. Row one still
    // holding 1 shows that nothing was left.
    table.post();
    EXPECT_EQ(stored("select group_concat(NUMBERB) from TBOOK").toString(), "1,2,3");
}

TEST_F(DataControlsTest, ModelEditsTheRowOfTheCell) {
    DatasetModel model;
    model.setDataSource(&source);
    // The cell lies in the second row while the table stands on the first, so a write has to move
    // the dataset before it edits.
    const QModelIndex cell = model.index(1, 1);
    EXPECT_FALSE(model.flags(cell) & Qt::ItemIsEditable);
    model.setEditable(true);
    ASSERT_TRUE(model.flags(cell) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(0, 1), "Азбука")); // unchanged text: no edit
    // Writing the same text counts as success but starts no edit. Otherwise walking through cells
    // with an open editor would leave records in the Edit state.
    EXPECT_EQ(table.state(), DatasetState::Browse);
    EXPECT_TRUE(model.setData(cell, "Букварь 2"));
    // setData moved the table from record 0 to record 1 and then began the edit. The record stays
    // unposted until post is called.
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_EQ(table.state(), DatasetState::Edit);
    table.post();
    EXPECT_EQ(stored("select NAMEB from TBOOK where NUMBERB=2").toString(), "Букварь 2");
    // A final write of an impossible date, day 32 of month 13, returns false and shows one error.
    EXPECT_FALSE(model.setData(model.index(0, 2), "32.13.2024"));
    EXPECT_EQ(script->errors.size(), 1);
    script->clearRecords();
    // The same kind of refusal under TypingRole is silent, since a half-typed date is normal while
    // the user is still typing.
    EXPECT_FALSE(model.setData(model.index(0, 2), "32.1", DatasetModel::TypingRole));
    EXPECT_TRUE(script->errors.isEmpty());
    // Reverting the model must leave the dataset browsing, with no edit pending.
    model.revert();
    EXPECT_EQ(table.state(), DatasetState::Browse);
}

class GridTest : public DataControlsTest {
protected:
    void SetUp() override {
        DataControlsTest::SetUp();
        grid = create<DBGrid>(&window, "BDBGrid1");
        // The first column has a fixed width of 45 and its own alignment. The second gives 0,
        // which leaves the width to the grid.
        grid->addColumn({"NUMBERB", "Номер", 45, Qt::AlignRight | Qt::AlignVCenter});
        grid->addColumn({"NAMEB", "Название", 0});
        grid->setDataSource(&source);
        grid->resize(400, 200);
        window.resize(400, 200);
        window.show();
    }
    Form window;
    DBGrid* grid = nullptr;
};

TEST_F(GridTest, ColumnsAndTheCurrentRowFollowTheDataset) {
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->columnWidth(0), 45);
    EXPECT_GT(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance("Название"));
    // The alignment given for the column applies to its cells; the title stays on the left.
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // The link works both ways: moving the table moves the grid's current row, and choosing a cell
    // in the grid moves the table. Both count from 0, so row 1 is the second book.
    table.last();
    EXPECT_EQ(grid->currentIndex().row(), 2);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_EQ(table.fieldByName("NAMEB").asString(), "Букварь");
}

TEST_F(GridTest, ColumnWidthsStayWhenTheDatasetIsReopened) {
    // 80 differs from the 45 given in the fixture, so the check would notice if reopening applied
    // the column's original width again.
    grid->setColumnWidth(0, 80); // as dragged by the user
    table.close();
    table.open();
    EXPECT_EQ(grid->columnWidth(0), 80);
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

// A width of 0 is worked out twice, first without a field and again when the dataset opens. With a
// digit 7 pixels wide this gives 7 * 10 + 8 = 78, then 7 * 11 + 8 = 85.
TEST_F(GridTest, AColumnWithoutWidthTakesItsFieldsWidthWhenTheDatasetOpens) {
    table.close();
    DBGrid later;
    later.addColumn({"NUMBERB", "№", 0});
    later.setDataSource(&source);
    const int digit = later.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(later.columnWidth(0), digit * 10 + 8); // no field known yet
    table.open();
    EXPECT_EQ(later.columnWidth(0), digit * 11 + 8); // an integer's eleven characters
}

TEST_F(GridTest, TitleClickNamesTheField) {
    QStringList clicked;
    QObject::connect(grid, &DBGrid::titleClick, [&](const QString& field) { clicked << field; });
    QHeaderView* header = grid->horizontalHeader();
    // The point is taken five pixels into the second section, in the viewport's coordinates. The
    // signal must carry the field name NAMEB and not the title shown, and the click must not move
    // the current record.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(clicked, QStringList{"NAMEB"});
    EXPECT_EQ(table.recNo(), 0);
}

// Two settings guard a cell, and both must agree: the grid may not be read-only, and editing must
// be switched on. Lifting the first alone changes nothing.
TEST_F(GridTest, ReadOnlyGridRefusesEditingAndTheEditingOptionsAllowIt) {
    EXPECT_TRUE(grid->isReadOnly());
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);
    grid->setReadOnly(false);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);
    grid->setEditing(true);
    EXPECT_TRUE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);
    // With this trigger the view opens an editor whenever the current cell changes, without a
    // double click or F2.
    EXPECT_TRUE(grid->editTriggers() & QAbstractItemView::CurrentChanged);
}

TEST_F(GridTest, EditingOnAClosedOrReadOnlyDatasetOpensNoEditor) {
    QStringList warnings;
    // A Qt message handler is a plain function pointer, so the lambda cannot capture anything and
    // reaches the local list through a static pointer.
    static QStringList* seen = nullptr;
    seen = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { *seen << text; });
    table.close();
    grid->setReadOnly(false);
    grid->setEditing(true);
    // Editing is switched off so that switching it on again below is a real change, this time with
    // a dataset that is open but cannot be modified.
    grid->setEditing(false);
    table.open();
    Query readOnly;
    readOnly.setDatabaseName("TOOLKITTEST");
    readOnly.setSql("select NAMEB from TBOOK");
    readOnly.open();
    source.setDataSet(&readOnly);
    grid->setEditing(true);
    // The earlier handler returns before the checks, and before the list the static pointer refers
    // to goes out of scope.
    qInstallMessageHandler(previous);
    // This is the text Qt's item view logs when it is asked to edit a cell that is not editable.
    // Its absence shows that the grid checks first.
    EXPECT_FALSE(warnings.contains("edit: editing failed"));
    // The query is a local and dies at the end of the test, while the source and the grid live on.
    // The source therefore goes back to the table.
    source.setDataSet(&table);
}

TEST_F(GridTest, TypingInACellWritesTheFieldAndMovingPostsIt) {
    grid->setReadOnly(false);
    grid->setEditing(true);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    // Changing the current cell opens the editor and gives it the focus, which is why the next
    // line finds it as the focus widget.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // With the old name selected, the first letter replaces it instead of adding to it.
    editor->selectAll();
    // QTest::keyClick takes a char, which cannot hold a Cyrillic letter. The letter is sent as the
    // event's text with an unknown key instead.
    for (const QChar ch : QString("Ёж"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    EXPECT_EQ(editor->text(), "Ёж");
    // The field already holds the typed text while the editor is still open; nothing has been
    // posted yet.
    EXPECT_EQ(table.state(), DatasetState::Edit);
    EXPECT_EQ(table.fieldByName("NAMEB").asString(), "Ёж");
    table.next(); // leaving the row posts it, and the grid follows
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_EQ(stored("select NAMEB from TBOOK where NUMBERB=1").toString(), "Ёж");
}

// The editor is shown while the grid has the focus, and a writable grid never
// takes the focus from the control the user types in, however the options are
// set again or the dataset moves.
TEST_F(GridTest, AlwaysShownEditorNeverTakesTheFocusFromAnotherControl) {
    auto* other = create<QLineEdit>(&window, "Other");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->show();
    other->setFocus();
    grid->setReadOnly(false);
    // Switching editing on, setting the option again and moving the dataset are each an occasion
    // to open an editor. None may do so while the other control has the focus.
    grid->setEditing(true);
    grid->setReadOnly(false);
    table.next();
    EXPECT_EQ(QApplication::focusWidget(), other);
    // An index widget on the current cell would be the open editor; null means there is none.
    EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr);
    grid->setFocus();
    EXPECT_NE(grid->indexWidget(grid->currentIndex()), nullptr); // the editor, shown
    EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(GridTest, InsertKeyInsertsInAWritableGrid) {
    grid->setReadOnly(false);
    grid->setEditing(true);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(table.state(), DatasetState::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    // The insert is cancelled first, so that the Browse state checked at the end can be put down
    // to the read-only grid ignoring the key.
    table.cancel();
    grid->setReadOnly(true);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(table.state(), DatasetState::Browse);
}

// A writable grid without width moves through the rows and takes nothing else.
TEST_F(GridTest, AGridWithoutWidthOnlyMovesThroughTheRows) {
    auto* other = create<QLineEdit>(&window, "Other");
    other->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setReadOnly(false);
    grid->setEditing(true);
    grid->resize(0, 200);
    // Without width the grid is left out of the Tab order, but it still accepts the focus when
    // setFocus is called.
    EXPECT_FALSE(grid->focusPolicy() & Qt::TabFocus);
    grid->setFocus();
    EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr);
    // The keys go to whichever widget has the focus, so an editor opened by mistake would receive
    // them and change the name.
    for (const int key : {Qt::Key_Right, Qt::Key_Z, Qt::Key_B, Qt::Key_Insert, Qt::Key_F2})
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // Ctrl+Delete must not even ask for confirmation. An empty list of questions shows that the
    // key was ignored and not answered with no.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(script->confirmations.isEmpty());
    EXPECT_EQ(table.recNo(), 0);
    // Four presses on three rows go 0, 1, 2 and then stay at 2. The state and row count below show
    // that Down on the last row appends no record.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(table.state(), DatasetState::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(table.recNo(), 1);
    // Tab leaves the grid instead of stepping through its cells.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(stored("select count(*) from TBOOK where NAMEB='Букварь'").toInt(), 1);

    // Given its width again, it edits as before.
    grid->resize(400, 200);
    EXPECT_TRUE(grid->focusPolicy() & Qt::TabFocus);
    grid->setFocus();
    EXPECT_NE(grid->indexWidget(grid->currentIndex()), nullptr);
}

TEST_F(GridTest, LosingItsWidthClosesTheOpenEditor) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setReadOnly(false);
    grid->setEditing(true);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 1));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Moves the cursor to the end without selecting, so that the typed mark is added to the name
    // and does not replace it.
    editor->end(false);
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, "!", Qt::NoModifier);
    grid->resize(0, 200);
    // Shrinking to no width closes the editor, hands the focus to the grid and keeps what was
    // typed in the field. No error may appear on the way.
    EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(table.fieldByName("NAMEB").asString(), "Букварь!");
    EXPECT_TRUE(script->errors.isEmpty());
}

// writeEditorText returns true when nothing stands in the way: there is no editor, or its text was
// accepted. It returns false after a refusal, which it has also reported.
TEST_F(GridTest, TheEditorsTextIsWrittenOnRequestOrRefused) {
    EXPECT_TRUE(grid->writeEditorText()); // no editor: nothing to write
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->setReadOnly(false);
    grid->setEditing(true);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // setText is not typing: QLineEdit sends no textEdited signal for it. The text waits in the
    // editor until it is written on request.
    editor->setText("1x"); // no number
    EXPECT_FALSE(grid->writeEditorText());
    EXPECT_EQ(script->errors.size(), 1);
    // A refused text leaves the field at its old value. The corrected 12 is then accepted, and the
    // error count stays at one.
    EXPECT_EQ(table.fieldByName("NUMBERB").asInteger(), 1);
    editor->setText("12");
    EXPECT_TRUE(grid->writeEditorText());
    EXPECT_EQ(table.fieldByName("NUMBERB").asInteger(), 12);
    EXPECT_EQ(script->errors.size(), 1);
}

class FieldControlsTest : public DataControlsTest {
protected:
    // The name edit and the memo are bound to the same field, which lets the tests see a change in
    // one arrive in the other.
    void SetUp() override {
        DataControlsTest::SetUp();
        name->setDataSource(&source);
        name->setDataField("NAMEB");
        date->setDataSource(&source);
        date->setDataField("DATAW");
        number->setDataSource(&source);
        number->setDataField("NUMBERB");
        memo->setDataSource(&source);
        memo->setDataField("NAMEB");
        name->move(0, 0);
        date->move(0, 30);
        memo->setGeometry(0, 60, 200, 60);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Sends the text one character at a time, as a user would, so the control also handles each
    // unfinished stage of it. The characters travel as event text because they may be Cyrillic.
    void type(QWidget* control, const QString& text) {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
    }
    // Must stay above the controls: their initializers use the window, and members are initialized
    // in the order of declaration.
    Form window;
    DBEdit* name = create<DBEdit>(&window, "DBEdit2");
    DBEdit* date = create<DBEdit>(&window, "DBEdit5");
    DBText* number = create<DBText>(&window, "DBText1");
    DBMemo* memo = create<DBMemo>(&window, "DBMemo1");
};

TEST_F(FieldControlsTest, ControlsShowTheCurrentRow) {
    EXPECT_EQ(name->text(), "Азбука");
    EXPECT_EQ(date->text(), "10.01.2024");
    EXPECT_EQ(number->text(), "1");
    EXPECT_EQ(memo->toPlainText(), "Азбука");
    table.last();
    EXPECT_EQ(name->text(), "Война и мир");
    // The control returns the dataset's own field object, not a copy. With no dataset behind the
    // source it returns null and shows an empty text.
    EXPECT_EQ(number->field(), &table.fieldByName("NUMBERB"));
    source.setDataSet(nullptr);
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(number->field(), nullptr);
}

// A label has to empty both when its dataset closes and when the source loses its dataset, and to
// fill again when the table reopens.
TEST_F(FieldControlsTest, ALabelEmptiesWithItsField) {
    ASSERT_EQ(number->text(), "1");
    table.close();
    EXPECT_EQ(number->text(), "");
    table.open();
    EXPECT_EQ(number->text(), "1");
    source.setDataSet(nullptr);
    EXPECT_EQ(number->text(), "");
}

TEST_F(FieldControlsTest, TypingEditsTheRecordAndOtherControlsFollow) {
    name->setFocus();
    // The cursor goes behind the existing name, so the typing extends it.
    name->end(false);
    type(name, " для всех");
    EXPECT_EQ(table.state(), DatasetState::Edit);
    EXPECT_EQ(table.fieldByName("NAMEB").asString(), "Азбука для всех");
    // The memo shows the new text before the record is posted: controls follow the field, not the
    // database.
    EXPECT_EQ(memo->toPlainText(), "Азбука для всех");
    EXPECT_EQ(name->text(), "Азбука для всех");
    table.post();
    EXPECT_EQ(stored("select NAMEB from TBOOK where NUMBERB=1").toString(), "Азбука для всех");
}

// A text refused when the control is left stays pending, and the field
// holds what it held before the typing began: nothing of the refused text.
TEST_F(FieldControlsTest, AHalfTypedDateStaysAndIsReportedWhenLeft) {
    const QDate before = table.fieldByName("DATAW").asDate();
    date->setFocus();
    date->selectAll();
    // "11.02" is not yet a date. It stays in the control as typed and raises no error, because the
    // control still has the focus.
    type(date, "11.02");
    EXPECT_EQ(date->text(), "11.02");
    EXPECT_TRUE(script->errors.isEmpty());
    type(date, ".2024");
    // As soon as the text is a whole date it is in the field, without leaving the control.
    EXPECT_EQ(table.fieldByName("DATAW").asDate(), QDate(2024, 2, 11));
    date->selectAll();
    type(date, "99");
    name->setFocus();
    EXPECT_EQ(script->errors.size(), 1);
    // Leaving with "99" takes the field back to 10.01.2024, the value before the typing, and not
    // to 11.02.2024, which it held for a moment.
    EXPECT_EQ(table.fieldByName("DATAW").asDate(), before);
    // Still no date: it stays pending, and writing it is refused again.
    EXPECT_EQ(date->text(), "99");
    EXPECT_THROW(date->writePendingText(), DatabaseError);
    // Cancelling the edit shows the stored date and forgets the text.
    table.cancel();
    EXPECT_EQ(date->text(), shortDate(QDate(2024, 1, 10)));
    EXPECT_NO_THROW(date->writePendingText());
}

TEST_F(FieldControlsTest, TabInAMemoMovesOnWithoutEditing) {
    memo->setFocus();
    // A plain text edit would insert a tab character here and so start an edit. The memo passes
    // the focus on instead.
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), "Азбука");
    EXPECT_EQ(table.state(), DatasetState::Browse);
}

// Integers are 32-bit: a longer number is refused, and none of the
// prefixes typed on the way is stored.
TEST_F(FieldControlsTest, AnOutOfRangeNumberStoresNothingOfItself) {
    // Binds the second edit to the integer field, so that it takes numbers in this test.
    date->setDataField("NUMBERB");
    // The first value is above 2147483647 but fits in 64 bits; the second is too long even for 64
    // bits. Both must be refused in the same way.
    for (const QString typed : {"3000000000", "99999999999999999999"}) {
        SCOPED_TRACE(typed.toStdString());
        script->clearRecords();
        date->setFocus();
        date->selectAll();
        type(date, typed);
        name->setFocus();
        EXPECT_EQ(script->errors.size(), 1);
        // Ends any edit the typing began, and the control shows the stored 1 again. The second
        // value thus starts from the same state as the first.
        table.post();
        EXPECT_EQ(stored("select group_concat(NUMBERB) from TBOOK").toString(), "1,2,3");
        EXPECT_EQ(date->text(), "1");
    }
}

TEST_F(FieldControlsTest, ReadOnlyControlsAndUnmodifiableDatasetsTakeNoTyping) {
    name->setReadOnly(true);
    name->setFocus();
    type(name, "x");
    EXPECT_EQ(name->text(), "Азбука");
    EXPECT_EQ(table.state(), DatasetState::Browse);

    Query readOnly;
    readOnly.setDatabaseName("TOOLKITTEST");
    readOnly.setSql("select NAMEB from TBOOK");
    readOnly.open();
    // The rest of the test depends on this plain select not being modifiable, so it stops here if
    // that changes.
    ASSERT_FALSE(readOnly.canModify());
    source.setDataSet(&readOnly);
    memo->setFocus();
    type(memo, "x");
    EXPECT_EQ(memo->toPlainText(), "Азбука");
    EXPECT_TRUE(script->errors.isEmpty());
    // The source must let go of the query before this local is destroyed.
    source.setDataSet(&table);
}

class NavigatorTest : public DataControlsTest {
protected:
    void SetUp() override {
        DataControlsTest::SetUp();
        navigator.setDataSource(&source);
        QObject::connect(&navigator, &DBNavigator::clicked,
                         [this](NavButton button) { clicks << button; });
    }
    // Gives one mark per button in the order of the enumeration, from First to Refresh: + for
    // enabled, - for disabled. One comparison then covers all ten.
    QString enabled() const {
        QString marks;
        for (int i = 0; i <= int(NavButton::Refresh); ++i)
            marks += navigator.button(NavButton(i))->isEnabled() ? '+' : '-';
        return marks;
    }
    DBNavigator navigator;
    QList<NavButton> clicks;
};

TEST_F(NavigatorTest, ButtonsCarryTheirNamesAndHints) {
    // The order must match the enumeration, because the index is cast to NavButton. Each button
    // also carries its name as object name, by which findChild finds it.
    const QStringList names{"First",  "Prior", "Next", "Last",   "Insert",
                            "Delete", "Edit",  "Post", "Cancel", "Refresh"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(navigator.findChild<QToolButton*>(names[i]), navigator.button(NavButton(i)));
    // Hints go to the buttons by position, so the second belongs to Prior. It serves as tool tip
    // and as accessible name.
    navigator.setHints({"Первая запись", "Предыдущая запись"});
    EXPECT_EQ(navigator.button(NavButton::Prior)->toolTip(), "Предыдущая запись");
    EXPECT_EQ(navigator.button(NavButton::Prior)->accessibleName(), "Предыдущая запись");
    // The list replaces the visible set, which hides Next. setButtonVisible then changes a single
    // button.
    navigator.setVisibleButtons({NavButton::First, NavButton::Post});
    EXPECT_TRUE(navigator.buttonVisible(NavButton::Post));
    EXPECT_FALSE(navigator.buttonVisible(NavButton::Next));
    navigator.setButtonVisible(NavButton::Next, true);
    EXPECT_TRUE(navigator.buttonVisible(NavButton::Next));
}

TEST_F(NavigatorTest, ButtonsFollowTheDatasetsState) {
    // On the first record First and Prior are off; Next, Last, Insert, Delete and Edit are on;
    // Post and Cancel wait for an edit; Refresh is on.
    EXPECT_EQ(enabled(), "--+++++--+");
    navigator.clickButton(NavButton::Last);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(enabled(), "++--+++--+");
    navigator.clickButton(NavButton::Edit);
    // While editing, Edit goes off and Post and Cancel come on. Insert, Delete and Refresh stay
    // available.
    EXPECT_EQ(enabled(), "++--++-+++");
    navigator.clickButton(NavButton::Cancel);
    table.close();
    EXPECT_EQ(enabled(), "----------");
    EXPECT_EQ(clicks, (QList<NavButton>{NavButton::Last, NavButton::Edit, NavButton::Cancel}));
}

TEST_F(NavigatorTest, DeleteAsksFirst) {
    // The answers are used in order: the first question is refused and leaves three records, the
    // second is accepted and leaves two.
    script->confirmAnswers = {false, true};
    navigator.clickButton(NavButton::Delete);
    EXPECT_EQ(table.recordCount(), 3);
    navigator.clickButton(NavButton::Delete);
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(script->confirmations, (QStringList{"Delete record?", "Delete record?"}));
    EXPECT_EQ(stored("select count(*) from TBOOK").toInt(), 2);
}

TEST_F(NavigatorTest, AnErrorOfTheActionIsShownAndNoClickFollows) {
    navigator.clickButton(NavButton::Insert);
    table.fieldByName("NUMBERB").setAsInteger(9);
    // The exception thrown by the handler stops the deletion. The navigator shows its message and
    // sends no clicked signal, so the list ends with Post.
    table.beforeDelete = [](Dataset&) { throw DatabaseError("refused"); };
    navigator.clickButton(NavButton::Post);
    navigator.clickButton(NavButton::Delete);
    EXPECT_EQ(script->errors, QStringList{"refused"});
    EXPECT_EQ(clicks, (QList<NavButton>{NavButton::Insert, NavButton::Post}));
}

TEST_F(NavigatorTest, ADisabledButtonCannotBeClicked) {
    // The table is only browsing, so Post is disabled and clickButton does nothing.
    navigator.clickButton(NavButton::Post);
    // Next would be enabled on the first record; disabling the whole navigator blocks it too.
    navigator.setEnabled(false);
    navigator.clickButton(NavButton::Next);
    EXPECT_EQ(table.recNo(), 0);
    EXPECT_TRUE(clicks.isEmpty());
}

} // namespace
