/*
 * Walks a real browser through the web catalogue, from the start page to search results, a book
 * and a classification heading. The books, the classification file and its CLASB row are stored
 * first, then the server starts and the browser visits it. The steps build on one another: each
 * click starts from the page that the step before it left open.
 */
#include "Chromium.h"
#include "WebFixture.h"
#include "web/WebServer.h"

// A librarian's colleague in a real browser: the start page, a Cyrillic
// query typed and sent, the results and their count, the next page, a book,
// and a classification heading, every page working without JavaScript of its own.
TEST_F(WebFixture, ChromiumSearchesPagesOnOpensABookAndBrowsesAHeading) {
    if (!Chromium::installed())
        GTEST_SKIP() << "chromium is not installed";
    // Twenty-three matches fill one page of 20 and leave 3 for the next. The part number is padded
    // to two digits so that title order is also number order, which puts part 21 first on page
    // two.
    QList<BookRow> rows;
    for (int i = 1; i <= 23; ++i) {
        BookRow row;
        row.number = i;
        row.title = QString("Справочник технолога, часть %1").arg(i, 2, 10, QChar('0'));
        row.author = "Косилова А. Г.";
        row.year = 1960 + i;
        // Only book 1 gets a loan number, so the first result shows as lent and book 21 as on the
        // shelf.
        row.loan = i == 1 ? 5 : 0;
        rows << row;
    }
    // A title without the query's words: a search that returned everything would count 24.
    BookRow other;
    other.number = 30;
    other.title = "Теория упругости";
    rows << other;
    addBooks(rows);
    writeClassification("УДК.lbr", {{0, "Техника"}, {1, "Технология машиностроения"}});
    // Files book 2 under heading 1, counted from 0: the subheading of the one root.
    execute("INSERT INTO CLASB VALUES('УДК.lbr', 2, 1)");

    WebOptions options;
    options.startFolder = library.folder();
    options.libraryName = "Библиотека завода";
    // Port 0 has the system choose a free one, which server.port() tells after the start.
    options.port = 0;
    WebServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QString base = QString("http://127.0.0.1:%1").arg(server.port());

    Chromium browser;
    ASSERT_TRUE(browser.error().isEmpty()) << browser.error().toStdString();
    browser.open(base + "/");
    EXPECT_EQ(browser.text("#library"), "Библиотека завода");
    // The style sheet is allowed by the page's policy and applied.
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('header')).backgroundColor")
                  .toString(),
              "rgb(15, 110, 110)");

    // Typed in other letter case than the stored titles, which must match all the same.
    browser.typeInto("q", "СПРАВОЧНИК технолога");
    browser.pressEnter();
    EXPECT_TRUE(browser.url().contains("/search?q=")) << browser.url().toStdString();
    EXPECT_EQ(browser.text("#count"), "Найдено книг: 23");
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('li.result').length").toInt(), 20);
    EXPECT_EQ(browser.text("li.result .status"), "выдана");
    EXPECT_EQ(browser.evaluate("document.querySelector('#q').value").toString(),
              "СПРАВОЧНИК технолога");

    browser.click("a[rel=next]");
    EXPECT_TRUE(browser.url().contains("page=2")) << browser.url().toStdString();
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('li.result').length").toInt(), 3);
    EXPECT_TRUE(browser.text("li.result .title").contains("часть 21"));

    browser.click("li.result a.title");
    EXPECT_TRUE(browser.url().endsWith("/book/21")) << browser.url().toStdString();
    EXPECT_TRUE(browser.text("#book").contains("Косилова А. Г."));
    EXPECT_EQ(browser.text("#status"), "на полке");

    // Goes from the list of classifications to the file, its root heading and then the subheading.
    // The same selector serves twice because each page lists the headings one level below it.
    browser.click("nav a[href='/clas']");
    browser.click("#classifications a");
    browser.click("#subheadings a");
    browser.click("#subheadings a");
    EXPECT_TRUE(browser.text("h1").contains("Технология машиностроения"));
    EXPECT_EQ(browser.text("#count"), "Книг в разделе: 1");
    browser.click("li.result a.title");
    EXPECT_TRUE(browser.url().endsWith("/book/2")) << browser.url().toStdString();
    EXPECT_TRUE(browser.text("#headings").contains("Техника › Технология машиностроения"));
}
