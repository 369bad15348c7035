/*
 * Prepares a fresh library and an open classification window for each test, with helpers to plant
 * and read CLASB rows, write and read files, and work the tree. Loading a file goes through the
 * window's own button, with the path queued beforehand as the scripted dialog's answer. Positions
 * are node indexes in the tree counted from 0, and select uses them.
 */
#pragma once
#include "classification/FKLAS.h"
#include "data/DAT.h"
#include "support/Fixture.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/TreeView.h"
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

// One CLASB row.
struct Assignment {
    // Members follow the column order NAMEK, NUMBERB, KOD, which both the insert and the select
    // below rely on.
    QString classification;
    int book = 0;
    int position = 0;
    bool operator==(const Assignment&) const = default;
};

inline void PrintTo(const Assignment& a, std::ostream* out) {
    *out << "(" << a.classification.toStdString() << ", " << a.book << ", " << a.position << ")";
}

inline BookRow book(int number, const QString& title, const QDate& entered = {}) {
    BookRow row;
    row.number = number;
    row.title = title;
    row.entered = entered;
    return row;
}

inline void addAssignments(const QList<Assignment>& rows) {
    for (const Assignment& row : rows)
        execute(QString("insert into CLASB values('%1', %2, %3)")
                    .arg(row.classification)
                    .arg(row.book)
                    .arg(row.position));
}

// Every CLASB row, ordered by classification, position and book.
inline QList<Assignment> assignments() {
    Query query;
    query.setDatabaseName(DataM->Database1->databaseName());
    // Sorted by position before book, unlike the order of the members: ("x", 5, 0) comes before
    // ("x", 1, 1). Expected lists must be written in that order.
    query.setSql("select NAMEK, NUMBERB, KOD from CLASB order by NAMEK, KOD, NUMBERB");
    query.open();
    QList<Assignment> rows;
    for (; !query.eof(); query.next())
        rows.append(
            {query.field(0).asString(), query.field(1).asInteger(), query.field(2).asInteger()});
    return rows;
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // Keeps a file that cannot be opened apart from an empty one, which gives empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

inline void putFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failure leaves this function alone, so the caller carries on. The file is closed, and its
    // bytes written out, when it goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

// The classification window over a fresh library, opened from the storage
// menu, with the folder clas beside the data.
class KlasTest : public testing::Test {
protected:
    // Declared before the window, so it is built first and destroyed last.
    TestLibrary library;
    ScriptedDialogs& shown = installScriptedDialogs();
    std::unique_ptr<TKLAS> window;

    // Root A with B and C, then root D: positions 0 to 3.
    const QByteArray abcd = "A\r\n\tB\r\n\tC\r\nD\r\n";

    void SetUp() override {
        QDir(library.folder()).mkdir("clas");
        window = std::make_unique<TKLAS>();
        open(1);
    }
    void TearDown() override { window.reset(); }

    QString clas(const QString& name) const { return library.folder() + "/clas/" + name; }

    void open(int editAllowed) {
        // Set before the window is shown, so that the window already finds it when it opens.
        EditAllowed = editAllowed;
        dialogs().showModal(*window);
    }
    void reopen(int editAllowed) {
        // Closes and shows the same TKLAS object, so whatever the object itself keeps lives on.
        window->BitBtn1->click();
        open(editAllowed);
    }
    // Chooses the file in the classification dialog.
    void load(const QString& path) {
        // Queued before the click, because the dialog asks for its answer while the click is being
        // handled.
        shown.fileAnswers.push_back(path);
        window->btn1->click();
    }
    QString loadNew(const QString& name, const QByteArray& bytes) {
        putFile(clas(name), bytes);
        load(clas(name));
        return clas(name);
    }
    void enterEditMode() {
        // The button toggles, so clicking it when already down would leave edit mode; calling this
        // twice is harmless.
        if (!window->SpeedButton1->isChecked())
            window->SpeedButton1->click();
    }
    void select(int position) {
        QTreeWidgetItem* node = window->TrV->nodeAt(position);
        // With no node at the position the test is marked failed and the selection stays as it
        // was. For abcd, position 2 is C.
        ASSERT_NE(node, nullptr) << position;
        window->TrV->setSelected(node);
    }
    QStringList names() const {
        QStringList all;
        for (int i = 0; i < window->TrV->nodeCount(); ++i)
            all << window->TrV->nodeAt(i)->text(0);
        return all;
    }
    // Book numbers of the node's book list, in its order.
    QList<int> listedBooks() const {
        QList<int> books;
        Query* list = window->QK;
        // A closed list and an open one without books both give an empty result; check active()
        // where the difference matters.
        if (!list->active())
            return books;
        for (int row = 0; row < list->recordCount(); ++row)
            books << list->valueAt(row, list->fieldIndex("NUMBERB")).toInt();
        return books;
    }
    QAction* popupItem(const char* name) const { return window->findChild<QAction*>(name); }
};
