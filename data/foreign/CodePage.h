#pragma once
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// Code pages of the texts in foreign tables, named by short labels ("cp866",
// "cp1251", "koi8-r", "utf-8", "cp1252", "x-mac-cyrillic", ...) that are also
// the names the converter knows them by.
namespace CodePage {

// The label of a code page number as DOS and Windows number them (866,
// 1251, 10007 for the Mac's Cyrillic, 20866 for KOI8-R, ...); "" for 0 or a
// number the converter does not know.
QString fromNumber(int number);

// The code page a dBase language driver byte names; "" when none or unknown.
QString fromLanguageDriver(unsigned char driver);

// Whether the label names a code page the converter knows.
bool known(const QString& label);

// The code page the sample of a file's text bytes is written in: the one
// the file names (declared, possibly "") while it fits the bytes; else the
// likeliest of cp866, cp1251 and koi8-r (utf-8 when the bytes are UTF-8).
// Russian text is what old files of a Russian library hold, so a sample that
// reads as Russian in one of those beats a declared Western code page.
QString detect(const QByteArray& sample, const QString& declared);

// The code pages a user may choose for a file: every one a dBase or Paradox
// file can name (DOS, Windows, KOI8, Mac; the Cyrillic ones first), UTF-8,
// the declared one and the one in use.
QStringList choices(const QString& declared, const QString& used);

} // namespace CodePage

// Decodes single-byte (or UTF-8) text of one code page.
class TextDecoder {
public:
    explicit TextDecoder(const QString& label);
    QString operator()(const char* data, qsizetype size);
    QString operator()(const QByteArray& bytes) { return (*this)(bytes.constData(), bytes.size()); }

private:
    QStringDecoder m_decoder;
};
