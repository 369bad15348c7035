#pragma once
#include "support/DeskChildren.h"
#include "support/Fixture.h"
#include <gtest/gtest.h>

// Adds what one desk child announced to what all announced; a loan number
// announced by two desks (or twice by one) fails the test.
inline void gatherAnnounced(Announced& all, const Announced& one) {
    for (auto loan = one.books.begin(); loan != one.books.end(); ++loan) {
        EXPECT_FALSE(all.books.contains(loan.key())) << "loan announced twice " << loan.key();
        all.books.insert(loan.key(), loan.value());
    }
    all.returned += one.returned;
}

// Every issue and return announced is in DGIVE.
inline void expectStored(const Announced& all) {
    for (auto loan = all.books.begin(); loan != all.books.end(); ++loan)
        EXPECT_EQ(count(QString("select count(*) from DGIVE where NUMBERG=%1 and NUMBERB=%2")
                            .arg(loan.key())
                            .arg(loan.value())),
                  1)
            << "announced loan " << loan.key();
    for (int loan : all.returned)
        EXPECT_EQ(
            count(
                QString("select count(*) from DGIVE where NUMBERG=%1 and STATUS=FALSE").arg(loan)),
            1)
            << "announced return " << loan;
}
