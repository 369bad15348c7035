#pragma once
#include <QString>

// The EAN-13 check digit (0..9) of a 12-digit body: the digits weighted 1, 3,
// 1, 3, ... from the left. An ISBN-13 is an EAN-13, so its check digit is this
// one too.
int ean13CheckDigit(const QString& body);
