#pragma once
#include <QChar>
#include <QString>

// Fixed-width column routines for printed lists and reports. Widths count
// characters as code page 1251 will hold them (composed, see TextFile.h), not
// UTF-16 units. None of them shortens a text.
QString Replicate(QChar character, int count);
QString Center(const QString& text, int width);
QString PadRight(const QString& text, int width);
QString PadLeft(const QString& text, int width);
