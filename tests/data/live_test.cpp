/*
 * Checks how live query results and tables are edited, how their signals follow, and how a detail
 * query keeps up with its master. Most tests open the three books in order of number, change them
 * through the dataset and compare two views: what the dataset shows and what a separate query
 * finds stored. Row numbers count from 0, and a dataset has to be open before it can be moved or
 * edited.
 */
#include "EngineFixture.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"

namespace {

// Counts the dataChange signals of a dataset, split by whole-row and field changes.
struct ChangeCounter {
    // A null field in the signal means the whole row is shown anew. Counting starts here, so a
    // test makes the counter just before the step it measures. The slot keeps the address of this
    // object, which must therefore not be copied or moved.
    explicit ChangeCounter(Dataset& dataset) {
        QObject::connect(&dataset, &Dataset::dataChange, [this](const Field* field) {
            if (field)
                fields << field->fieldName();
            else
                ++rows;
        });
    }
    int rows = 0;
    QStringList fields;
};

class LiveTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        addBooks();
    }
    // The order makes rows 0, 1 and 2 the books 1, 2 and 3, which the row numbers in the tests
    // rely on.
    std::unique_ptr<Query> books() {
        auto q = query("select * from books order by NUMBERB", true);
        q->open();
        return q;
    }
    // Asks the database itself, so a change that is only shown in the dataset and not yet posted
    // does not appear here.
    QString storedTitle(int number) {
        return scalarOf(QString("select NAMEB from BOOKS where NUMBERB=%1").arg(number)).toString();
    }
};

TEST_F(LiveTest, EditPostsByRowidAndStaysOnTheRow) {
    auto q = books();
    ChangeCounter changes(*q);
    ASSERT_TRUE(q->canModify());
    q->next();
    q->edit();
    EXPECT_EQ(q->state(), DatasetState::Edit);
    q->fieldByName("NAMEB").setAsString("Новое");
    q->fieldByName("DATAW").setAsDateTime(QDateTime(QDate(2024, 2, 3), QTime(10, 30)));
    EXPECT_EQ(changes.fields, (QStringList{"NAMEB", "DATAW"}));
    q->post();
    EXPECT_EQ(q->state(), DatasetState::Browse);
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(storedTitle(2), "Новое");
    // Only the date is stored: the time 10:30 set above is dropped.
    EXPECT_EQ(scalarOf("select DATAW from BOOKS where NUMBERB=2").toString(), "2024-02-03");
    EXPECT_EQ(q->fieldByName("NAMEB").asString(), "Новое");
}

TEST_F(LiveTest, MovingWhileEditingPostsAndCancelRestores) {
    auto q = books();
    q->edit();
    q->fieldByName("NAMEB").setAsString("Изменено");
    q->next(); // posts first
    EXPECT_EQ(storedTitle(1), "Изменено");
    EXPECT_EQ(q->recNo(), 1);

    q->edit();
    q->fieldByName("NAMEB").setAsString("Отменено");
    // Made after the edit, so that it counts only the signal of cancel().
    ChangeCounter changes(*q);
    q->cancel();
    EXPECT_EQ(changes.rows, 1);
    EXPECT_EQ(q->fieldByName("NAMEB").asString(), "Краткая история времени");
    EXPECT_EQ(storedTitle(2), "Краткая история времени");
}

TEST_F(LiveTest, InsertRunsItsEventsAndTheRowStaysWhereItStands) {
    auto q = books();
    QStringList events;
    q->onNewRecord = [&](Dataset& dataset) {
        events << "new";
        dataset.fieldByName("NUMBERB").setAsInteger(9);
    };
    q->afterInsert = [&](Dataset&) { events << "after"; };
    q->next();
    q->insert();
    EXPECT_EQ(events, (QStringList{"new", "after"}));
    EXPECT_EQ(q->state(), DatasetState::Insert);
    // The new row takes the place of the current one and pushes it down: the order is now 1, 9, 2,
    // 3.
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_EQ(q->fieldByName("NUMBERB").asInteger(), 9);
    q->fieldByName("NAMEB").setAsString("Вставлена");
    q->post();
    // Not re-sorted until the next open: the new row stands where it was inserted.
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(q->fieldByName("NUMBERB").asInteger(), 9);
    q->next();
    EXPECT_EQ(q->fieldByName("NUMBERB").asInteger(), 2);
    EXPECT_EQ(storedTitle(9), "Вставлена");

    q->append();
    // Appended behind the four rows, so it is the fifth, number 4; cancelling takes it away again.
    EXPECT_EQ(q->recNo(), 4);
    q->cancel();
    EXPECT_EQ(q->recordCount(), 4);
    // Reads the rows again, which shows that the inserted book is stored and the cancelled one is
    // not.
    q->refresh();
    EXPECT_EQ(q->recordCount(), 4);
}

TEST_F(LiveTest, ANewRowNobodyChangedIsDroppedOnLeaving) {
    auto q = books();
    q->onNewRecord = [](Dataset& dataset) { dataset.fieldByName("NUMBERB").setAsInteger(8); };
    q->insert();
    q->next(); // a preset alone does not make the row worth keeping
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_EQ(scalarOf("select count(*) from BOOKS").toInt(), 3);
}

TEST_F(LiveTest, DeleteAsksBeforeDeleteWhichMayRefuseSilently) {
    auto q = books();
    bool refuse = true;
    q->beforeDelete = [&](Dataset&) {
        // The exception stops the deletion before anything is removed and passes through
        // deleteRecord() to the caller.
        if (refuse)
            throw SilentAbort();
    };
    EXPECT_THROW(q->deleteRecord(), SilentAbort);
    EXPECT_EQ(q->recordCount(), 3);
    EXPECT_EQ(scalarOf("select count(*) from BOOKS").toInt(), 3);

    refuse = false;
    q->next();
    q->deleteRecord();
    EXPECT_EQ(q->recordCount(), 2);
    // The row number stays 1 and now shows book 3, which moved up into the gap.
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(q->fieldByName("NUMBERB").asInteger(), 3);
    EXPECT_EQ(scalarOf("select count(*) from BOOKS where NUMBERB=2").toInt(), 0);
}

TEST_F(LiveTest, OnlyLiveSingleTableResultsCanBeEdited) {
    auto readOnly = query("select * from BOOKS");
    readOnly->open();
    EXPECT_FALSE(readOnly->canModify());
    EXPECT_THROW(readOnly->edit(), DatabaseError);
    EXPECT_THROW(readOnly->fieldByName("NAMEB").setAsString("x"), DatabaseError);

    // The live flag counts at the next open.
    readOnly->setRequestLive(true);
    EXPECT_FALSE(readOnly->canModify());
    readOnly->close();
    readOnly->open();
    EXPECT_TRUE(readOnly->canModify());

    // All four ask for a live result, but a distinct list, a join, a count and a computed column
    // do not map each row and field back to one stored row.
    for (const char* sql :
         {"select distinct NAMEB from BOOKS", "select B.NAMEB from BOOKS B, LIST L",
          "select count(*) c from BOOKS", "select NUMBERB, 1+1 two from BOOKS"}) {
        auto live = query(sql, true);
        live->open();
        EXPECT_FALSE(live->canModify()) << sql;
    }
}

TEST_F(LiveTest, SignalsFollowOpenMovesAndClose) {
    auto q = query("select * from BOOKS", true);
    ChangeCounter changes(*q);
    int states = 0;
    QObject::connect(q.get(), &Dataset::stateChange, [&] { ++states; });
    q->open();
    q->next();
    q->last();
    q->last(); // not moved: no signal
    q->close();
    // One signal each for open, next, the first last and close.
    EXPECT_EQ(changes.rows, 4);
    // From closed to browsing and back; moving does not change the state.
    EXPECT_EQ(states, 2);
}

TEST_F(LiveTest, DetailQueryFollowsTheMastersRow) {
    exec("insert into LIST values(1, 1, 'a', 'x'), (1, 1, 'b', 'y'), (1, 3, 'c', 'z')");
    auto master = books();
    DataSource source(master.get());
    // The parameter takes its value from the master's field of the same name, whatever the case of
    // its letters: Numberb here, NUMBERB in the table.
    auto detail = query("select * from LIST where NUMBER=:Numberb");
    detail->setDataSource(&source);
    detail->open();
    EXPECT_EQ(detail->recordCount(), 2);
    master->next();
    EXPECT_EQ(detail->recordCount(), 0);
    master->next();
    EXPECT_EQ(detail->recordCount(), 1);
    EXPECT_EQ(detail->fieldByName("KOD").asString(), "c");

    // An edit of the master's field is no other row: no re-run.
    exec("insert into LIST values(1, 3, 'd', 'w')");
    master->edit();
    master->fieldByName("NAMEB").setAsString("y");
    EXPECT_EQ(detail->recordCount(), 1);
    master->cancel(); // row shown anew: run again
    EXPECT_EQ(detail->recordCount(), 2);
}

TEST_F(LiveTest, DisabledControlsFollowOnceAtTheEnd) {
    exec("insert into LIST values(1, 3, 'c', 'z')");
    auto master = books();
    DataSource source(master.get());
    auto detail = query("select * from LIST where NUMBER=:numberb");
    detail->setDataSource(&source);
    detail->open();
    ChangeCounter masterChanges(*master);
    master->disableControls();
    // The calls nest: signals stay off until enableControls() has been called as often, so the
    // first call below changes nothing yet.
    master->disableControls();
    while (!master->eof())
        master->next();
    master->enableControls();
    EXPECT_EQ(masterChanges.rows, 0);
    EXPECT_EQ(detail->recordCount(), 0); // still the first book's
    master->enableControls();
    // The whole walk over the rows ends in a single signal, and the detail query runs for the last
    // row only.
    EXPECT_EQ(masterChanges.rows, 1);
    EXPECT_EQ(detail->recordCount(), 1); // the last book's
}

TEST_F(EngineTest, TableFilterAndTheKeyTheTableGives) {
    exec("insert into DICT(TEXT, TYP) values('книги', 1), ('читатели', 2)");
    Table table;
    table.setDatabaseName("ENG");
    table.setTableName("dict.db");
    // The handler holds this variable by reference and presets 2, so the new row will not fit the
    // filter TYP=1.
    int kind = 2;
    table.onNewRecord = [&](Dataset& dataset) { dataset.fieldByName("TYP").setAsInteger(kind); };
    table.setFilter("TYP=1");
    table.setFiltered(true);
    table.open();
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.fieldByName("TEXT").asString(), "книги");

    table.insert();
    table.fieldByName("text").setAsString("новый");
    table.post();
    // Codes 1 and 2 are taken by the rows inserted above, so the table gives 3.
    EXPECT_EQ(table.fieldByName("KOD").asInteger(), 3); // re-read: the key shows
    EXPECT_EQ(table.fieldByName("TYP").asInteger(), 2);
    EXPECT_EQ(table.recordCount(), 2); // stays until re-read

    // Changing an active filter reads the rows again: now the second row and the new one match,
    // and the first is left out.
    table.setFilter("TYP=2");
    EXPECT_EQ(table.recordCount(), 2);
    table.setFiltered(false);
    EXPECT_EQ(table.recordCount(), 3);
    table.first();
    table.deleteRecord();
    EXPECT_EQ(scalarOf("select count(*) from DICT").toInt(), 2);
}

} // namespace
