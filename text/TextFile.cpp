#include "text/TextFile.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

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

// Composed first: a "й" typed as и with a combining breve is one letter of
// the code page, not "и?".
QByteArray encode1251(const QString& typed) {
    const QString text = typed.normalized(QString::NormalizationForm_C);
    QStringEncoder encoder("windows-1251");
    QByteArray bytes = encoder.encode(text);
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
