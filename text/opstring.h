#pragma once
#include <QChar>
#include <QString>

// Fixed-width column routines for printed lists and reports. Widths count
// the characters written to the file in code page 1251 (see TextFile.h): a
// letter with its accent however it was composed is one, a character beyond
// the 16-bit range one, a zero-width or other format character, which the
// code page leaves out, none. None of the four shortens a text.
QString Replicate(QChar character, int count);
QString Center(const QString& text, int width);
QString PadRight(const QString& text, int width);
QString PadLeft(const QString& text, int width);

// The text cut to at most `width` characters counted as above: composed
// first, and cut at whole characters only (never between the halves of a
// character beyond the 16-bit range).
QString cutToWidth(const QString& text, int width);
