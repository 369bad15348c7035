#pragma once
#include <QChar>
#include <QString>

// Fixed-width column routines for printed lists and reports. Widths count
// characters. None of them shortens a text.
QString Replicate(QChar character, int count);
QString Center(const QString& text, int width);
QString PadRight(const QString& text, int width);
QString PadLeft(const QString& text, int width);
