#include "data/foreign/MarcFile.h"
#include "data/DatabaseError.h"
#include "data/foreign/ForeignFile.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>

namespace {

const char RecordEnd = 0x1D;
const char FieldEnd = 0x1E;
const char SubfieldMark = 0x1F;
const int LeaderLength = 24;

const QStringList Suffixes{"mrc", "iso", "marc", "xml"};

bool digits(const char* at, int count) {
    return std::all_of(at, at + count, [](char c) { return c >= '0' && c <= '9'; });
}

int number(const char* at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (at[i] - '0');
    return value;
}

// A leader as ISO 2709 gives it: record length and base address in digits,
// indicator and subfield-code counts of 2.
bool looksLikeLeader(const char* at, qsizetype size) {
    return size >= LeaderLength && digits(at, 5) && at[10] == '2' && at[11] == '2' &&
           digits(at + 12, 5);
}

// The labels the window shows and the names YAZ's converter knows them by.
QByteArray yazName(const QString& label) {
    static const QHash<QString, QByteArray> names{
        {"marc-8", "marc8"}, {"iso5426", "iso5426"}, {"iso6937", "iso6937"}, {"utf-8", "utf8"}};
    return names.value(label, label.toLatin1());
}

struct Converter {
    yaz_iconv_t cd = nullptr;
    QString label;
    ~Converter() {
        if (cd)
            yaz_iconv_close(cd);
    }
    void set(const QString& wanted) {
        if (cd && label == wanted)
            return;
        if (cd)
            yaz_iconv_close(cd);
        cd = yaz_iconv_open("utf8", yazName(wanted).constData());
        if (!cd)
            throw DatabaseError("Unknown code page: " + wanted);
        label = wanted;
    }
};

// Converters of MARC-8 and ISO 5426 give a letter and its accent apart.
QString composed(QString text) {
    for (QChar c : std::as_const(text))
        if (c.unicode() >= 0x0300 && c.isMark())
            return text.normalized(QString::NormalizationForm_C);
    return text;
}

// Bytes in the converter's character set as text. A byte that is no
// character there, or a mark with no letter after it, is left out and the
// rest kept (YAZ's own conversion drops the whole text then). YAZ's MARC-8
// decoder reads a few bytes past a character cut at the end and then counts
// the bytes left below zero: it is given the bytes with NULs after them, and
// what is left is counted here from the end.
QString convert(yaz_iconv_t cd, const char* at, qsizetype size) {
    const QByteArray padded = QByteArray(at, size) + QByteArray(16, '\0');
    const char* end = padded.constData() + size;
    yaz_iconv(cd, nullptr, nullptr, nullptr, nullptr); // a fresh start
    QByteArray text;
    char buffer[1024];
    char* in = const_cast<char*>(padded.constData());
    for (;;) {
        size_t left = in < end ? size_t(end - in) : 0;
        char* out = buffer;
        size_t room = sizeof buffer;
        const bool flushing = left == 0;
        const size_t done = flushing ? yaz_iconv(cd, nullptr, nullptr, &out, &room)
                                     : yaz_iconv(cd, &in, &left, &out, &room);
        text.append(buffer, out - buffer);
        const bool full = done == size_t(-1) && yaz_iconv_error(cd) == YAZ_ICONV_E2BIG;
        if (flushing && !full)
            break;
        if (done == size_t(-1) && !full && in < end)
            ++in; // a byte that is no character: left out
    }
    return QString::fromUtf8(text);
}

// The file's records gathered into the table: columns numbered as they first
// occur, put in tag order at the end.
class Collector {
public:
    // The converter of the next records' texts from their character set;
    // none for UTF-8. YAZ is given none: with MARC-8 it reads a subfield
    // code that is a combining mark as the start of a longer character,
    // steps over the field's end and reads past the record.
    void setConverter(yaz_iconv_t cd) { m_cd = cd; }

    // One record as YAZ's line format writes it, with 0x1F before each
    // subfield code and 0x1E after each field: "001 x\x1E245 10\x1Fa T\x1E".
    void addLines(const char* text, qsizetype size) {
        std::vector<std::pair<int, QString>> record;
        const char* end = text + size;
        const char* line = static_cast<const char*>(memchr(text, '\n', size_t(size)));
        const char* at = line ? line + 1 : end; // after the leader
        while (at < end) {
            const char* stop = static_cast<const char*>(memchr(at, FieldEnd, size_t(end - at)));
            if (!stop)
                stop = end;
            while (at < stop && (*at == '\n' || *at == '\r'))
                ++at;
            addField(at, stop, record);
            at = stop + 1;
        }
        m_records.push_back(std::move(record));
    }
    void finish(MarcFile::Records& out) {
        std::vector<int> order(m_names.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(),
                  [this](int x, int y) { return m_names[size_t(x)] < m_names[size_t(y)]; });
        std::vector<int> place(m_names.size());
        for (size_t i = 0; i < order.size(); ++i) {
            place[size_t(order[i])] = int(i);
            out.columns << m_names[size_t(order[i])];
        }
        out.rows.reserve(m_records.size());
        for (const auto& record : m_records) {
            QStringList row(out.columns.size());
            for (const auto& [column, value] : record) {
                QString& cell = row[place[size_t(column)]];
                cell = cell.isEmpty() ? value : cell + "; " + value;
            }
            out.rows.push_back(std::move(row));
        }
        m_records.clear();
    }

private:
    int column(const char* tag, char code) {
        char key[4] = {tag[0], tag[1], tag[2], code};
        const QByteArray name(key, code ? 4 : 3);
        const auto found = m_columns.constFind(name);
        if (found != m_columns.constEnd())
            return found.value();
        const int index = int(m_names.size());
        m_columns.insert(name, index);
        m_names.push_back(QString::fromLatin1(name));
        return index;
    }
    void addField(const char* at, const char* stop, std::vector<std::pair<int, QString>>& record) {
        if (stop - at < 4)
            return;
        const char* tag = at;
        const char* mark = static_cast<const char*>(memchr(at, SubfieldMark, size_t(stop - at)));
        if (!mark) { // a control field: "001 value"
            record.emplace_back(column(tag, 0), text(at + 4, stop - at - 4));
            return;
        }
        while (mark && mark + 1 < stop) {
            const char* next =
                static_cast<const char*>(memchr(mark + 1, SubfieldMark, size_t(stop - mark - 1)));
            const char* valueEnd = next ? next : stop;
            const char* value = std::min(mark + 3, valueEnd); // after the code and its blank
            record.emplace_back(column(tag, mark[1]), text(value, valueEnd - value));
            mark = next;
        }
    }

    QString text(const char* at, qsizetype size) {
        return composed(m_cd ? convert(m_cd, at, size) : QString::fromUtf8(at, size));
    }

    yaz_iconv_t m_cd = nullptr;
    QHash<QByteArray, int> m_columns;
    std::vector<QString> m_names;
    std::vector<std::vector<std::pair<int, QString>>> m_records;
};

class MarcReader {
public:
    explicit MarcReader(const QString& file) : m_file(file), m_marc(yaz_marc_create()) {
        m_lines = wrbuf_alloc();
        yaz_marc_iconv(m_marc, nullptr); // the collector converts the texts
        yaz_marc_subfield_str(m_marc, "\x1F");
        yaz_marc_endline_str(m_marc, "\x1E");
    }
    ~MarcReader() {
        wrbuf_destroy(m_lines);
        yaz_marc_destroy(m_marc);
    }
    MarcFile::Records readIso2709(const QByteArray& data, const QString& characterSet);
    MarcFile::Records readXml(const QByteArray& data, const QString& characterSet);

    struct Raw {
        const char* at;
        int length;
        QByteArray tags; // three bytes per field
        QByteArray unimarcSets;
    };
    Raw check(const char* at, qsizetype left, int record) const;

private:
    [[noreturn]] void damaged(int record, const QString& what) const {
        throwDamaged(m_file, QString("запись %1: %2").arg(record).arg(what));
    }
    QString declaredSet(const Raw& raw) const;
    void collectCurrent(int record, Collector& collector);

    QString m_file;
    yaz_marc_t m_marc;
    WRBUF m_lines;
    Converter m_converter;
    MarcFile::Format m_format = MarcFile::Format::Marc21;
};

// Checks a record's structure as its leader and directory give it, so that a
// lying leader, a cut record or a damaged directory is told and not guessed at.
MarcReader::Raw MarcReader::check(const char* at, qsizetype left, int record) const {
    if (!looksLikeLeader(at, left)) {
        if (record == 1)
            throwDamaged(m_file, "файл не в формате MARC");
        damaged(record, left < LeaderLength ? "запись обрезана" : "маркер записи повреждён");
    }
    const int length = number(at, 5);
    const int base = number(at + 12, 5);
    if (length > left)
        damaged(record, QString("запись обрезана: длина в маркере %1, в файле осталось %2 байт")
                            .arg(length)
                            .arg(left));
    if (length <= LeaderLength || at[length - 1] != RecordEnd)
        damaged(record,
                QString("длина записи в маркере (%1) не совпадает с концом записи").arg(length));
    if (base <= LeaderLength || base >= length || at[base - 1] != FieldEnd)
        damaged(record, "справочник записи повреждён");
    const int lengthDigits = digits(at + 20, 1) && at[20] != '0' ? at[20] - '0' : 4;
    const int startDigits = digits(at + 21, 1) && at[21] != '0' ? at[21] - '0' : 5;
    const int entry = 3 + lengthDigits + startDigits;
    const int directory = base - 1 - LeaderLength;
    if (directory % entry != 0)
        damaged(record, "справочник записи повреждён");
    Raw raw{at, length, {}, {}};
    for (int e = 0; e < directory / entry; ++e) {
        const char* item = at + LeaderLength + e * entry;
        if (!digits(item + 3, lengthDigits + startDigits))
            damaged(record, "справочник записи повреждён");
        const int size = number(item + 3, lengthDigits);
        const int start = number(item + 3 + lengthDigits, startDigits);
        if (size < 1 || base + start + size > length - 1 || at[base + start + size - 1] != FieldEnd)
            damaged(record,
                    QString("поле %1 выходит за пределы записи").arg(QString::fromLatin1(item, 3)));
        raw.tags += QByteArray(item, 3);
        if (QByteArray(item, 3) == "100") {
            const QByteArray data(at + base + start, size - 1);
            const int a = data.indexOf(QByteArray(1, SubfieldMark) + 'a');
            if (a >= 0)
                raw.unimarcSets = data.mid(a + 2 + 26, 4);
        }
    }
    return raw;
}

// MARC 21 names its set in leader position 9; UNIMARC and RUSMARC in
// 100$a/26-29 (50 Unicode, 89 code page 1251, 79 code page 866).
QString MarcReader::declaredSet(const Raw& raw) const {
    if (m_format == MarcFile::Format::Marc21)
        return raw.at[9] == 'a' ? QString("utf-8") : QString("marc-8");
    const QByteArray& sets = raw.unimarcSets;
    for (int i = 0; i + 2 <= sets.size(); i += 2) {
        const QByteArray code = sets.mid(i, 2);
        if (code == "50")
            return "utf-8";
        if (code == "89")
            return "cp1251";
        if (code == "79")
            return "cp866";
    }
    return sets.isEmpty() ? QString() : QString("iso5426");
}

void MarcReader::collectCurrent(int record, Collector& collector) {
    wrbuf_rewind(m_lines);
    if (yaz_marc_write_line(m_marc, m_lines) != 0)
        damaged(record, "запись не читается");
    collector.addLines(wrbuf_buf(m_lines), qsizetype(wrbuf_len(m_lines)));
}

// The format is told by the first record: UNIMARC and RUSMARC put the title
// in 200, MARC 21 in 245.
MarcFile::Format formatOfTags(const QByteArray& tags) {
    bool title245 = false, title200 = false;
    for (int i = 0; i + 3 <= tags.size(); i += 3) {
        title245 = title245 || tags.mid(i, 3) == "245";
        title200 = title200 || tags.mid(i, 3) == "200";
    }
    return title200 && !title245 ? MarcFile::Format::Unimarc : MarcFile::Format::Marc21;
}

MarcFile::Records MarcReader::readIso2709(const QByteArray& data, const QString& characterSet) {
    MarcFile::Records out;
    Collector collector;
    const char* at = data.constData();
    qsizetype left = data.size();
    for (int record = 1;; ++record) {
        // Some writers end each record with a line break.
        while (left > 0 && (*at == '\n' || *at == '\r')) {
            ++at;
            --left;
        }
        if (left == 0)
            break;
        const Raw raw = check(at, left, record);
        if (record == 1)
            m_format = formatOfTags(raw.tags);
        const QString declared = declaredSet(raw);
        if (record == 1)
            out.declared = declared;
        const QString set = !characterSet.isEmpty() ? characterSet
                            : declared.isEmpty()    ? QString("iso5426")
                                                    : declared;
        if (record == 1)
            out.used = set;
        // UTF-8 records need no conversion.
        if (set == "utf-8") {
            collector.setConverter(nullptr);
        } else {
            m_converter.set(set);
            collector.setConverter(m_converter.cd);
        }
        yaz_marc_reset(m_marc);
        if (yaz_marc_read_iso2709(m_marc, raw.at, raw.length) <= 0)
            damaged(record, "запись не читается");
        collectCurrent(record, collector);
        at += raw.length;
        left -= raw.length;
    }
    out.format = m_format;
    if (out.used.isEmpty())
        out.used = characterSet.isEmpty() ? QString("utf-8") : characterSet;
    collector.finish(out);
    return out;
}

bool isRecordElement(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "record") == 0;
}

MarcFile::Records MarcReader::readXml(const QByteArray& data, const QString& characterSet) {
    MarcFile::Records out;
    const QByteArray encoding = characterSet.isEmpty()            ? QByteArray()
                                : yazName(characterSet) == "utf8" ? QByteArray("UTF-8")
                                                                  : characterSet.toLatin1();
    xmlDoc* doc = xmlReadMemory(data.constData(), int(data.size()), nullptr,
                                encoding.isEmpty() ? nullptr : encoding.constData(),
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const auto freeing = qScopeGuard([doc] { xmlFreeDoc(doc); });
    if (!doc)
        throwDamaged(m_file, "файл не в формате MARCXML");
    out.declared = doc->encoding
                       ? QString::fromLatin1(reinterpret_cast<const char*>(doc->encoding)).toLower()
                       : QString("utf-8");
    if (out.declared == "utf8")
        out.declared = "utf-8";
    out.used = characterSet.isEmpty() ? out.declared : characterSet;
    const xmlNode* root = xmlDocGetRootElement(doc);
    std::vector<const xmlNode*> records;
    if (root && isRecordElement(root)) {
        records.push_back(root);
    } else if (root && xmlStrcmp(root->name, BAD_CAST "collection") == 0) {
        for (const xmlNode* node = root->children; node; node = node->next)
            if (isRecordElement(node))
                records.push_back(node);
    } else {
        throwDamaged(m_file, "файл не в формате MARCXML");
    }
    Collector collector;
    // libxml2 gave the texts in UTF-8.
    for (size_t i = 0; i < records.size(); ++i) {
        const int record = int(i) + 1;
        yaz_marc_reset(m_marc);
        if (yaz_marc_read_xml(m_marc, records[i]) != 0)
            damaged(record, "запись не читается");
        collectCurrent(record, collector);
    }
    collector.finish(out);
    out.format = out.columns.contains("200a") && !out.columns.contains("245a")
                     ? MarcFile::Format::Unimarc
                     : MarcFile::Format::Marc21;
    return out;
}

} // namespace

namespace MarcFile {

bool isMarcFile(const QString& path) {
    const QFileInfo info(path);
    if (Suffixes.contains(info.suffix().toLower()))
        return true;
    if (!info.suffix().isEmpty() || !info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(LeaderLength);
    return looksLikeLeader(start.constData(), start.size());
}

QStringList characterSets() {
    return {"marc-8", "iso5426", "iso6937", "utf-8", "cp1251", "cp866", "koi8-r"};
}

Records read(const QString& path, const QString& characterSet) {
    const QByteArray data = readWholeFile(path);
    MarcReader reader(path);
    const bool xml = QFileInfo(path).suffix().compare("xml", Qt::CaseInsensitive) == 0;
    return xml ? reader.readXml(data, characterSet) : reader.readIso2709(data, characterSet);
}

QString lines(const QByteArray& data, const QString& characterSet) {
    yaz_marc_t marc = yaz_marc_create();
    WRBUF text = wrbuf_alloc();
    const auto freeing = qScopeGuard([&] {
        wrbuf_destroy(text);
        yaz_marc_destroy(marc);
    });
    Converter converter;
    int read = -1;
    if (data.trimmed().startsWith('<')) {
        xmlDoc* doc = xmlReadMemory(data.constData(), int(data.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        const auto freeDoc = qScopeGuard([doc] { xmlFreeDoc(doc); });
        const xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
        if (root && isRecordElement(root))
            read = yaz_marc_read_xml(marc, root);
    } else {
        // YAZ reads past the end of a record whose directory lies: the
        // record is checked as the reader checks it first.
        int length = 0;
        try {
            length = MarcReader(QString()).check(data.constData(), data.size(), 1).length;
        } catch (const DatabaseError&) {
            return {};
        }
        if (!characterSet.isEmpty() && characterSet != "utf-8")
            converter.set(characterSet);
        yaz_marc_iconv(marc, nullptr); // converted whole below, as the reader does
        read = yaz_marc_read_iso2709(marc, data.constData(), length) > 0 ? 0 : -1;
    }
    if (read != 0 || yaz_marc_write_line(marc, text) != 0)
        return {};
    return converter.cd ? convert(converter.cd, wrbuf_buf(text), qsizetype(wrbuf_len(text)))
                        : QString::fromUtf8(wrbuf_buf(text), int(wrbuf_len(text)));
}

Records readData(const QByteArray& data, const QString& source, const QString& characterSet) {
    MarcReader reader(source);
    const bool xml = data.trimmed().startsWith('<');
    return xml ? reader.readXml(data, characterSet) : reader.readIso2709(data, characterSet);
}

} // namespace MarcFile
