#include "data/Like.h"
#include <QChar>
#include <QString>
#include <algorithm>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

// LIKE without regard to case for every alphabet, not only ASCII as SQLite's
// own. Both sides are folded to lower case in UTF-8, then the folded pattern
// is matched byte-wise, "_" taking one whole character. Cyrillic letters fold
// inside their two-byte range, so the common cases never decode a character.

namespace {

int sequenceLength(unsigned char lead) {
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// Writes a code point as UTF-8 into out (at least four bytes); returns its length.
int encodeUtf8(char32_t code, char* out) {
    if (code < 0x80) {
        out[0] = char(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = char(0xE0 | (code >> 12));
        out[1] = char(0x80 | ((code >> 6) & 0x3F));
        out[2] = char(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (code >> 18));
    out[1] = char(0x80 | ((code >> 12) & 0x3F));
    out[2] = char(0x80 | ((code >> 6) & 0x3F));
    out[3] = char(0x80 | (code & 0x3F));
    return 4;
}

// The lower-case letter of a character, Cyrillic without asking Qt.
char32_t lower(char32_t code) {
    if (code >= 0x410 && code <= 0x42F)
        return code + 0x20; // А..Я
    if (code >= 0x400 && code <= 0x40F)
        return code + 0x50; // Ѐ..Џ, Ё among them
    if (code >= 0x430 && code <= 0x45F)
        return code;
    return QChar::toLower(code);
}

// Decodes the character at text[i] (length bytes, i + length <= size).
char32_t decode(const unsigned char* text, int i, int length) {
    char32_t code = text[i] & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k)
        code = (code << 6) | (text[i + k] & 0x3F);
    return code;
}

// Lower-cases UTF-8 text into out (replacing its contents). Nearly every
// letter keeps its length, so the text is folded in place; should one not,
// the rest is appended character by character.
void fold(const unsigned char* text, int size, std::string& out) {
    out.resize(size_t(size));
    char* o = out.data();
    int i = 0;
    while (i < size) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            *o++ = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        const int length = sequenceLength(c);
        if (length == 1 || i + length > size) {
            *o++ = char(c); // stray byte: kept as it is
            ++i;
            continue;
        }
        char encoded[4];
        const int written = encodeUtf8(lower(decode(text, i, length)), encoded);
        i += length;
        if (written == length) {
            std::memcpy(o, encoded, size_t(written));
            o += written;
            continue;
        }
        out.resize(size_t(o - out.data()));
        out.append(encoded, size_t(written));
        while (i < size) {
            const int next = sequenceLength(text[i]);
            if (next == 1 || i + next > size) {
                const unsigned char b = text[i++];
                out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);
                continue;
            }
            out.append(encoded, size_t(encodeUtf8(lower(decode(text, i, next)), encoded)));
            i += next;
        }
        return;
    }
    out.resize(size_t(o - out.data()));
}

// Whether UTF-8 text may hold a character that composes with the one before
// it: combining marks (U+0300..U+036F), or any character beyond the
// two-byte range. Cyrillic and Latin text never does, so it is not decoded.
bool mayDecompose(const unsigned char* text, int size) {
    for (int i = 0; i < size; ++i)
        if (text[i] == 0xCC || text[i] == 0xCD || text[i] >= 0xE0)
            return true;
    return false;
}

// Text and pattern are compared composed (NFC): "й" is the same letter
// whether typed as one character or as и with a combining breve.
const unsigned char* composed(const unsigned char* text, int& size, std::string& keep) {
    if (!text || !mayDecompose(text, size))
        return text;
    const QByteArray normal = QString::fromUtf8(reinterpret_cast<const char*>(text), size)
                                  .normalized(QString::NormalizationForm_C)
                                  .toUtf8();
    keep.assign(normal.constData(), size_t(normal.size()));
    size = int(keep.size());
    return reinterpret_cast<const unsigned char*>(keep.data());
}

// The folded form of every two-byte character that folds to a two-byte
// character, indexed by its lead byte (0xC0..0xDF) and its second byte; 0
// where the general path must decide: a character whose folded form has
// another length, a combining mark (lead 0xCC, 0xCD: the text is composed
// first), an overlong form.
struct TwoByteFolds {
    unsigned short folded[32][64] = {};
    TwoByteFolds() {
        for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) {
            if (lead == 0xCC || lead == 0xCD)
                continue;
            for (unsigned second = 0x80; second <= 0xBF; ++second) {
                const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                                static_cast<unsigned char>(second)};
                char encoded[4];
                if (encodeUtf8(lower(decode(bytes, 0, 2)), encoded) == 2)
                    folded[lead - 0xC0][second - 0x80] =
                        static_cast<unsigned short>((static_cast<unsigned char>(encoded[0]) << 8) |
                                                    static_cast<unsigned char>(encoded[1]));
            }
        }
    }
};

// fold() for the text of nearly every title and name, ASCII and two-byte
// characters (Cyrillic among them) that keep their length, read through a
// table; false, with out unspecified, for text holding anything else, which
// takes the general path (composed, then fold).
bool foldSimple(const unsigned char* text, int size, std::string& out) {
    static const TwoByteFolds table;
    out.resize(size_t(size));
    char* o = out.data();
    int i = 0;
    while (i < size) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            o[i] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        if (c < 0xC0 || c > 0xDF || i + 1 >= size)
            return false;
        const unsigned char second = text[i + 1];
        if (second < 0x80 || second > 0xBF)
            return false;
        const unsigned short folded = table.folded[c - 0xC0][second - 0x80];
        if (folded == 0)
            return false;
        o[i] = char(folded >> 8);
        o[i + 1] = char(folded & 0xFF);
        i += 2;
    }
    return true;
}

// A folded pattern: runs of literal bytes, "_" (one character) and "%".
struct Pattern {
    enum Kind { Literal, One, Any };
    struct Item {
        Kind kind;
        std::string text;
    };
    std::string source; // the pattern as given, to recognise it on the next row
    std::string escape; // folded escape character, empty for none
    std::vector<Item> items;
    bool hasOne = false;
};

bool startsWith(const std::string& text, size_t at, const std::string& literal) {
    return text.size() - at >= literal.size() &&
           std::memcmp(text.data() + at, literal.data(), literal.size()) == 0;
}

void addLiteral(Pattern& pattern, const char* bytes, size_t size) {
    if (pattern.items.empty() || pattern.items.back().kind != Pattern::Literal)
        pattern.items.push_back({Pattern::Literal, {}});
    pattern.items.back().text.append(bytes, size);
}

Pattern* compile(const unsigned char* given, int givenSize, const std::string& escape) {
    auto* pattern = new Pattern;
    pattern->source.assign(reinterpret_cast<const char*>(given), size_t(givenSize));
    pattern->escape = escape;
    std::string composedPattern;
    int size = givenSize;
    const unsigned char* text = composed(given, size, composedPattern);
    std::string folded;
    fold(text, size, folded);
    size_t i = 0;
    while (i < folded.size()) {
        const unsigned char c = folded[i];
        const size_t length = size_t(sequenceLength(c));
        if (!escape.empty() && startsWith(folded, i, escape) && i + escape.size() < folded.size()) {
            const size_t at = i + escape.size();
            const size_t next = std::min(size_t(sequenceLength(folded[at])), folded.size() - at);
            addLiteral(*pattern, folded.data() + at, next);
            i = at + next;
        } else if (c == '%') {
            if (pattern->items.empty() || pattern->items.back().kind != Pattern::Any)
                pattern->items.push_back({Pattern::Any, {}});
            ++i;
        } else if (c == '_') {
            pattern->items.push_back({Pattern::One, {}});
            pattern->hasOne = true;
            ++i;
        } else {
            addLiteral(*pattern, folded.data() + i, length);
            i += length;
        }
    }
    return pattern;
}

// Patterns of literals and "%" only: anchored ends, the middle pieces found
// leftmost in turn.
bool matchAnyOnly(const Pattern& pattern, const std::string& text) {
    const auto& items = pattern.items;
    size_t first = 0;
    size_t last = items.size();
    size_t at = 0;
    size_t end = text.size();
    if (first < last && items[first].kind == Pattern::Literal) {
        if (!startsWith(text, 0, items[first].text))
            return false;
        at = items[first].text.size();
        ++first;
    }
    if (first == last)
        return at == end;
    if (items[last - 1].kind == Pattern::Literal) {
        const std::string& tail = items[last - 1].text;
        if (end - at < tail.size() ||
            std::memcmp(text.data() + end - tail.size(), tail.data(), tail.size()) != 0)
            return false;
        end -= tail.size();
        --last;
    }
    for (size_t k = first; k < last; ++k) {
        if (items[k].kind != Pattern::Literal)
            continue;
        const std::string& piece = items[k].text;
        const void* found = memmem(text.data() + at, end - at, piece.data(), piece.size());
        if (!found)
            return false;
        at = size_t(static_cast<const char*>(found) - text.data()) + piece.size();
    }
    return true;
}

// The general case: greedy with a return to the last "%".
bool matchGeneral(const Pattern& pattern, const std::string& text) {
    const auto& items = pattern.items;
    size_t p = 0;
    size_t s = 0;
    size_t starItem = size_t(-1);
    size_t starText = 0;
    while (s < text.size()) {
        if (p < items.size() && items[p].kind == Pattern::One) {
            s = std::min(text.size(), s + size_t(sequenceLength(text[s])));
            ++p;
        } else if (p < items.size() && items[p].kind == Pattern::Literal &&
                   startsWith(text, s, items[p].text)) {
            s += items[p].text.size();
            ++p;
        } else if (p < items.size() && items[p].kind == Pattern::Any) {
            starItem = p++;
            starText = s;
        } else if (starItem != size_t(-1)) {
            p = starItem + 1;
            starText = std::min(text.size(), starText + size_t(sequenceLength(text[starText])));
            s = starText;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].kind == Pattern::Any)
        ++p;
    return p == items.size();
}

bool matches(const Pattern& pattern, const std::string& text) {
    return pattern.hasOne ? matchGeneral(pattern, text) : matchAnyOnly(pattern, text);
}

void deletePattern(void* pattern) {
    delete static_cast<Pattern*>(pattern);
}

bool sameSource(const Pattern* pattern, const unsigned char* text, int size,
                const std::string& escape) {
    return pattern && pattern->escape == escape && pattern->source.size() == size_t(size) &&
           std::memcmp(pattern->source.data(), text, size_t(size)) == 0;
}

void like(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return; // NULL
    std::string escape;
    if (argc == 3) {
        const unsigned char* e = sqlite3_value_text(argv[2]);
        const int size = sqlite3_value_bytes(argv[2]);
        if (!e || size == 0 || sequenceLength(e[0]) != size) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        fold(e, size, escape);
    }
    if (sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
        sqlite3_result_int(context, 0);
        return;
    }
    const unsigned char* textBytes = sqlite3_value_text(argv[1]);
    int textSize = sqlite3_value_bytes(argv[1]);
    thread_local std::string text;
    if (!textBytes || !foldSimple(textBytes, textSize, text)) {
        std::string composedText;
        textBytes = composed(textBytes, textSize, composedText);
        fold(textBytes, textSize, text);
    }

    // The pattern is compiled once per statement run and kept with the call
    // site, recognised by the pattern as given.
    const unsigned char* patternText = sqlite3_value_text(argv[0]);
    const int patternSize = sqlite3_value_bytes(argv[0]);
    auto* cached = static_cast<Pattern*>(sqlite3_get_auxdata(context, 0));
    if (sameSource(cached, patternText, patternSize, escape)) {
        sqlite3_result_int(context, matches(*cached, text));
        return;
    }
    std::unique_ptr<Pattern> fresh(compile(patternText, patternSize, escape));
    sqlite3_result_int(context, matches(*fresh, text));
    sqlite3_set_auxdata(context, 0, fresh.release(), deletePattern);
}

} // namespace

void registerLike(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, like, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, like, nullptr, nullptr, nullptr);
}
