#include "text/opstring.h"

namespace {

// Latin before the combining marks and the Cyrillic letters compose with
// nothing: a text of only these is its own composed form, one character a unit.
bool composedAlready(const QString& text) {
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (!(code < 0x300 || (code >= 0x400 && code <= 0x482) || (code >= 0x48A && code <= 0x4FF)))
            return false;
    }
    return true;
}

// Characters as the code page stores them: one for a letter with its
// accent however it was composed ("й" as и and a breve too), one for a
// character beyond the 16-bit range.
int characters(const QString& text) {
    if (composedAlready(text))
        return int(text.size());
    const QString composed = text.normalized(QString::NormalizationForm_C);
    int count = 0;
    for (const QChar unit : composed)
        count += unit.isLowSurrogate() ? 0 : 1;
    return count;
}

} // namespace

QString Replicate(QChar character, int count) {
    if (count <= 0)
        return QString();
    return QString(count, character);
}

QString Center(const QString& text, int width) {
    const int length = characters(text);
    if (length >= width)
        return text;
    // Integer halves: with an odd width and an even text the spare blank goes right,
    // with an even width and an odd text it goes left.
    const int left = width / 2 - length / 2;
    return Replicate(' ', left) + text + Replicate(' ', width - left - length);
}

QString PadRight(const QString& text, int width) {
    const int length = characters(text);
    if (length >= width)
        return text;
    return text + Replicate(' ', width - length);
}

QString PadLeft(const QString& text, int width) {
    const int length = characters(text);
    if (length >= width)
        return text;
    return Replicate(' ', width - length) + text;
}
