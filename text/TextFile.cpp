#include "text/TextFile.h"
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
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

// What the converter makes of every character of the basic plane, taken from
// it once: one byte ('?' for a character the code page lacks), or nothing.
// Surrogates and combining marks are marked, so that the common character
// costs a single look-up.
constexpr unsigned short Dropped = 0x100;   // left out by the converter (zero-width ones)
constexpr unsigned short Surrogate = 0x200; // half of a character beyond the basic plane
constexpr unsigned short Combining = 0x400; // a combining mark, besides what it becomes
constexpr unsigned short ByteLimit = 0x100; // entries below are the byte itself

// Whether the character is a combining mark, which may compose with the
// letter before it into one letter of the code page (и and a breve: й).
bool isCombiningMark(char16_t code) {
    return (code >= 0x0300 && code <= 0x036F) || (code >= 0x1DC0 && code <= 0x1DFF) ||
           (code >= 0x20D0 && code <= 0x20FF) || (code >= 0xFE20 && code <= 0xFE2F);
}

const std::array<unsigned short, 0x10000>& codePageTable() {
    static const std::array<unsigned short, 0x10000> table = [] {
        std::array<unsigned short, 0x10000> bytesOf;
        bytesOf.fill('?');
        QStringEncoder encoder("windows-1251");
        for (char32_t code = 0; code < 0x10000; ++code) {
            if (QChar::isSurrogate(code)) {
                bytesOf[code] = Surrogate;
                continue;
            }
            encoder.resetState();
            const QByteArray bytes = encoder.encode(QString(QChar(code)));
            if (bytes.isEmpty())
                bytesOf[code] = Dropped;
            else if (bytes[0] != substitute || code == 0x1A)
                bytesOf[code] = static_cast<unsigned char>(bytes[0]);
            if (isCombiningMark(char16_t(code)))
                bytesOf[code] |= Combining;
        }
        return bytesOf;
    }();
    return table;
}

// Encodes the units into out, which has room for one byte each; the bytes
// written, or -1 at the first combining mark when stopAtMark is set.
qsizetype encodeUnits(char* out, const char16_t* units, qsizetype count, bool stopAtMark) {
    const std::array<unsigned short, 0x10000>& table = codePageTable();
    qsizetype length = 0;
    for (qsizetype unit = 0; unit < count; ++unit) {
        unsigned short entry = table[units[unit]];
        if (entry < ByteLimit) {
            out[length++] = char(entry);
            continue;
        }
        if (entry & Combining) {
            if (stopAtMark)
                return -1;
            entry &= ~Combining;
        }
        if (entry == Surrogate) {
            // A character beyond the basic plane, or a lone surrogate: none of the code page.
            if (QChar::isHighSurrogate(units[unit]) && unit + 1 < count &&
                QChar::isLowSurrogate(units[unit + 1]))
                ++unit;
            out[length++] = '?';
        } else if (entry != Dropped) {
            out[length++] = char(entry);
        }
    }
    return length;
}

} // namespace

QByteArray encode1251(const QString& text) {
    QByteArray bytes;
    appendEncoded1251(bytes, text);
    return bytes;
}

void appendEncoded1251(QByteArray& bytes, QStringView typed) {
    const qsizetype start = bytes.size();
    bytes.resize(start + typed.size());
    qsizetype length = encodeUnits(bytes.data() + start, typed.utf16(), typed.size(), true);
    if (length < 0) {
        // Composed first: a "й" typed as и with a combining breve is one letter
        // of the code page, not "и" and a dropped mark.
        const QString composed = typed.toString().normalized(QString::NormalizationForm_C);
        bytes.resize(start + std::max(typed.size(), composed.size()));
        length =
            encodeUnits(bytes.data() + start, reinterpret_cast<const char16_t*>(composed.utf16()),
                        composed.size(), false);
    }
    bytes.truncate(start + length);
}

QString decode1251(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

FileReplacement replaceFileWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {FileReplacement::Opening, file.errorString()};
    if (file.write(bytes) != bytes.size() || !file.commit())
        return {FileReplacement::Writing, file.errorString()};
    return {};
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
