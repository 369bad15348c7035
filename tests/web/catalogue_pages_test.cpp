/*
 * Asks the web catalogue for pages and JSON answers directly, with no server or socket in between,
 * and checks their status, content and order. Tests store books through addBooks and, where
 * headings matter, write a classification file and add CLASB rows with execute. Such a row names
 * the file, the book and the heading's position in the file, counted from 0. The reply is then
 * read as HTML through page or as JSON through json and numbers.
 */
#include "WebFixture.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Fields without a parameter here, such as publisher or loan, keep BookRow's defaults; a test that
// needs them sets them on the returned row.
BookRow book(int number, const QString& title, const QString& author = {}, int year = 2000,
             const QString& code = {}) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.author = author;
    row.year = year;
    row.code = code;
    return row;
}

// A body that is no JSON object gives an empty one, whose fields read as 0, false or an empty
// string.
QJsonObject json(const WebReply& reply) {
    return QJsonDocument::fromJson(reply.body).object();
}

// The book numbers of a search answer, in order.
QList<int> numbers(const WebReply& reply) {
    QList<int> found;
    for (const QJsonValue& value : json(reply)["books"].toArray())
        found << value.toObject()["number"].toInt();
    return found;
}

} // namespace

// Adds nothing to the fixture but gives these tests a suite name of their own.
class CataloguePages : public WebFixture {};

TEST_F(CataloguePages, TitleWordsMatchCyrillicWithoutRegardToCaseInAnyOrder) {
    addBooks({book(1, "Сопротивление материалов"), book(2, "МАТЕРИАЛОВЕДЕНИЕ И сопротивление"),
              book(3, "Теория упругости"), book(4, "Ёлочные игрушки"),
              book(5, "Strength of MATERIALS")});
    // Both words must occur, each as a part of a word: the first is found inside the long
    // capitalised title of book 2, the second in both titles. Book 2 leads because its title
    // begins with an earlier letter.
    EXPECT_EQ(numbers(get("/api/search?q=%D0%BC%D0%B0%D1%82%D0%B5%D1%80%D0%B8%D0%B0%D0%BB+"
                          "%D0%A1%D0%9E%D0%9F%D0%A0%D0%9E%D0%A2")),
              (QList<int>{2, 1})); // "материал СОПРОТ", sorted by title
    // Ё stands outside the run from А to Я in Unicode, so its change of case is worth a check of
    // its own.
    EXPECT_EQ(numbers(get("/api/search?q=" + QUrl::toPercentEncoding("ёлочные"))), QList<int>{4});
    EXPECT_EQ(numbers(get("/api/search?q=materials")), QList<int>{5});
    EXPECT_EQ(json(get("/api/search?q=" + QUrl::toPercentEncoding("нет такого")))["total"].toInt(),
              0);
}

TEST_F(CataloguePages, AuthorsCodeAndYearsCombine) {
    addBooks({book(1, "Физика", "Ландау Л. Д., Лифшиц Е. М.", 1965, "53-Л22"),
              book(2, "Механика", "Ландау Л. Д.", 1973, "531-Л22"),
              book(3, "Механика", "Тарг С. М.", 1986, "531-Т19"),
              book(4, "Оптика", "Ландсберг Г. С.", 1976, "535")});
    // Both books by this author match, one of them through a list of two authors. They come by
    // title, so Механика precedes Физика although its number is higher.
    EXPECT_EQ(numbers(get("/api/search?author=" + QUrl::toPercentEncoding("ландау"))),
              (QList<int>{2, 1}));
    // The shorter beginning also fits Ландсберг, which adds book 4, while from=1970 drops book 1
    // of 1965.
    EXPECT_EQ(numbers(get("/api/search?author=" + QUrl::toPercentEncoding("ланд") + "&from=1970")),
              (QList<int>{2, 4}));
    // Of the years 1965, 1973, 1986 and 1976 two lie within the range, and sorting by year puts
    // 1973 first.
    EXPECT_EQ(numbers(get("/api/search?from=1970&to=1980&sort=year")), (QList<int>{2, 4}));
    // The code is compared whole: a part of it finds nothing.
    EXPECT_EQ(numbers(get("/api/search?code=531-%D0%A219")), QList<int>{3});
    EXPECT_EQ(numbers(get("/api/search?code=531")), QList<int>{});
    // The criteria narrow each other: the title alone would find books 2 and 3, and the author
    // leaves 3.
    EXPECT_EQ(numbers(get("/api/search?q=" + QUrl::toPercentEncoding("механика") +
                          "&author=" + QUrl::toPercentEncoding("тарг"))),
              QList<int>{3});
}

TEST_F(CataloguePages, ResultsComeTwentyAPageWithTheTotalAndPageLinks) {
    QList<BookRow> rows;
    // Years run against the numbers: book 1 gets 1945 and book 45 gets 1901. Order by title and
    // order by year are thus opposite, and a sort parameter that was ignored would show.
    for (int i = 1; i <= 45; ++i)
        rows << book(i, QString("Справочник том %1").arg(i, 2, 10, QChar('0')), {},
                     1900 + (46 - i));
    addBooks(rows);
    const QString first = page("/search?q=" + QUrl::toPercentEncoding("справочник"));
    EXPECT_TRUE(first.contains("Найдено книг: 45"));
    // Forty-five books make pages of 20, 20 and 5, so links may lead to pages 2 and 3 but not to a
    // fourth.
    EXPECT_EQ(first.count("class=\"result\""), 20);
    EXPECT_TRUE(first.contains("page=2")) << first.toStdString();
    EXPECT_TRUE(first.contains("page=3"));
    EXPECT_FALSE(first.contains("page=4"));
    const WebReply third =
        get("/api/search?q=" + QUrl::toPercentEncoding("справочник") + "&page=3");
    EXPECT_EQ(numbers(third), (QList<int>{41, 42, 43, 44, 45}));
    EXPECT_EQ(json(third)["pages"].toInt(), 3);
    // By year the newest-numbered books, published first, lead.
    EXPECT_EQ(numbers(get("/api/search?sort=year")).mid(0, 3), (QList<int>{45, 44, 43}));
    // A well-formed page number beyond the last page is not found, unlike an unreadable one, which
    // is a bad request.
    EXPECT_EQ(get("/search?page=4").status, 404);
}

TEST_F(CataloguePages, ABookShowsItsFieldsAvailabilityAndHeadingsButNothingOfItsReader) {
    BookRow row = book(7, "Детали машин", "Иванов М. Н.", 1991, "621.81-И20");
    row.publisher = "Высшая школа";
    row.volume = 383;
    row.lang = "рус";
    row.specialCode = "ОС-7";
    row.placeCode = "Стеллаж 4";
    row.binding = "твёрдый";
    row.note = "второй экземпляр";
    row.annotation = "Учебник для вузов.";
    // The book is on loan to a reader whose name, number and workplace are all stored, so the
    // checks that none of these appear have something to catch.
    row.loan = 1;
    addBooks({row, book(8, "Теория машин")});
    ReaderRow reader;
    reader.number = 1;
    reader.name = "Петрова Анна Сергеевна";
    reader.tabNumber = "TAB-5531";
    reader.job = "Цех 12";
    addReaders({reader});
    addLoans({loan(1, 7, 1, QDate(2026, 12, 1))});
    writeClassification("tech.lbr",
                        {{0, "Техника"}, {1, "Машиностроение"}, {2, "Детали машин"}, {0, "Наука"}});
    // Of these four rows the first two file the book under the same heading, and the other two
    // lead nowhere. One heading must remain, with no error from the rest.
    execute("INSERT INTO CLASB VALUES('tech.lbr', 7, 2)");
    execute("INSERT INTO CLASB VALUES('tech.lbr', 7, 2)");
    execute("INSERT INTO CLASB VALUES('gone.lbr', 7, 0)");  // a file no longer there
    execute("INSERT INTO CLASB VALUES('tech.lbr', 7, 99)"); // a heading no longer there

    const WebReply reply = get("/book/7");
    ASSERT_EQ(reply.status, 200);
    const QString html = QString::fromUtf8(reply.body);
    for (const char* shown :
         {"Детали машин", "Иванов М. Н.", "1991", "Высшая школа", "383", "рус", "621.81-И20",
          "ОС-7", "Стеллаж 4", "твёрдый", "второй экземпляр", "Учебник для вузов.", "выдана"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_EQ(html.count("Машиностроение"), 1); // filed twice, shown once
    // The headings above the book's own are links of their own, joined by the arrow.
    EXPECT_TRUE(html.contains("Техника</a> › <a"));
    EXPECT_FALSE(html.contains("gone.lbr"));
    // The page may say that the book is lent, but not to whom; the JSON answer is held to the same
    // rule at the end.
    for (const char* hidden : {"Петрова", "TAB-5531", "Цех 12"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(hidden))) << hidden;
    EXPECT_TRUE(page("/book/8").contains("на полке"));

    const QJsonObject api = json(get("/api/book/7"));
    EXPECT_EQ(api["status"].toString(), "выдана");
    EXPECT_EQ(api["onLoan"].toBool(), true);
    EXPECT_EQ(api["pages"].toInt(), 383);
    EXPECT_EQ(api["specialCode"].toString(), "ОС-7");
    const QJsonArray headings = api["headings"].toArray();
    ASSERT_EQ(headings.size(), 1);
    // The row names only position 2. The path above it comes from the levels: the nearest earlier
    // heading of level 1, then the one of level 0.
    EXPECT_EQ(headings[0].toObject()["path"].toArray(),
              (QJsonArray{"Техника", "Машиностроение", "Детали машин"}));
    EXPECT_FALSE(QString::fromUtf8(get("/api/book/7").body).contains("Петрова"));
}

TEST_F(CataloguePages, ClassificationsAreBrowsedHeadingByHeading) {
    QList<BookRow> rows;
    for (int i = 1; i <= 25; ++i)
        rows << book(i, QString("Книга %1").arg(i, 2, 10, QChar('0')));
    addBooks(rows);
    // The levels make the tree: positions 1 and 2 lie under 0, position 3 under 2, and 4 is a
    // second root.
    writeClassification("УДК.lbr", {{0, "Техника"},
                                    {1, "Машиностроение"},
                                    {1, "Электротехника"},
                                    {2, "Электрические машины"},
                                    {0, "Наука"}});
    for (int i = 1; i <= 25; ++i)
        execute(QString("INSERT INTO CLASB VALUES('УДК.lbr', %1, 1)").arg(i));
    // Book 3 is now filed under two headings. Heading 0 must count this one row only, not the 25
    // books of its subheading, hence the 1 expected below.
    execute("INSERT INTO CLASB VALUES('УДК.lbr', 3, 0)");

    const QString list = page("/clas");
    EXPECT_TRUE(list.contains("УДК.lbr"));
    // The file name goes into the path percent-encoded, as it holds Cyrillic letters.
    const QString file = QUrl::toPercentEncoding("УДК.lbr");
    const QString roots = page("/clas/" + file);
    EXPECT_TRUE(roots.contains("Техника") && roots.contains("Наука"));
    // The first page of a classification shows its roots alone; deeper headings appear only once
    // their parent is opened.
    EXPECT_FALSE(roots.contains("Машиностроение"));
    const QString technics = page("/clas/" + file + "?node=0");
    EXPECT_TRUE(technics.contains("Машиностроение") && technics.contains("Электротехника"));
    EXPECT_FALSE(technics.contains("Электрические машины")); // a grandchild
    EXPECT_TRUE(technics.contains("Книг в разделе: 1"));
    const QString machines = page("/clas/" + file + "?node=1");
    EXPECT_TRUE(machines.contains("Книг в разделе: 25"));
    // A heading's books are paged like search results: 20 on the first page and the last 5 on the
    // second.
    EXPECT_EQ(machines.count("class=\"result\""), 20);
    const QString second = page("/clas/" + file + "?node=1&page=2");
    EXPECT_EQ(second.count("class=\"result\""), 5);
    EXPECT_TRUE(second.contains("Книга 25"));
    // The five headings hold positions 0 to 4, so 5 is a valid number that names nothing.
    EXPECT_EQ(get("/clas/" + file + "?node=5").status, 404);
}

// Wrong input gets a Russian page of its own status, never an error from deep inside.
TEST_F(CataloguePages, WrongInputIsAnsweredWithTheRightStatus) {
    addBooks({book(1, "Книга")});
    writeClassification("tech.lbr", {{0, "Техника"}});
    // What cannot be read as a value of its kind is a 400, even an empty book number; what reads
    // well but names nothing is a 404. In ..%2Fdat the encoded slash stays within one path
    // segment, so there the classification's file name itself is put to the test.
    const struct {
        const char* target;
        int status;
    } cases[] = {
        {"/search?page=abc", 400},
        {"/search?page=0", 400},
        {"/search?page=-1", 400},
        {"/search?page=99999999999999999999", 400},
        {"/search?from=19x5", 400},
        {"/search?to=1e3", 400},
        {"/search?sort=price", 400},
        {"/api/search?q=%00", 400},
        {"/search?q=%C0%AF", 400}, // an overlong "/"
        {"/search?q=%FF%FE", 400},
        {"/book/abc", 400},
        {"/book/0", 400},
        {"/book/-5", 400},
        {"/book/12345", 404},
        {"/api/book/12345", 404},
        {"/book/", 400},
        {"/nowhere", 404},
        {"/dat/DBOOK.db", 404},
        {"/../dat/DBOOK.db", 404},
        {"/clas/..%2Fdat%2FDBOOK.db", 404},
        {"/clas/..", 404},
        {"/clas/missing.lbr", 404},
        {"/clas/tech.lbr?node=x", 400},
        {"/clas/tech.lbr?node=1", 404},
        {"/book/1/../../dat", 404},
    };
    for (const auto& c : cases) {
        const WebReply reply = get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        const QString body = QString::fromUtf8(reply.body);
        // The database engine's name in a body would mean that an internal error text had reached
        // the reader.
        EXPECT_FALSE(body.contains("SQLite") || body.contains("sqlite")) << c.target;
        // Errors keep the form of the address asked: JSON with an error text under /api/, a
        // Russian HTML page elsewhere.
        if (QByteArray(c.target).startsWith("/api/"))
            EXPECT_FALSE(json(reply)["error"].toString().isEmpty()) << c.target;
        else
            EXPECT_TRUE(body.contains("lang=\"ru\"")) << c.target;
    }
    // The limit is 200 characters, not bytes: this letter takes two bytes in UTF-8 and six
    // characters once percent-encoded, yet 200 of them must pass and 201 must not.
    const QString overlong = QString(201, QChar(u'я'));
    EXPECT_EQ(get("/search?q=" + QUrl::toPercentEncoding(overlong)).status, 400);
    EXPECT_EQ(get("/search?q=" + QUrl::toPercentEncoding(overlong.left(200))).status, 200);
}

// Every value from the catalogue or the request is escaped, in HTML and in JSON.
TEST_F(CataloguePages, HostileTitlesAndQueriesAreEscaped) {
    // Joins a script tag, both kinds of quote, a way out of an attribute and an image with a
    // handler. The closing &amp; is there because text that already looks escaped must be escaped
    // once more.
    const QString hostile = "<script>alert('x')</script>\"><img src=x onerror=alert(1)>&amp;";
    // Title, author and code all carry the string, and the heading below does too, so it reaches
    // the page from several fields.
    addBooks({book(1, hostile, hostile, 2000, hostile)});
    writeClassification("a.lbr", {{0, hostile}});
    execute("INSERT INTO CLASB VALUES('a.lbr', 1, 0)");
    const QString query = QUrl::toPercentEncoding(hostile);
    // These targets bring the string in both ways, from the request echoed in the search form and
    // from the stored records.
    for (const QString& target :
         QStringList{"/search?q=" + QUrl::toPercentEncoding("<script>"), "/search?author=" + query,
                     "/search?code=" + query, QString("/book/1"), QString("/clas/a.lbr"),
                     QString("/clas/a.lbr?node=0"), "/search?q=" + query}) {
        const QString html = page(target);
        EXPECT_FALSE(html.contains("<script")) << target.toStdString();
        EXPECT_FALSE(html.contains("<img")) << target.toStdString();
        EXPECT_FALSE(html.contains("'x'")) << target.toStdString();
    }
    // The escaped form must be present, so the text is shown as typed and not merely left out.
    EXPECT_TRUE(page("/book/1").contains("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"));
    const WebReply api = get("/api/book/1");
    // JSON has its own escaping, undone by parsing: the title must equal the stored string, with
    // no HTML entities in it.
    EXPECT_EQ(json(api)["title"].toString(), hostile);
    // The encoded query must arrive unchanged, as the code is compared whole.
    EXPECT_EQ(numbers(get("/api/search?code=" + query)), QList<int>{1});
}

TEST_F(CataloguePages, PagesAreRussianAndNameTheLibrary) {
    // Needs no books: the start page must come up over empty tables.
    const WebReply start = get("/");
    EXPECT_EQ(start.status, 200);
    EXPECT_EQ(start.contentType, "text/html; charset=utf-8");
    const QString html = QString::fromUtf8(start.body);
    EXPECT_TRUE(html.contains("lang=\"ru\""));
    EXPECT_TRUE(html.contains("Orna"));
    // The name that WebFixture hands to the catalogue it makes.
    EXPECT_TRUE(html.contains("Техбиблиотека"));
    EXPECT_FALSE(html.contains("<script"));
    EXPECT_FALSE(html.contains("style=")); // the policy allows only the style sheet
    EXPECT_EQ(get("/style.css").contentType, "text/css; charset=utf-8");
}
