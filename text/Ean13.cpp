/*
 * Computes the digit that lifts a weighted digit sum to a multiple of ten, or 0 when it already is
 * one.
 */
#include "text/Ean13.h"

int ean13CheckDigit(const QString& body) {
    int sum = 0;
    for (qsizetype i = 0; i < body.size(); ++i)
        sum += body.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}
