// The window "Поиск в каталогах" against a real Zebra server (Z39.50 and SRU)
// that CTest started, beside servers that fail in each way a real one can.
#include "data/DAT.h"
#include "data/Query.h"
#include "import/Catalogues.h"
#include "import/CataloguesFixture.h"
#include "support/Fixture.h"
#include "support/LoopbackPort.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives 0 when the variable is unset, the port file is missing or its text is no number, and SetUp
// takes 0 as "no server". The zebra fixture writes this file only once its server accepts
// connections, so a number here means it was ready.
int zebraPort() {
    QFile file(qEnvironmentVariable("ORNA_TEST_ZEBRA") + "/port");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

QString zebra(const QString& database) {
    return QString("127.0.0.1:%1/%2").arg(zebraPort()).arg(database);
}

class CataloguesTest : public CataloguesFixture {
protected:
    void SetUp() override {
        // The skip returns from SetUp, so neither the base SetUp nor the test body runs without a
        // server.
        if (zebraPort() == 0)
            GTEST_SKIP() << "the test Zebra server is not running (ORNA_TEST_ZEBRA)";
        CataloguesFixture::SetUp();
        // The server that stays silent reaches «нет ответа» through this limit, which has to run
        // out before the 15 seconds that find() waits.
        window->search.timeout = 2000;
    }

    // The spy is made before the click, so a search that ends early is not missed. A failed ASSERT
    // leaves only this helper; the test that called it goes on to its own checks.
    void find(int kind, const QString& text) {
        enter(kind, text);
        QSignalSpy finished(&window->search, &CatalogueSearch::finished);
        window->FindButton->click();
        // A click can leave no search running, as when the book is already in the catalogue and
        // the user chooses to see it. Waiting for the signal then would only run into the time
        // limit.
        if (window->search.running()) {
            ASSERT_TRUE(finished.wait(15000));
        }
    }
    // A cell without an item becomes an empty string, so the list has one entry for each column
    // and an index such as row(r)[5] keeps its meaning.
    QStringList row(int r) const {
        QStringList cells;
        for (int c = 0; c < window->ResultList->columnCount(); ++c) {
            const QTableWidgetItem* item = window->ResultList->item(r, c);
            cells << (item ? item->text() : QString());
        }
        return cells;
    }
};

TEST_F(CataloguesTest, IsbnThirteenFindsTheRecordCataloguedWithItsTenDigitForm) {
    useServers({{"Zebra", zebra("Default"), "MARC21", ""}});
    EXPECT_EQ(window->windowTitle(), "Поиск в каталогах");
    // Without 978 and the last digit this is 502011282. The ten-digit weights 10 to 2 give the sum
    // 113, and 8 brings it to 121, a multiple of 11, so the record's form is 5020112828.
    find(0, "978-5-02-011282-7");
    ASSERT_TRUE(script->messages.isEmpty()) << script->messages.join('\n').toStdString();
    ASSERT_EQ(window->ResultList->rowCount(), 1);
    // The punctuation of the MARC record is gone: "роман /" loses its slash, "Худож. лит.," its
    // comma, and "[c1974]" leaves 1974.
    EXPECT_EQ(row(0), QStringList({"Война и мир : роман", "Толстой, Л. Н.", "1974", "Худож. лит.",
                                   "5020112828", "Zebra"}));
    EXPECT_EQ(window->FoundCount->text(), "Найдено: 1");
    EXPECT_EQ(state(0), "найдено: 1");
    EXPECT_TRUE(window->RecordView->toPlainText().contains("Война и мир"))
        << window->RecordView->toPlainText().toStdString();
    EXPECT_TRUE(window->RecordView->isReadOnly());
}

TEST_F(CataloguesTest, EveryServerGetsItsOwnStateAndTheOthersResultsStay) {
    LoopbackPort::Silent silent;
    // Nothing listens on this port, so the connection fails at once with an error, unlike the
    // silent server, which has to time out.
    const int refused = LoopbackPort::free();
    useServers({{"Z39.50", zebra("Default"), "MARC21", ""},
                {"SRU", "http://" + zebra("Default"), "MARC21", ""},
                {"Молчит", QString("127.0.0.1:%1/Default").arg(silent.port()), "MARC21", ""},
                {"Закрыт", QString("127.0.0.1:%1/Default").arg(refused), "MARC21", ""},
                {"Нет базы", zebra("nosuchbase"), "MARC21", ""}});
    // Two titles of the Default database hold the word, "Peace studies" and "Peace and war". The
    // first two servers lead to that same database, so the list has four rows: equal records from
    // different servers are not merged.
    find(1, "peace");
    EXPECT_EQ(state(0), "найдено: 2");
    EXPECT_EQ(state(1), "найдено: 2");
    EXPECT_EQ(state(2), "нет ответа");
    EXPECT_TRUE(state(3).startsWith("ошибка: ")) << state(3).toStdString();
    EXPECT_TRUE(state(4).startsWith("ошибка: ")) << state(4).toStdString();
    EXPECT_TRUE(state(4).contains("nosuchbase")) << state(4).toStdString();
    ASSERT_EQ(window->ResultList->rowCount(), 4);
    QStringList servers;
    for (int r = 0; r < 4; ++r)
        servers << row(r)[5];
    // The servers answer in no fixed order, so the names are sorted before they are compared.
    servers.sort();
    EXPECT_EQ(servers, QStringList({"SRU", "SRU", "Z39.50", "Z39.50"}));
    EXPECT_EQ(window->FoundCount->text(), "Найдено: 4");
}

TEST_F(CataloguesTest, RecordsAreReadInTheirCharacterSets) {
    useServers({{"MARC 21", zebra("Default"), "MARC21", ""},
                {"UNIMARC", zebra("unimarc"), "UNIMARC", ""}});
    // The record holds the accent as a byte of its own before the letter e; the window must show
    // the two as one é.
    find(0, "0-13-110362-8"); // MARC-8
    ASSERT_EQ(window->ResultList->rowCount(), 1);
    EXPECT_EQ(row(0)[0], "The C programming language / Café edition");
    EXPECT_EQ(row(0)[2], "1988");
    find(0, "5-17-090630-7"); // RUSMARC in code page 1251
    ASSERT_EQ(window->ResultList->rowCount(), 1);
    EXPECT_EQ(row(0), QStringList({"Мастер и Маргарита", "Булгаков", "2005", "Эксмо", "5170906307",
                                   "UNIMARC"}));
    find(0, "5715504449"); // UNIMARC in UTF-8
    ASSERT_EQ(window->ResultList->rowCount(), 1);
    EXPECT_EQ(row(0).mid(0, 4), QStringList({"Тихий Дон : роман", "Шолохов", "1985", "Правда"}));
}

TEST_F(CataloguesTest, TakeHandsOverTheWholeRecordMappedToTheBookColumns) {
    useServers({{"Zebra", zebra("Default"), "MARC21", ""}});
    Catalogues::BookValues taken;
    window->onTake = [&taken](const Catalogues::BookValues& values) { taken = values; };
    find(0, "5020112828");
    ASSERT_EQ(window->ResultList->rowCount(), 1);
    window->TakeButton->click();
    EXPECT_FALSE(window->isVisible());
    // The values come as pairs of column and value; the hash lets the checks below ignore their
    // order.
    QHash<QString, QVariant> book;
    for (const auto& [column, value] : taken)
        book.insert(column, value);
    EXPECT_EQ(book.value("NAMEB").toString(), "Война и мир : роман");
    EXPECT_EQ(book.value("YEARB").toInt(), 1974);
    // The record says "xii, 320 p."; the Roman numeral is left out of the number.
    EXPECT_EQ(book.value("VOLUME").toInt(), 320);
    EXPECT_EQ(book.value("CODD").toString(), "5020112828");
    EXPECT_EQ(book.value("ANNOT").toString().size(), 10002); // two 520 fields of 5,000
    Query count;
    count.setSql("select count(*) n from dbook");
    count.open();
    EXPECT_EQ(count.fieldByName("n").asInteger(), 0); // nothing stored by the window
}

TEST_F(CataloguesTest, IsbnOfABookInTheCatalogueOffersToShowIt) {
    // The book is stored with the hyphenated ten-digit ISBN and looked up by the thirteen digits
    // of its barcode, so a plain comparison of the two texts would not find it.
    Query insert;
    insert.setSql("insert into dbook(numberb, nameb, codd, numberg) values(7, 'Война и мир', "
                  "'5-02-011282-8', 0)");
    insert.execSQL();
    useServers({{"Zebra", zebra("Default"), "MARC21", ""}});
    int shown = 0;
    window->onShowBook = [&shown](int number) { shown = number; };
    find(0, "9785020112827"); // as the barcode reads it
    // No answer is queued here, and the question then counts as answered yes: the book is shown
    // and no search fills the list.
    ASSERT_EQ(script->confirmations.size(), 1);
    EXPECT_EQ(script->confirmations[0],
              "Книга с ISBN 9785020112827 уже есть в каталоге (номер 7). Показать её?");
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(window->ResultList->rowCount(), 0);
    // Answered no, the search runs.
    script->confirmAnswers.push_back(false);
    dialogs().showModal(*window);
    // Reset, so that the 0 expected below proves the callback was not called the second time.
    shown = 0;
    find(0, "9785020112827");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(window->ResultList->rowCount(), 1);
}

} // namespace
