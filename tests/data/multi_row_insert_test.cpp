/*
 * Checks how an insert of one row of values becomes a single statement for many rows, and which
 * statements are refused with a result that tests false.
 */
#include "data/MultiRowInsert.h"
#include <gtest/gtest.h>

namespace {

TEST(MultiRowInsert, AnInsertOfOneRowTakesManyWithItsParametersNumberedOn) {
    const auto insert = multiRowInsert("insert into library.darxb values(1,$1)");
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->parameters, 1);
    EXPECT_EQ(insert->sql(3).toStdString(),
              "insert into library.darxb values (1,$1),(1,$2),(1,$3)");
    // Each further row raises the numbers by the parameters per row: with three of them, $1
    // becomes $4 in the second row. A $1 inside quotes is text and stays, and the closing
    // semicolon is dropped.
    const auto named = multiRowInsert(
        "INSERT INTO library.dlist (typ, number, kod, name) VALUES ($1, $2, '$1 it''s', $3);");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->sql(2).toStdString(),
              "INSERT INTO library.dlist (typ, number, kod, name) VALUES "
              "($1, $2, '$1 it''s', $3),($4, $5, '$1 it''s', $6)");
}

// A second row, anything after the row, a row without parameters or an unclosed quote rules a
// statement out, and a quoted "values" isn't the keyword.
TEST(MultiRowInsert, OtherStatementsKeepTheirOneRow) {
    for (const char* sql : {"update library.dbook set numberg=$1 where numberb=$2",
                            "insert into library.darxb select 1, numberb from library.dbook",
                            "insert into library.darxb values(1,$1),(2,$2)",
                            "insert into library.darxb values(1,$1) returning kod",
                            "insert into library.darxb values(1,2)",
                            "insert into library.darxb values(1,'unterminated",
                            "insert into \"values\"($1) select $1"})
        EXPECT_FALSE(multiRowInsert(sql)) << sql;
}

} // namespace
