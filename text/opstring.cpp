#include "text/opstring.h"
#include "text/TextFile.h"

namespace {

// Latin before the combining marks and the Cyrillic letters compose with
// nothing and each is written as one byte: a text of only these is its own
// composed form, one character a unit.
bool composedAlready(const QString& text) {
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (!(code < 0x300 || (code >= 0x400 && code <= 0x482) || (code >= 0x48A && code <= 0x4FF)))
            return false;
    }
    return true;
}

// Characters as the file will hold them: one byte each.
int characters(const QString& text) {
    if (composedAlready(text))
        return int(text.size());
    return int(encode1251(text).size());
}

} // namespace

QString cutToWidth(const QString& text, int width) {
    if (width <= 0)
        return QString();
    if (composedAlready(text))
        return text.left(width);
    const QString composed = text.normalized(QString::NormalizationForm_C);
    int count = 0;
    qsizetype end = 0;
    while (end < composed.size()) {
        const bool pair = composed[end].isHighSurrogate() && end + 1 < composed.size() &&
                          composed[end + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const int written =
            int(encode1251(QStringView(composed).mid(end, units).toString()).size());
        if (count + written > width)
            break;
        count += written;
        end += units;
    }
    return composed.left(end);
}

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
