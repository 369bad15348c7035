#include "text/TextFile.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr char substitute = 0x1A; // what the converter writes for a character it cannot map

QString openFailure(const QString& path, const QFile& file) {
    return QString("Cannot open file \"%1\". %2").arg(path, file.errorString());
}

// ASCII and the Russian alphabet, nearly all the program writes, without the
// converter; false when the text holds any other character.
bool encodeCommon(const QString& text, QByteArray& bytes) {
    bytes.resize(text.size());
    char* out = bytes.data();
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code < 0x80)
            *out++ = char(code);
        else if (code >= 0x410 && code <= 0x44F)
            *out++ = char(0xC0 + (code - 0x410));
        else if (code == 0x401) // Ё
            *out++ = char(0xA8);
        else if (code == 0x451) // ё
            *out++ = char(0xB8);
        else
            return false;
    }
    return true;
}

} // namespace

FileError::FileError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString FileError::message() const {
    return QString::fromStdString(what());
}

QByteArray encode1251(const QString& text) {
    QByteArray bytes;
    if (encodeCommon(text, bytes))
        return bytes;
    QStringEncoder encoder("windows-1251");
    bytes = encoder.encode(text);
    if (!encoder.hasError())
        return bytes;
    // The code page is single-byte: every code point (a lone surrogate too) became one
    // byte. Walk both together, so that a real U+001A in the text stays 0x1A.
    qsizetype unit = 0;
    for (char& byte : bytes) {
        const bool pair = text[unit].isHighSurrogate() && unit + 1 < text.size() &&
                          text[unit + 1].isLowSurrogate();
        if (byte == substitute && text[unit] != QChar(0x1A))
            byte = '?';
        unit += pair ? 2 : 1;
    }
    return bytes;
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
