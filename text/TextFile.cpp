#include "text/TextFile.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace {

constexpr char substitute = 0x1A; // what the converter writes for a character it cannot map

QString openFailure(const QString& path, const QFile& file) {
    return QString("Cannot open file \"%1\". %2").arg(path, file.errorString());
}

} // namespace

FileError::FileError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString FileError::message() const {
    return QString::fromStdString(what());
}

namespace {

constexpr short dropped = -1; // characters the converter leaves out (zero-width ones)

// What the converter makes of every character of the basic plane, taken from
// it once: one byte ('?' for a character the code page lacks), or nothing.
const std::array<short, 0x10000>& codePageTable() {
    static const std::array<short, 0x10000> table = [] {
        std::array<short, 0x10000> bytesOf;
        bytesOf.fill('?');
        QStringEncoder encoder("windows-1251");
        for (char32_t code = 0; code < 0x10000; ++code) {
            if (QChar::isSurrogate(code))
                continue;
            encoder.resetState();
            const QByteArray bytes = encoder.encode(QString(QChar(code)));
            if (bytes.isEmpty())
                bytesOf[code] = dropped;
            else if (bytes[0] != substitute || code == 0x1A)
                bytesOf[code] = short(static_cast<unsigned char>(bytes[0]));
        }
        return bytesOf;
    }();
    return table;
}

} // namespace

QByteArray encode1251(const QString& text) {
    QByteArray bytes;
    appendEncoded1251(bytes, text);
    return bytes;
}

namespace {

// Whether the text holds a combining mark, which may compose with the letter
// before it into one letter of the code page (и and a breve: й).
bool hasCombiningMark(QStringView text) {
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x1DC0 && code <= 0x1DFF) ||
            (code >= 0x20D0 && code <= 0x20FF) || (code >= 0xFE20 && code <= 0xFE2F))
            return true;
    }
    return false;
}

} // namespace

void appendEncoded1251(QByteArray& bytes, QStringView typed) {
    // Composed first: a "й" typed as и with a combining breve is one letter
    // of the code page, not "и" and a dropped mark.
    QString composed;
    QStringView text = typed;
    if (hasCombiningMark(typed)) {
        composed = typed.toString().normalized(QString::NormalizationForm_C);
        text = composed;
    }
    const std::array<short, 0x10000>& table = codePageTable();
    const qsizetype start = bytes.size();
    bytes.resize(start + text.size());
    char* out = bytes.data() + start;
    const char16_t* units = text.utf16();
    const qsizetype count = text.size();
    qsizetype length = 0;
    for (qsizetype unit = 0; unit < count; ++unit) {
        const char16_t code = units[unit];
        if (QChar::isSurrogate(code)) {
            // A character beyond the basic plane, or a lone surrogate: none of the code page.
            if (QChar::isHighSurrogate(code) && unit + 1 < count &&
                QChar::isLowSurrogate(units[unit + 1]))
                ++unit;
            out[length++] = '?';
        } else if (table[code] != dropped) {
            out[length++] = char(table[code]);
        }
    }
    bytes.truncate(start + length);
}

QString decode1251(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

void writeTextFile(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(openFailure(path, file));
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += encode1251(line) + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileError(QString("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

QStringList readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(openFailure(path, file));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QString("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return textLines(bytes);
}

QStringList textLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines << decode1251(bytes.mid(start, stop - start));
        start = end + 1;
    }
    return lines;
}
