#include "EngineFixture.h"
#include "data/DatabaseError.h"
#include "data/Transaction.h"
#include <optional>

namespace {

// Executes a prepared statement; on the server its outcome comes with the
// flush of the batch's queue, made here at once.
void executeQueued(Query& prepared) {
    prepared.execSQL();
    if (testingOnServer())
        prepared.database()->serverConnection().flush();
}

TEST_F(EngineTest, PreparedBatchRunsInOneTransactionCommittedAtUnprepare) {
    auto insert = query("insert into DICT values(:K, :T, 1)");
    insert->prepare();
    EXPECT_TRUE(insert->prepared());
    for (int k = 1; k <= 3; ++k) {
        insert->paramByName("K").setAsInteger(k);
        insert->paramByName("T").setAsString(QString("t%1").arg(k));
        insert->execSQL();
    }
    EXPECT_EQ(committedRows(), 0);
    insert->unprepare();
    EXPECT_EQ(committedRows(), 3);
}

TEST_F(EngineTest, AFailingExecutionKeepsTheRowsStoredBeforeIt) {
    auto insert = query("insert into DICT values(:K, 'x', 1)");
    insert->prepare();
    for (int k : {1, 2}) {
        insert->paramByName("K").setAsInteger(k);
        insert->execSQL();
    }
    insert->paramByName("K").setAsInteger(1);
    try {
        executeQueued(*insert);
        FAIL() << "duplicate key accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), testingOnServer() ? QString(Server::RefusedRow) +
                                                           "\nduplicate key value violates unique "
                                                           "constraint \"dict_kod_key\"\n"
                                                           "Key (kod)=(1) already exists."
                                                     : "UNIQUE constraint failed: DICT.KOD");
    }
    EXPECT_EQ(committedRows(), 2);
    // Further executions go on in a transaction of their own.
    insert->paramByName("K").setAsInteger(3);
    insert->execSQL();
    insert->unprepare();
    EXPECT_EQ(committedRows(), 3);
}

TEST_F(EngineTest, TransactionCommitsOrRollsBackAndNests) {
    {
        Transaction outer(database.get());
        exec("insert into DICT values(1, 'a', 1)");
        {
            Transaction inner(database.get());
            exec("insert into DICT values(2, 'b', 1)");
        } // rolled back: row 2 goes
        Transaction kept(database.get());
        exec("insert into DICT values(3, 'c', 1)");
        kept.commit();
        EXPECT_EQ(committedRows(), 0);
        outer.commit();
    }
    EXPECT_EQ(columnOf("select KOD from DICT order by KOD"), "1,3");
    {
        Transaction dropped(database.get());
        exec("delete from DICT");
    }
    EXPECT_EQ(committedRows(), 2);
}

// The rows a batch stored before a scope begins stay, whatever the scope
// does; the batch's executions inside the scope share the scope's fate.
TEST_F(EngineTest, AScopeInsideABatchKeepsTheBatchRowsBeforeIt) {
    auto insert = query("insert into DICT values(:K, 'x', 1)");
    insert->prepare();
    insert->paramByName("K").setAsInteger(1);
    insert->execSQL();
    {
        Transaction scope(database.get());
        EXPECT_EQ(committedRows(), 1);
        exec("insert into DICT values(2, 'y', 1)");
        insert->paramByName("K").setAsInteger(3);
        insert->execSQL();
    } // rolled back: rows 2 and 3 go
    EXPECT_EQ(committedRows(), 1);
    insert->paramByName("K").setAsInteger(4);
    insert->execSQL();
    insert->unprepare();
    EXPECT_EQ(columnOf("select KOD from DICT order by KOD"), "1,4");
}

// The batch's transaction is still committed when the batch ends, or an
// execution fails, while a scope begun inside it is open.
TEST_F(EngineTest, ABatchEndingInsideAScopeIsCommittedWhenTheScopeEnds) {
    auto insert = query("insert into DICT values(:K, 'x', 1)");
    insert->prepare();
    insert->paramByName("K").setAsInteger(1);
    insert->execSQL();
    {
        Transaction scope(database.get());
        exec("insert into DICT values(2, 'y', 1)");
        insert->unprepare();
        scope.commit();
    }
    EXPECT_EQ(committedRows(), 2);

    insert->prepare();
    insert->paramByName("K").setAsInteger(3);
    insert->execSQL();
    {
        Transaction scope(database.get());
        insert->paramByName("K").setAsInteger(1);
        EXPECT_THROW(executeQueued(*insert), DatabaseError);
    } // rolled back: nothing of its own to undo
    EXPECT_EQ(committedRows(), 3);
    insert->unprepare();
    EXPECT_EQ(committedRows(), 3);
}

} // namespace

namespace {

// A duplicate key among many rows: every row before it stays stored, none
// after it, inside a scope and outside one (on the server the rows travel
// many to a statement, and the failing one is found again).
TEST_F(EngineTest, AFailingRowAmongManyKeepsEveryRowBeforeIt) {
    for (const bool inScope : {false, true}) {
        exec("delete from DICT");
        std::optional<Transaction> scope;
        if (inScope)
            scope.emplace(database.get());
        auto insert = query("insert into DICT values(:K, :T, 1)");
        insert->prepare();
        QString failure;
        try {
            for (int k = 1; k <= 1200; ++k) {
                insert->paramByName("K").setAsInteger(k == 700 ? 5 : k);
                insert->paramByName("T").setAsString(QString("t%1").arg(k));
                insert->execSQL();
            }
            insert->unprepare();
        } catch (const DatabaseError& error) {
            failure = error.message();
            insert->unprepare();
        }
        if (scope)
            scope->commit();
        EXPECT_FALSE(failure.isEmpty()) << inScope;
        EXPECT_EQ(committedRows(), 699) << inScope;
        EXPECT_EQ(scalarOf("select max(KOD) from DICT").toInt(), 699) << inScope;
    }
}

} // namespace
