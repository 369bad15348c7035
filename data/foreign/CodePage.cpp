#include "data/foreign/CodePage.h"
#include "data/DatabaseError.h"
#include <QHash>
#include <cmath>

namespace {

const QStringList Cyrillic{"cp866", "cp1251", "koi8-r"};

// The least mean mark (russianScore) of text that reads as Russian.
const double RussianScore = 3.5;

// Frequencies of Russian letters per ten thousand letters of ordinary text.
const QHash<QChar, double>& letterFrequencies() {
    static const QHash<QChar, double> table = [] {
        const QString letters = QString::fromUtf8("оеаинтсрвлкмдпуяыьгзбчйхжшюцщэфъё");
        const double per10000[] = {1097, 845, 801, 735, 670, 626, 547, 473, 454, 440, 349,
                                   321,  298, 281, 262, 201, 190, 174, 170, 165, 159, 144,
                                   121,  97,  94,  73,  64,  48,  36,  32,  26,  4,   4};
        QHash<QChar, double> made;
        for (qsizetype i = 0; i < letters.size(); ++i)
            made.insert(letters[i], per10000[i]);
        return made;
    }();
    return table;
}

bool isLatin(QChar c) {
    return c.unicode() < 0x80 && c.isLetter();
}

bool isRussian(QChar c) {
    return letterFrequencies().contains(c.toLower());
}

// How well the text reads as Russian: the mean, over the characters that
// came from bytes above 127, of a mark that is high for common Russian
// letters in a plausible case and low for rare letters, letters in odd case,
// letters glued to Latin ones, and symbols.
double russianScore(const QString& text) {
    const auto& frequencies = letterFrequencies();
    double total = 0;
    int counted = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x80)
            continue;
        ++counted;
        if (!isRussian(c)) {
            // Box drawing, accented Latin letters, unusual punctuation.
            total += c == QChar(0x2116) || c == QChar(0xAB) || c == QChar(0xBB) ? 2 : -4;
            continue;
        }
        double mark = std::log(frequencies.value(c.toLower()));
        const QChar before = i > 0 ? text[i - 1] : QChar(' ');
        const QChar after = i + 1 < text.size() ? text[i + 1] : QChar(' ');
        if (isLatin(before) || isLatin(after))
            mark -= 6;
        // A capital after a small letter of the same word is rare in Russian.
        if (c.isUpper() && isRussian(before) && before.isLower())
            mark -= 4;
        total += mark;
    }
    return counted == 0 ? 0 : total / counted;
}

// A declared Western code page fits text whose bytes above 127 stand alone
// among Latin letters, as accents do; Cyrillic text has whole words of them.
bool fitsWestern(const QString& text) {
    int high = 0;
    int inRuns = 0;
    int symbols = 0;
    int run = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text[i] : QChar(' ');
        if (c.unicode() >= 0x80 && c.isLetter()) {
            ++high;
            ++run;
            continue;
        }
        if (run >= 3)
            inRuns += run;
        run = 0;
        if (c.unicode() >= 0x80) {
            ++high;
            if (c.category() == QChar::Symbol_Other || c.category() == QChar::Other_Control)
                ++symbols;
        }
    }
    return high == 0 || (inRuns * 4 < high && symbols * 10 < high);
}

bool isUtf8(const QByteArray& sample) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A sample cut in the middle of a character ends in an error of its own.
    const qsizetype cut = sample.size() > 4 ? sample.size() - 4 : sample.size();
    (void)QString(decoder(QByteArrayView(sample.constData(), cut)));
    if (decoder.hasError())
        return false;
    for (char byte : sample)
        if ((unsigned char)byte >= 0x80)
            return true;
    return false;
}

// Without a Cyrillic reading and without a declared page: DOS code pages put
// accented small letters low (0x80-0xA5), Windows ones high (0xC0-0xFF).
QString westernGuess(const QByteArray& sample) {
    int low = 0;
    int high = 0;
    for (char byte : sample) {
        const int value = (unsigned char)byte;
        if (value >= 0x80 && value <= 0xA5)
            ++low;
        else if (value > 0xA5)
            ++high;
    }
    return low > high ? "cp850" : "cp1252";
}

bool hasHighBytes(const QByteArray& sample) {
    for (char byte : sample)
        if ((unsigned char)byte >= 0x80)
            return true;
    return false;
}

} // namespace

namespace CodePage {

QString fromNumber(int number) {
    switch (number) {
    case 10000:
        return "macintosh";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10029:
        return "x-mac-centraleurroman";
    case 20866:
        return "koi8-r";
    case 21866:
        return "koi8-u";
    default:
        break;
    }
    if (number <= 0)
        return {};
    const QString label = "cp" + QString::number(number);
    return known(label) ? label : QString();
}

QString fromLanguageDriver(unsigned char driver) {
    switch (driver) {
    case 0x01:
        return "cp437";
    case 0x02:
    case 0x55:
        return "cp850";
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return "cp1252";
    case 0x04:
        return "macintosh";
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
        return "cp852";
    case 0x26:
    case 0x65:
        return "cp866";
    case 0x08:
    case 0x17:
    case 0x66:
        return "cp865";
    case 0x67:
        return "cp861";
    case 0x6B:
    case 0x88:
        return "cp857";
    case 0x7D:
        return "cp1255";
    case 0x7E:
        return "cp1256";
    case 0x96:
        return "x-mac-cyrillic";
    case 0x97:
        return "x-mac-centraleurroman";
    case 0x98:
        return "x-mac-greek";
    case 0xC8:
        return "cp1250";
    case 0xC9:
        return "cp1251";
    case 0xCA:
        return "cp1254";
    case 0xCB:
        return "cp1253";
    case 0xCC:
        return "cp1257";
    default:
        return {};
    }
}

bool known(const QString& label) {
    return !label.isEmpty() && QStringDecoder(label.toLatin1().constData()).isValid();
}

QString detect(const QByteArray& sample, const QString& declared) {
    const QString own = known(declared) ? declared.toLower() : QString();
    if (!hasHighBytes(sample))
        return own.isEmpty() ? QString("cp1251") : own;
    if (isUtf8(sample))
        return "utf-8";
    QString best;
    double bestScore = -1e9;
    for (const QString& candidate : Cyrillic) {
        const double score = russianScore(TextDecoder(candidate)(sample));
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    if (own.isEmpty())
        return bestScore > RussianScore ? best : westernGuess(sample);
    if (Cyrillic.contains(own)) {
        // The declared one stands unless another reads clearly better.
        const double ownScore = russianScore(TextDecoder(own)(sample));
        return ownScore >= bestScore - 0.5 ? own : best;
    }
    // Text reading as Russian of common letters is Russian; otherwise the
    // declared page stands while its bytes look like accents.
    const bool russian = bestScore > RussianScore;
    if (!russian && (own == "utf-8" || fitsWestern(TextDecoder(own)(sample))))
        return own;
    return best;
}

QStringList choices(const QString& declared, const QString& used) {
    // Every page a dBase language driver or a Paradox header can name: DOS,
    // Windows, KOI8 and Mac ones, the Cyrillic ones first.
    QStringList list = Cyrillic;
    list << "koi8-u"
         << "utf-8"
         << "cp437"
         << "cp850"
         << "cp852"
         << "cp857"
         << "cp861"
         << "cp865"
         << "cp1250"
         << "cp1252"
         << "cp1253"
         << "cp1254"
         << "cp1255"
         << "cp1256"
         << "cp1257"
         << "x-mac-cyrillic"
         << "macintosh"
         << "x-mac-centraleurroman"
         << "x-mac-greek";
    for (const QString& extra : {declared.toLower(), used.toLower()})
        if (known(extra) && !list.contains(extra))
            list << extra;
    return list;
}

} // namespace CodePage

TextDecoder::TextDecoder(const QString& label)
    : m_decoder(label.toLatin1().constData(), QStringDecoder::Flag::Stateless) {
    if (!m_decoder.isValid())
        throw DatabaseError("Неизвестная кодовая страница: " + label);
}

QString TextDecoder::operator()(const char* data, qsizetype size) {
    return m_decoder(QByteArrayView(data, size));
}
