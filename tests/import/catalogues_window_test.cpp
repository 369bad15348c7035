// The window "Поиск в каталогах" without a catalogue server: the ISBN checks,
// a book the catalogue has already, the server list and its file.
#include "CataloguesFixture.h"
#include "data/DAT.h"
#include "data/Query.h"
#include "import/Catalogues.h"
#include "support/Fixture.h"
#include "text/LineFile.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include "zclient/Isbn.h"
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class CataloguesWindowTest : public CataloguesFixture {
protected:
    // click() runs the connected handler before it returns, so what the search decides at once can
    // be checked right after this call.
    void find(int kind, const QString& text) {
        enter(kind, text);
        window->FindButton->click();
    }
};

TEST_F(CataloguesWindowTest, ScannedIsbnOfABookInTheCatalogueShowsThatBook) {
    Query insert;
    // The stored code is the ten-digit form with hyphens and the scanned one has thirteen digits,
    // so a plain comparison of the texts would not find the book.
    insert.setSql("insert into dbook(numberb, nameb, codd, numberg) values(7, 'Война и мир', "
                  "'5-02-011282-8', 0)");
    insert.execSQL();
    useServers({{"Nowhere", "127.0.0.1:9/Default", "MARC21", ""}});
    int shown = 0;
    // Set before the search, because the answer to the question calls it from inside find().
    window->onShowBook = [&shown](int number) { shown = number; };
    find(0, "9785020112827");
    ASSERT_EQ(script->confirmations.size(), 1);
    EXPECT_EQ(script->confirmations[0],
              "Книга с ISBN 9785020112827 уже есть в каталоге (номер 7). Показать её?");
    EXPECT_EQ(shown, 7);
    // The book was found in the library's own catalogue, so no server is asked, and showing it
    // closes the window.
    EXPECT_FALSE(window->search.running());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CataloguesWindowTest, WrongIsbnIsRefusedWithAMessageAndNothingSearched) {
    useServers({{"Nowhere", "127.0.0.1:9/Default", "MARC21", ""}});
    // For 5-02-011282 the weighted sum is 113, and 8 more make 121 = 11 * 11. The check digit is
    // therefore 8 and the typed 3 is wrong.
    find(0, "5-02-011282-3");
    find(0, "12345");
    EXPECT_EQ(script->messages, QStringList({"Неверная контрольная цифра ISBN «5-02-011282-3»",
                                             "«12345» не является ISBN"}));
    EXPECT_EQ(window->ResultList->rowCount(), 0);
    // An empty state shows that the refused text did not start a search on the server.
    EXPECT_EQ(state(0), "");
}

TEST_F(CataloguesWindowTest, ServerListIsEditedInTheWindowAndStoredWhole) {
    useServers({});
    window->ServerName->setText("Первый");
    window->ServerAddress->setText("one.example:210/db");
    window->AddServer->click();
    window->ServerName->setText("Второй");
    window->ServerAddress->setText("http://two.example/sru");
    window->ServerFormat->setCurrentText("RUSMARC");
    window->ServerCharset->setCurrentText("cp1251");
    window->AddServer->click();
    window->MoveServerUp->click(); // the second, selected after adding, goes first
    window->ServerList->selectRow(1);
    // A tab separates the fields of the file, so one inside a name has to be stored as a blank;
    // otherwise the line would read back with its fields shifted.
    window->ServerName->setText("Первый\tизменён");
    window->ChangeServer->click();
    const QString file = CatalogueServers::fileIn(library.folder());
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Compares the whole file, decoded from code page 1251. The server without a charset still
    // ends its line with a tab, which keeps the number of fields the same.
    EXPECT_EQ(QString(QStringDecoder("windows-1251")(stored.readAll())),
              "# Серверы каталогов: название, адрес, формат, кодировка (через табуляцию)\r\n"
              "Второй\thttp://two.example/sru\tRUSMARC\tcp1251\r\n"
              "Первый изменён\tone.example:210/db\tMARC21\t\r\n");
    window->ServerList->selectRow(0);
    window->DeleteServer->click();
    // Only the deletion asks a question; adding, moving and changing did not.
    ASSERT_EQ(script->confirmations.size(), 1);
    EXPECT_EQ(CatalogueServers::load(file),
              QList<CatalogueServer>({{"Первый изменён", "one.example:210/db", "MARC21", ""}}));
    EXPECT_EQ(window->ServerList->rowCount(), 1);
}

TEST_F(CataloguesWindowTest, AServerTheFileCouldNotReadBackIsRefused) {
    useServers({{"Первый", "one.example:210/db", "MARC21", ""}});
    const QString file = CatalogueServers::fileIn(library.folder());
    window->ServerList->selectRow(0);
    // A name beginning with # would be read back as a comment line, and a name of blanks and tabs
    // counts as missing. Each pair is tried with both buttons, which makes six messages.
    for (const auto& [name, address] : {std::pair<QString, QString>{"#Второй", "two:210/db"},
                                        {"Второй", ""},
                                        {" \t ", "two:210/db"}}) {
        window->ServerName->setText(name);
        window->ServerAddress->setText(address);
        window->AddServer->click();
        window->ChangeServer->click();
    }
    EXPECT_EQ(
        script->messages,
        QStringList({"Название сервера не может начинаться с «#»",
                     "Название сервера не может начинаться с «#»",
                     "Укажите название и адрес сервера", "Укажите название и адрес сервера",
                     "Укажите название и адрес сервера", "Укажите название и адрес сервера"}));
    // The refused entries must not have touched the file, neither as a new server nor as a change
    // to the selected one.
    EXPECT_EQ(CatalogueServers::load(file),
              QList<CatalogueServer>({{"Первый", "one.example:210/db", "MARC21", ""}}));
}

TEST(CatalogueServersFile, DamagedLineIsAnErrorNamingTheLine) {
    TestLibrary library;
    const QString file = CatalogueServers::fileIn(library.folder());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The comment line counts too, so the line without tabs is the third.
    out.write("# list\r\nGood\thost:210/db\tMARC21\t\r\nno tabs here\r\n");
    out.close();
    try {
        CatalogueServers::load(file);
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_TRUE(error.message().contains("строка 3")) << error.message().toStdString();
    }
}

TEST(IsbnForms, BothFormsAndTheCheckDigit) {
    EXPECT_EQ(Isbn::check("5-02-011282-8"), Isbn::Check::Valid);
    EXPECT_EQ(Isbn::check("978-5-02-011282-7"), Isbn::Check::Valid);
    // X stands for 10 as the check digit: 199 + 10 = 209 = 19 * 11.
    EXPECT_EQ(Isbn::check("080442957X"), Isbn::Check::Valid);
    EXPECT_EQ(Isbn::check("9785020112824"), Isbn::Check::WrongCheckDigit);
    EXPECT_EQ(Isbn::check("4600000000003"), Isbn::Check::NotIsbn); // an EAN-13 of no book
    EXPECT_EQ(Isbn::check("ISBN 5020112828"), Isbn::Check::NotIsbn);
    // The two forms share nine digits, but the check digit is worked out anew: 8 in the short form
    // becomes 7 after 978 is put in front.
    EXPECT_EQ(Isbn::forms("5-02-011282-8").isbn13, "9785020112827");
    EXPECT_EQ(Isbn::forms("9785020112827").isbn10, "5020112828");
    EXPECT_EQ(Isbn::forms("978-0-8044-2957-3").isbn10, "080442957X");
    // Only numbers beginning with 978 have a ten-digit form, so one with 979 gives an empty text.
    EXPECT_EQ(Isbn::forms("9791034304559").isbn10, "");
}

TEST(CatalogueQueries, TypedTextReachesTheQueryOnlyQuoted) {
    // Each word becomes a quoted term of its own, and @and stands in front of its two operands, so
    // three words need it twice. The typed quotes are escaped with a backslash and cannot end the
    // term early.
    EXPECT_EQ(CatalogueSearch::pqf(CatalogueSearch::Kind::Title, "war \"and\" peace"),
              "@and @attr 1=4 \"war\" @and @attr 1=4 \"\\\"and\\\"\" @attr 1=4 \"peace\"");
    // Asks for both forms, since a catalogue may hold either one.
    EXPECT_EQ(CatalogueSearch::pqf(CatalogueSearch::Kind::Isbn, "5-02-011282-8"),
              "@or @attr 1=7 \"5020112828\" @attr 1=7 \"9785020112827\"");
    EXPECT_EQ(CatalogueSearch::cql(CatalogueSearch::Kind::Author, "Толстой"),
              "dc.creator=\"Толстой\"");
}

} // namespace
