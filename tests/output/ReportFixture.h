/*
 * Opens the report designer over a fresh library with scripted dialogs and gives tests short ways
 * to work it. Books go into their table and the service list, and loadList then opens QLIST over
 * them for the designer to show. A layout is written to and read from the designer's grid as
 * LayoutColumn values, while the options are set through the check list. Files are compared as
 * bytes or as text in code page 1251 with CR LF line ends.
 */
#pragma once
#include "data/DAT.h"
#include "output/Freport.h"
#include "support/Fixture.h"
#include "text/TextFile.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A layout column as the user sets it up: field name, column title, width in pixels.
struct LayoutColumn {
    QString field;
    QString title;
    int width;
};

// A file that cannot be opened gives a marker instead of empty bytes, so a failed comparison tells
// it from an empty file.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A failed ASSERT leaves this helper but not the test that called it. The file is closed, and its
// bytes written out, when the function returns.
inline void putBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Expected file contents: each line in code page 1251 followed by CR LF.
inline QByteArray crlfLines(const QStringList& lines) {
    // The last line gets its CR LF as well: two lines "a" and "" give a, CR, LF, CR, LF.
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += encode1251(line) + "\r\n";
    return bytes;
}

// The same lines as one text, for comparisons that print readably.
inline QString crlfText(const QStringList& lines) {
    return decode1251(crlfLines(lines));
}

// Fields without a parameter here keep the defaults of BookRow.
inline BookRow book(int number, const QString& title = {}, const QString& annotation = {}) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.annotation = annotation;
    return row;
}

inline ReaderRow reader(int number, const QString& name, const QString& tabNumber = {}) {
    ReaderRow row;
    row.number = number;
    row.name = name;
    row.tabNumber = tabNumber;
    return row;
}

// The report designer over a fresh library, shown as the menu shows it.
class ReportTest : public testing::Test {
protected:
    // Declared first, so it is built before the window and outlives it.
    TestLibrary library;
    ScriptedDialogs& shown = installScriptedDialogs();
    std::unique_ptr<TReport> window;

    // ListKind is global and would carry over from an earlier test, so it is cleared before the
    // window is made. The scripted showModal comes back with the window still open, which lets the
    // test go on working it.
    void SetUp() override {
        ListKind = 0;
        window = std::make_unique<TReport>();
        Report = window.get();
        dialogs().showModal(*window);
    }
    void TearDown() override { window.reset(); }

    StringGrid* grid() const { return window->StringGrid1; }
    CheckListBox* options() const { return window->CheckListBox1; }

    // QLIST as the report items of the menu load it.
    void loadList(int kind) {
        // Kind 1 picks the books whose numbers are in the service list with TYP 1; another kind
        // picks the readers listed with TYP 2.
        ListKind = kind;
        DataM->QLIST->setSql(kind == 1 ? "SELECT * FROM dBOOK WHERE NUMBERB IN (SELECT distinct "
                                         "NUMBER FROM " +
                                             DataPath + "dLIST.db" + "'" + "WHERE TYP=1)"
                                       : "SELECT * FROM dPEOPL WHERE NUMBERP IN (SELECT distinct "
                                         "NUMBER FROM " +
                                             DataPath + "dLIST.db" + "'" + "WHERE TYP=2)");
        DataM->QLIST->open();
    }
    // The books, each put in the service list, as the list of the report.
    void listBooks(const QList<BookRow>& books) {
        // The rows must be in both tables before loadList opens the query: it takes from the book
        // table those that the list names. The leading 1 in each list row is the TYP it filters
        // on.
        addBooks(books);
        QList<ListRow> list;
        for (const BookRow& row : books)
            list.append({1, row.number, row.code, row.title});
        addListRows(list);
        loadList(1);
    }

    // Grid row 0 holds the field name and row 1 the title. Row 2, the sample, is left as it was.
    void setLayout(const QList<LayoutColumn>& columns) {
        grid()->setColCount(int(columns.size()));
        for (int column = 0; column < columns.size(); ++column) {
            grid()->setCell(column, 0, columns[column].field);
            grid()->setCell(column, 1, columns[column].title);
            grid()->setColWidth(column, columns[column].width);
        }
    }
    // Leaves out the sample row, so tests that care about samples check those cells themselves.
    QList<LayoutColumn> layout() const {
        QList<LayoutColumn> columns;
        for (int column = 0; column < grid()->columnCount(); ++column)
            columns.append(
                {grid()->cell(column, 0), grid()->cell(column, 1), grid()->columnWidth(column)});
        return columns;
    }
    // The positions in the check list are fixed: 0 date, 1 serial number, 2 total line.
    void setOptions(bool date, bool serial, bool total) {
        options()->setChecked(0, date);
        options()->setChecked(1, serial);
        options()->setChecked(2, total);
    }
    QList<bool> optionStates() const {
        return {options()->checked(0), options()->checked(1), options()->checked(2)};
    }

    void runReport() { window->BitBtn12->click(); }
    QString path(const QString& name) const { return library.folder() + "/" + name; }
};

// Lets EXPECT_EQ compare single columns and whole QLists of them.
inline bool operator==(const LayoutColumn& a, const LayoutColumn& b) {
    return a.field == b.field && a.title == b.title && a.width == b.width;
}

// GoogleTest finds this by argument type, so it has to stay in the namespace of LayoutColumn.
inline void PrintTo(const LayoutColumn& column, std::ostream* out) {
    *out << "{" << column.field.toStdString() << ", " << column.title.toStdString() << ", "
         << column.width << "}";
}
