/*
 * Turns a path and its query into a finished reply, a page or JSON. answer() calls route(), which
 * picks a page method; that method checks its parameters, reads books through m_reader or headings
 * from the clas folder, and builds the text with the helpers at the top. What cannot be answered
 * is thrown as a Refusal and becomes an error reply in answer(), so page methods must run beneath
 * it. Searches and headings share listBooks() for paging. Text from the database or the request is
 * escaped where it enters markup, except titles, which Html::page() escapes itself.
 */
#include "web/Catalogue.h"
#include "data/DatabaseError.h"
#include "text/ClassificationText.h"
#include "text/TextFile.h"
#include "web/Html.h"
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <cstdio>

namespace {

const QByteArray HtmlType = "text/html; charset=utf-8";
const QByteArray JsonType = "application/json; charset=utf-8";

// A request the catalogue cannot answer with what was asked: its status and
// the Russian sentence the page shows.
struct Refusal {
    // Used as the reply's HTTP status, so it must be an error code: 400 for a bad parameter, 404
    // for something that is not there.
    int status;
    QString message;
};

// The text of a search field: at most LongestQuery characters, no control
// characters, nothing that was not UTF-8 (the decoder's replacement character).
QString field(const QUrlQuery& query, const QString& name) {
    // A missing parameter and one of blanks alone both come out empty, which callers take as "not
    // given". Trimming comes first, so outer blanks do not count towards the limit.
    const QString value = query.queryItemValue(name, QUrl::FullyDecoded).trimmed();
    if (value.size() > WebCatalogue::LongestQuery)
        throw Refusal{400, QString("Запрос длиннее %1 знаков.").arg(WebCatalogue::LongestQuery)};
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::ReplacementCharacter)
            throw Refusal{400, "В запросе недопустимые знаки."};
    return value;
}

// A whole number in [low, high]; empty text gives the fallback.
int number(const QString& text, int low, int high, int fallback, const QString& refusal) {
    // The fallback is not checked against the range, so a caller can pass a value outside it, such
    // as -1 for a year, to tell "not given" from any number typed.
    if (text.isEmpty())
        return fallback;
    // Nine digits at most keep toInt() from overflowing: 999999999 is below 2147483647. A minus
    // sign gets through here and is left to the range check, so "-5" for a year is refused there.
    static const QRegularExpression digits("^-?[0-9]{1,9}$");
    if (!digits.match(text).hasMatch())
        throw Refusal{400, refusal};
    const int value = text.toInt();
    if (value < low || value > high)
        throw Refusal{400, refusal};
    return value;
}

QString cell(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// A book is out when NUMBERG holds a number other than zero; both null and 0 mean it is on the
// shelf. The page, the badge and the JSON all decide by this one test.
bool onLoan(const QVariant& numberg) {
    return !numberg.isNull() && numberg.toLongLong() != 0;
}

QString availability(const QVariant& numberg) {
    return onLoan(numberg) ? QStringLiteral("выдана") : QStringLiteral("на полке");
}

// The classes "out" and "shelf" choose the colours in Html::style(), so a new name here needs a
// rule there.
QString statusBadge(const QVariant& numberg) {
    return QString("<span class=\"status %1\">%2</span>")
        .arg(onLoan(numberg) ? "out" : "shelf", availability(numberg));
}

// A null column stays null in the JSON instead of turning into 0, so a client can tell an unknown
// year from year 0.
QJsonValue jsonNumber(const QVariant& value) {
    return value.isNull() ? QJsonValue() : QJsonValue(value.toLongLong());
}

QJsonValue jsonText(const QVariant& value) {
    return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

WebReply json(const QJsonObject& object, int status = 200) {
    return {status, JsonType, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

// Takes the path decoded and percent-encodes it, so a file name with blanks or Cyrillic letters
// can be passed as it is. The result still needs Html::escape() in an attribute, because "&"
// separates the parameters.
QString link(const QString& path, const QUrlQuery& query) {
    QUrl url;
    url.setPath(path);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Page links: the first and the last, and the pages around the current one.
QString pageLinks(const QString& path, QUrlQuery query, int page, int pages) {
    if (pages <= 1)
        return {};
    QString html = "<nav class=\"pages\" id=\"pages\">";
    int shown = 0;
    // Pages up to three away from the current one are listed, besides the first and the last. For
    // page 10 of 20 that gives 1 … 7 8 9 10 11 12 13 … 20.
    for (int p = 1; p <= pages; ++p) {
        if (p != 1 && p != pages && qAbs(p - page) > 3) {
            // shown is -1 while a gap is being skipped, so a run of left-out pages gives a single
            // ellipsis; the next listed page resets it and the gap on the other side gets its own.
            if (shown != -1)
                html += "<span>…</span>";
            shown = -1;
            continue;
        }
        shown = p;
        if (p == page) {
            html += QString("<strong>%1</strong>").arg(p);
            continue;
        }
        // The same query object serves all the links, so the number put in for the previous link
        // has to go before the next is added.
        query.removeAllQueryItems("page");
        query.addQueryItem("page", QString::number(p));
        html += QString("<a href=\"%1\"%3>%2</a>")
                    .arg(Html::escape(link(path, query)))
                    .arg(p)
                    .arg(p == page + 1 ? " rel=\"next\"" : "");
    }
    return html + "</nav>\n";
}

// The columns of a result line, in this order.
const char* const ListColumns = "NUMBERB, NAMEB, AVTOR, YEARB, PABLICY, CODD, KODM, NUMBERG";

// Reads the row by position, in the order of ListColumns: 0 is the book's number and 7 is NUMBERG.
// Changing that list means changing the indexes here and in resultJson().
QString resultItem(const ReadOnlyLibrary::Row& row) {
    QString meta;
    const auto add = [&meta](const QString& label, const QVariant& value) {
        // Empty columns add no span, so the line shows neither a label without a value nor a stray
        // separator.
        if (!cell(value).isEmpty())
            meta += QString("<span>%1%2</span>").arg(label, Html::escape(cell(value)));
    };
    add("", row[2]);
    add("", row[3]);
    add("", row[4]);
    add("код ", row[5]);
    add("место ", row[6]);
    // The number is filled in first, and the texts then go in together in one arg() call. That
    // call replaces its markers in a single pass, so a title that itself contains "%3" is left as
    // it is.
    return QString("<li class=\"result\"><a class=\"title\" href=\"/book/%1\">%2</a> %3"
                   "<div class=\"meta\">%4</div></li>\n")
        .arg(row[0].toLongLong())
        .arg(Html::escape(cell(row[1]).isEmpty() ? "(без названия)" : cell(row[1])),
             statusBadge(row[7]), meta);
}

QJsonObject resultJson(const ReadOnlyLibrary::Row& row) {
    return {{"number", jsonNumber(row[0])},  {"title", jsonText(row[1])},
            {"authors", jsonText(row[2])},   {"year", jsonNumber(row[3])},
            {"publisher", jsonText(row[4])}, {"code", jsonText(row[5])},
            {"place", jsonText(row[6])},     {"onLoan", onLoan(row[7])},
            {"status", availability(row[7])}};
}

// One page of a list of books: the rows and the count of all, from one read.
struct BookList {
    QList<ReadOnlyLibrary::Row> rows;
    int total = 0;
    int pages = 0;
};

// Reads one page of the books a condition selects, ordered as given; a page
// beyond the last is unknown. The condition's parameters come first.
BookList listBooks(ReadOnlyLibrary& library, const QString& condition, QVariantList values,
                   const QString& order, int page) {
    // The condition is empty or starts with " WHERE", because it is glued straight to the table's
    // name. The order may name only columns from ListColumns, as it sorts the rows of found and
    // not the table. Both become SQL text, so anything from the request has to travel in values.
    BookList list;
    // The offset takes the number after the condition's own parameters: with three values it is
    // $4, and page 3 binds 40 to it.
    const int offsetParameter = int(values.size()) + 1;
    values << qint64(page - 1) * WebCatalogue::PageSize;
    library.read([&](ReadOnlyLibrary::Reader& reader) {
        // One pass over the table gives the page and the count: the found rows
        // are kept once, then counted and ordered.
        const QList<ReadOnlyLibrary::Row> rows = reader.select(
            QString("WITH found AS MATERIALIZED (SELECT %1 FROM DBOOK%2) SELECT %1, (SELECT "
                    "COUNT(*) FROM found) FROM found ORDER BY %3 LIMIT %4 OFFSET $%5")
                .arg(ListColumns, condition, order)
                .arg(WebCatalogue::PageSize)
                .arg(offsetParameter),
            values);
        // Each row carries the total as an extra last column. It is taken off here, so the rows
        // that leave this method have just the columns of ListColumns.
        for (ReadOnlyLibrary::Row row : rows) {
            list.total = int(row.takeLast().toLongLong());
            list.rows << row;
        }
        // No rows means either that nothing matches or that the offset lies past the end. The
        // total travels only with rows, so it has to be counted separately to tell the two apart.
        if (!rows.isEmpty())
            return;
        // The count has no OFFSET, so the parameter added for it must be removed to match the
        // statement.
        values.removeLast(); // a page past the end: the count alone
        list.total = int(reader.select("SELECT COUNT(*) FROM DBOOK" + condition, values)
                             .first()[0]
                             .toLongLong());
    });
    // Rounds up: 41 books give (41 + 19) / 20 = 3 pages, 40 give 2 and none give 0.
    list.pages = (list.total + WebCatalogue::PageSize - 1) / WebCatalogue::PageSize;
    // Page 1 is let through even when there are 0 pages, so a search that finds nothing shows an
    // empty list and not an error.
    if (page > 1 && page > list.pages)
        throw Refusal{404, "Такой страницы в списке нет."};
    return list;
}

// Classification files of the clas folder, by their exact names.
QStringList classificationFiles(const QString& folder) {
    // A missing clas folder gives an empty list, which leads to the "no classifications" page. The
    // order ignores case, but contains() on this list compares names exactly.
    return QDir(QDir(folder).filePath("clas"))
        .entryList({"*.lbr"}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
}

// The headings of a classification the request names; it must be one of the
// files of clas (the name from the request never becomes a path of its own).
Headings headingsOf(const QString& folder, const QString& file) {
    if (!classificationFiles(folder).contains(file))
        throw Refusal{404, "Такой классификации нет."};
    return readClassification(QDir(QDir(folder).filePath("clas")).filePath(file));
}

QString headingName(const Heading& heading) {
    return heading.name.isEmpty() ? QStringLiteral("(без названия)") : heading.name;
}

// The positions from the root down to the heading at position k.
QList<int> pathTo(const Headings& headings, int k) {
    // Headings stand in file order, each below its parent and one level or more deeper, so the
    // nearest earlier heading of smaller depth is the parent. For depths 0 1 2 1 2 and k = 4 the
    // walk back takes 3 (depth 1), passes 2 and 1, takes 0 and stops: the path is 0, 3, 4. The
    // caller makes sure k is a valid position.
    QList<int> path{k};
    for (int i = k - 1; i >= 0 && headings[path.first()].depth > 0; --i)
        if (headings[i].depth < headings[path.first()].depth)
            path.prepend(i);
    return path;
}

// The positions of the headings directly below the one at k (-1: the roots).
QList<int> childrenOf(const Headings& headings, int k) {
    // For depths 0 1 2 1 0 and k = 0 the wanted depth is 1: positions 1 and 3 are taken, 2 is
    // deeper and passed over, and 4 ends the subtree. With k = -1 the scan starts at 0 and looks
    // for depth 0, and since no depth of a root is lower it runs to the end.
    const int depth = k < 0 ? 0 : headings[k].depth + 1;
    QList<int> children;
    for (int i = k + 1; i < headings.size(); ++i) {
        if (headings[i].depth < depth)
            break;
        if (headings[i].depth == depth)
            children << i;
    }
    return children;
}

QString headingLink(const QString& file, int k, const QString& text) {
    QUrlQuery query;
    query.addQueryItem("node", QString::number(k));
    return QString("<a href=\"%1\">%2</a>")
        .arg(Html::escape(link("/clas/" + file, query)), Html::escape(text));
}

} // namespace

// The constructor checks all the parameters and throws a Refusal at the first bad one, so a Search
// that exists is valid and no query is run for a bad request.
struct WebCatalogue::Search {
    QString title;
    QString author;
    QString code;
    int from = 0;
    int to = 0;
    bool byYear = false;
    int page = 1;
    QUrlQuery echo; // the criteria, for the page links

    explicit Search(const QUrlQuery& query) {
        title = field(query, "q");
        author = field(query, "author");
        code = field(query, "code");
        const QString yearRefusal = "Год должен быть числом от 0 до 9999.";
        // -1 stands for "no limit", because 0 is a year that can be asked for. A start later than
        // the end is not refused; the two conditions simply match no book.
        from = number(field(query, "from"), 0, 9999, -1, yearRefusal);
        to = number(field(query, "to"), 0, 9999, -1, yearRefusal);
        const QString sort = field(query, "sort");
        if (!sort.isEmpty() && sort != "title" && sort != "year")
            throw Refusal{400, "Сортировка бывает только по названию (title) или по году (year)."};
        byYear = sort == "year";
        page = number(field(query, "page"), 1, 1000000, 1,
                      "Номер страницы должен быть целым числом больше нуля.");
        for (const char* name : {"q", "author", "code", "from", "to", "sort"})
            if (!field(query, name).isEmpty())
                echo.addQueryItem(name, field(query, name));
    }

    // The WHERE clause with its parameters: every word of the title and of
    // the authors, matched by the program's LIKE (case folded for every
    // alphabet, as the book window's search); the code exactly.
    QString condition(QVariantList& values) const {
        // Each value is appended first and its parameter numbered by the new size, so numbers and
        // values cannot drift apart. Two title words and a code give NAMEB LIKE $1 AND NAMEB LIKE
        // $2 AND CODD = $3. With no criteria the clause is empty and all books are listed.
        QStringList terms;
        const auto words = [&](const QString& column, const QString& text) {
            for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
                values << QString('%' + word + '%');
                terms << QString("%1 LIKE $%2").arg(column).arg(values.size());
            }
        };
        words("NAMEB", title);
        words("AVTOR", author);
        if (!code.isEmpty()) {
            values << code;
            terms << QString("CODD = $%1").arg(values.size());
        }
        // A book whose YEARB is null fails either comparison, so setting just one limit already
        // leaves out books without a year.
        if (from >= 0) {
            values << qint64(from);
            terms << QString("YEARB >= $%1").arg(values.size());
        }
        if (to >= 0) {
            values << qint64(to);
            terms << QString("YEARB <= $%1").arg(values.size());
        }
        return terms.isEmpty() ? QString() : " WHERE " + terms.join(" AND ");
    }

    QString order() const {
        // Books without a year sort as year 0, ahead of the dated ones. NUMBERB settles equal
        // titles, so that such books keep their places from one page to the next.
        return byYear ? "COALESCE(YEARB, 0), COALESCE(NAMEB, ''), NUMBERB"
                      : "COALESCE(NAMEB, ''), NUMBERB";
    }
};

WebCatalogue::WebCatalogue(const QString& startFolder, const QString& libraryName, int busyTimeout)
    : m_folder(startFolder), m_library(libraryName), m_reader(startFolder, busyTimeout) {}

// Static, so an error page can be made without a WebCatalogue, whose construction opens the
// library. The message is plain text and is escaped here.
WebReply WebCatalogue::plainError(const QString& libraryName, int status, const QString& message) {
    static const QHash<int, QString> titles = {
        {400, "Неверный запрос"},        {404, "Не найдено"},     {405, "Метод не поддерживается"},
        {413, "Слишком длинный запрос"}, {500, "Ошибка сервера"}, {503, "Библиотека занята"}};
    const QString title = titles.value(status, "Ошибка");
    return {status, HtmlType,
            Html::page(libraryName, title,
                       QString("<p class=\"error\" id=\"error\">%1</p>\n<p><a href=\"/\">На "
                               "страницу поиска</a></p>\n")
                           .arg(Html::escape(message)))};
}

WebReply WebCatalogue::errorPage(int status, const QString& message) const {
    return plainError(m_library, status, message);
}

WebReply WebCatalogue::answer(const QString& path, const QUrlQuery& query) {
    // Decided from the path before routing, so a client of the API gets its errors as JSON even
    // for an unknown address under /api/.
    const bool api = path.startsWith("/api/");
    const auto refuse = [&](int status, const QString& message) {
        return api ? json({{"error", message}}, status) : errorPage(status, message);
    };
    try {
        return route(path, query);
    } catch (const Refusal& refusal) {
        return refuse(refusal.status, refusal.message);
    } catch (const DatabaseError& error) {
        // The detailed message goes to stderr only; the visitor gets a general sentence. A busy
        // library is told apart as 503, since trying again shortly may succeed.
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        if (error.busy())
            return refuse(503, "Библиотека сейчас занята: идёт запись. Повторите через "
                               "несколько секунд.");
        return refuse(500, "Каталог сейчас не читается. Повторите позже или сообщите "
                           "библиотекарю.");
    } catch (const FileError& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return refuse(500, "Файл классификации не читается. Сообщите библиотекарю.");
    }
}

WebReply WebCatalogue::answer(const QUrl& url) {
    // A form sends its blanks as "+"; a "+" typed by the user comes as %2B.
    return answer(url.path(QUrl::FullyDecoded),
                  QUrlQuery(url.query(QUrl::FullyEncoded).replace('+', "%20")));
}

WebReply WebCatalogue::route(const QString& path, const QUrlQuery& query) {
    // The first group tells JSON from a page: "/api/book/17" captures "api/" and "17", "/book/17"
    // an empty group and "17". The number may be empty or not a number, so that bookPage() can
    // refuse it with a 400 that explains, where a stricter pattern would end in a plain 404.
    static const QRegularExpression book("^/(api/)?book/([^/]*)$");
    static const QRegularExpression heading("^/clas/([^/]+)$");
    if (path == "/")
        return startPage();
    if (path == "/style.css")
        return {200, "text/css; charset=utf-8", Html::style()};
    if (path == "/search" || path == "/api/search")
        return searchPage(query, path == "/api/search");
    if (const auto match = book.match(path); match.hasMatch())
        return bookPage(match.captured(2), !match.captured(1).isEmpty());
    if (path == "/clas" || path == "/clas/")
        return classificationsPage();
    if (const auto match = heading.match(path); match.hasMatch())
        return headingPage(match.captured(1), query);
    throw Refusal{404, "Такой страницы нет."};
}

namespace {

QString searchForm(const QUrlQuery& query) {
    // Shows the text as it was typed, so it must be escaped for the quoted value attributes.
    const auto value = [&query](const char* name) {
        return Html::escape(query.queryItemValue(name, QUrl::FullyDecoded));
    };
    const bool byYear = query.queryItemValue("sort") == "year";
    // The maxlength of 200 repeats LongestQuery by hand, so the two change together. The form has
    // no page field: a new search starts at page 1.
    return QString("<form class=\"search\" action=\"/search\" method=\"get\" id=\"search\">\n"
                   "<label>Слова названия<input type=\"search\" name=\"q\" id=\"q\" "
                   "maxlength=\"200\" value=\"%1\"></label>\n"
                   "<label>Автор<input type=\"search\" name=\"author\" id=\"author\" "
                   "maxlength=\"200\" value=\"%2\"></label>\n"
                   "<label>Код книги<input type=\"search\" name=\"code\" id=\"code\" "
                   "maxlength=\"200\" value=\"%3\"></label>\n"
                   "<div class=\"years\"><label>Год с<input type=\"text\" inputmode=\"numeric\" "
                   "name=\"from\" id=\"from\" maxlength=\"4\" value=\"%4\"></label>\n"
                   "<label>по<input type=\"text\" inputmode=\"numeric\" name=\"to\" id=\"to\" "
                   "maxlength=\"4\" value=\"%5\"></label></div>\n"
                   "<label>Порядок<select name=\"sort\" id=\"sort\">"
                   "<option value=\"title\"%6>по названию</option>"
                   "<option value=\"year\"%7>по году</option></select></label>\n"
                   "<button type=\"submit\" id=\"find\">Найти</button>\n</form>\n")
        .arg(value("q"), value("author"), value("code"), value("from"), value("to"),
             byYear ? "" : " selected", byYear ? " selected" : "");
}

} // namespace

WebReply WebCatalogue::startPage() const {
    return {200, HtmlType,
            Html::page(m_library, "Поиск книг",
                       searchForm({}) + "<p>Книги можно искать по словам названия, по автору, "
                                        "по коду и по годам издания, в любом сочетании, или "
                                        "выбрать по <a href=\"/clas\">классификациям</a>.</p>\n")};
}

WebReply WebCatalogue::searchPage(const QUrlQuery& query, bool asJson) {
    const Search search(query);
    QVariantList values;
    // condition() fills values, so it needs a statement of its own before listBooks(): arguments
    // of one call are evaluated in no fixed order, and values could be copied while still empty.
    const QString condition = search.condition(values);
    const BookList list = listBooks(m_reader, condition, values, search.order(), search.page);
    if (asJson) {
        QJsonArray books;
        for (const ReadOnlyLibrary::Row& row : list.rows)
            books << resultJson(row);
        return json({{"total", list.total},
                     {"page", search.page},
                     {"pages", list.pages},
                     {"perPage", PageSize},
                     {"books", books}});
    }
    QString body = searchForm(query);
    body += QString("<p class=\"count\" id=\"count\" data-total=\"%1\">Найдено книг: %1</p>\n")
                .arg(list.total);
    if (!list.rows.isEmpty()) {
        // Numbering continues across pages: page 3 starts at (3 - 1) * 20 + 1 = 41.
        body += QString("<ol class=\"results\" id=\"results\" start=\"%1\">\n")
                    .arg((search.page - 1) * PageSize + 1);
        for (const ReadOnlyLibrary::Row& row : list.rows)
            body += resultItem(row);
        body += "</ol>\n";
    }
    QUrlQuery echo = search.echo;
    body += pageLinks("/search", echo, search.page, list.pages);
    return {200, HtmlType, Html::page(m_library, "Результаты поиска", body)};
}

struct WebCatalogue::Book {
    ReadOnlyLibrary::Row row;
    QList<ReadOnlyLibrary::Row> filed; // NAMEK, KOD
};

WebReply WebCatalogue::bookPage(const QString& text, bool asJson) {
    // Empty text gives 0, which lies outside the accepted range, and is refused just below with
    // the same sentence.
    const int numberb =
        number(text, 1, 999999999, 0, "Номер книги должен быть целым числом больше нуля.");
    if (numberb == 0)
        throw Refusal{400, "Номер книги должен быть целым числом больше нуля."};
    Book book;
    m_reader.read([&](ReadOnlyLibrary::Reader& reader) {
        // The columns are used by position further down: 0 to 11 match the labels array in order,
        // and 12 is NUMBERG. A new column has to be added in all three places.
        const QList<ReadOnlyLibrary::Row> rows =
            reader.select("SELECT NAMEB, AVTOR, YEARB, PABLICY, VOLUME, LANG, CODD, KOD2, KODM, "
                          "PEREPL, PRIMAB1, ANNOT, NUMBERG FROM DBOOK WHERE NUMBERB = $1 LIMIT 1",
                          {qint64(numberb)});
        // Leaves book.row empty, which is how the code after the read knows that there is no such
        // book.
        if (rows.isEmpty())
            return;
        book.row = rows.first();
        book.filed = reader.select(
            "SELECT DISTINCT NAMEK, KOD FROM CLASB WHERE NUMBERB = $1 ORDER BY NAMEK, KOD",
            {qint64(numberb)});
    });
    if (book.row.isEmpty())
        throw Refusal{404, QString("Книги с номером %1 в каталоге нет.").arg(numberb)};
    const ReadOnlyLibrary::Row& r = book.row;

    // The headings, each as its path from the root, of the files that still hold it.
    const QStringList files = classificationFiles(m_folder);
    QHash<QString, Headings> trees;
    QJsonArray headingsJson;
    QString headingsHtml;
    for (const ReadOnlyLibrary::Row& filed : book.filed) {
        const QString file = cell(filed[0]);
        const int k = int(filed[1].toLongLong());
        if (!files.contains(file))
            continue;
        // A book can be filed several times in one classification, so each file is read once per
        // request and kept here.
        if (!trees.contains(file))
            trees.insert(file, readClassification(QDir(m_folder).filePath("clas/" + file)));
        const Headings& tree = trees[file];
        // KOD is a position in the file, which may have become shorter since the book was filed.
        // The check must come before pathTo(), which indexes without one.
        if (k < 0 || k >= tree.size())
            continue;
        QJsonArray pathJson;
        QStringList pathHtml;
        for (int p : pathTo(tree, k)) {
            pathJson << headingName(tree[p]);
            pathHtml << headingLink(file, p, headingName(tree[p]));
        }
        headingsJson << QJsonObject{{"classification", file}, {"node", k}, {"path", pathJson}};
        headingsHtml += QString("<li><span class=\"classification\">%1</span>: %2</li>\n")
                            .arg(Html::escape(file), pathHtml.join(" › "));
    }
    if (asJson)
        return json({{"number", numberb},
                     {"title", jsonText(r[0])},
                     {"authors", jsonText(r[1])},
                     {"year", jsonNumber(r[2])},
                     {"publisher", jsonText(r[3])},
                     {"pages", jsonNumber(r[4])},
                     {"language", jsonText(r[5])},
                     {"code", jsonText(r[6])},
                     {"specialCode", jsonText(r[7])},
                     {"place", jsonText(r[8])},
                     {"binding", jsonText(r[9])},
                     {"note", jsonText(r[10])},
                     {"annotation", jsonText(r[11])},
                     {"onLoan", onLoan(r[12])},
                     {"status", availability(r[12])},
                     {"headings", headingsJson}});
    static const char* const labels[] = {"Название",  "Авторы",   "Год",        "Издательство",
                                         "Страниц",   "Язык",     "Код",        "Особый код",
                                         "Код места", "Переплёт", "Примечание", "Аннотация"};
    QString body = "<dl class=\"book\" id=\"book\">\n";
    for (int i = 0; i < 12; ++i)
        body += QString("<dt>%1</dt><dd>%2</dd>\n").arg(labels[i], Html::escape(cell(r[i])));
    body += QString("<dt>Наличие</dt><dd id=\"status\">%1</dd>\n</dl>\n").arg(statusBadge(r[12]));
    body += "<h2>Классификация</h2>\n";
    body += headingsHtml.isEmpty()
                ? QString("<p>Книга не отнесена ни к одному разделу.</p>\n")
                : "<ul class=\"headings\" id=\"headings\">\n" + headingsHtml + "</ul>\n";
    // Left unescaped, because Html::page() escapes the title; doing it here too would show
    // entities to the visitor.
    const QString title = cell(r[0]).isEmpty() ? "(без названия)" : cell(r[0]);
    return {200, HtmlType, Html::page(m_library, title, body)};
}

WebReply WebCatalogue::classificationsPage() {
    QString body;
    const QStringList files = classificationFiles(m_folder);
    if (files.isEmpty())
        body = "<p>Классификаций нет.</p>\n";
    else {
        body = "<ul class=\"tree\" id=\"classifications\">\n";
        for (const QString& file : files)
            body += QString("<li><a href=\"%1\">%2</a></li>\n")
                        .arg(Html::escape(link("/clas/" + file, {})), Html::escape(file));
        body += "</ul>\n";
    }
    return {200, HtmlType, Html::page(m_library, "Классификации", body)};
}

// Without a node this is the top of the classification: k is -1, the path ends at the file's name
// and the list holds the roots. With a node it shows the path to that heading, the headings
// directly below it and a page of its books.
WebReply WebCatalogue::headingPage(const QString& file, const QUrlQuery& query) {
    const Headings tree = headingsOf(m_folder, file);
    const QString nodeText = field(query, "node");
    const int k = number(nodeText, 0, 999999999, -1, "Номер раздела должен быть числом.");
    // -1 passes, even for a file without headings. With three headings node=2 is the last valid
    // one and node=3 gives 404.
    if (k >= tree.size())
        throw Refusal{404, "Такого раздела в классификации нет."};
    QString body = QString("<p class=\"path\" id=\"path\"><a href=\"/clas\">Классификации</a> › "
                           "<a href=\"%1\">%2</a>")
                       .arg(Html::escape(link("/clas/" + file, {})), Html::escape(file));
    for (int p : k < 0 ? QList<int>() : pathTo(tree, k))
        body += " › " + headingLink(file, p, headingName(tree[p]));
    body += "</p>\n";
    const QList<int> children = childrenOf(tree, k);
    if (!children.isEmpty()) {
        body += "<h2>Разделы</h2>\n<ul class=\"tree\" id=\"subheadings\">\n";
        for (int c : children)
            body += "<li>" + headingLink(file, c, headingName(tree[c])) + "</li>\n";
        body += "</ul>\n";
    }
    const QString title = k < 0 ? file : headingName(tree[k]);
    // No books belong to the top itself, so the reply ends here, and a page parameter is not even
    // looked at.
    if (k < 0)
        return {200, HtmlType, Html::page(m_library, title, body)};
    const int page = number(field(query, "page"), 1, 1000000, 1,
                            "Номер страницы должен быть целым числом больше нуля.");
    // Lists the books filed at exactly this heading, not those of the headings below it. IN keeps
    // a book to one line even if CLASB holds the same filing twice.
    const BookList list =
        listBooks(m_reader,
                  " WHERE NUMBERB IN (SELECT NUMBERB FROM CLASB WHERE NAMEK = $1 AND "
                  "KOD = $2)",
                  {file, qint64(k)}, "COALESCE(NAMEB, ''), NUMBERB", page);
    body += QString("<h2>Книги раздела</h2>\n<p class=\"count\" id=\"count\" "
                    "data-total=\"%1\">Книг в разделе: %1</p>\n")
                .arg(list.total);
    if (!list.rows.isEmpty()) {
        body += QString("<ol class=\"results\" id=\"results\" start=\"%1\">\n")
                    .arg((page - 1) * PageSize + 1);
        for (const ReadOnlyLibrary::Row& row : list.rows)
            body += resultItem(row);
        body += "</ol>\n";
    }
    QUrlQuery echo;
    echo.addQueryItem("node", QString::number(k));
    body += pageLinks("/clas/" + file, echo, page, list.pages);
    return {200, HtmlType, Html::page(m_library, title, body)};
}
