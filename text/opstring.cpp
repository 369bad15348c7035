#include "text/opstring.h"

QString Replicate(QChar character, int count) {
    if (count <= 0)
        return QString();
    return QString(count, character);
}

QString Center(const QString& text, int width) {
    const int length = int(text.size());
    if (length >= width)
        return text;
    // Integer halves: with an odd width and an even text the spare blank goes right,
    // with an even width and an odd text it goes left.
    QString result = Replicate(' ', width / 2 - length / 2) + text;
    return result + Replicate(' ', width - int(result.size()));
}

QString PadRight(const QString& text, int width) {
    const int length = int(text.size());
    if (length >= width)
        return text;
    return text + Replicate(' ', width - length);
}

QString PadLeft(const QString& text, int width) {
    const int length = int(text.size());
    if (length >= width)
        return text;
    return Replicate(' ', width - length) + text;
}
