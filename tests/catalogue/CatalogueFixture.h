#pragma once
#include "catalogue/CatalogueForm.h"
#include "data/DAT.h"
#include "output/pr1.h"
#include "tests/support/Fixture.h"
#include "toolkit/RunTime.h"
#include "toolkit/ScriptedDialogs.h"
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

// A fresh library with scripted dialogs, and one catalogue window shown as
// the main menu shows it. The window goes before the library.
template <typename Window> class CatalogueTest : public testing::Test {
protected:
    void SetUp() override {
        script = &installScriptedDialogs();
        WorkArea = {10, 20, 560, 1000};
        // The print dialog lives for the whole run, as after start-up.
        printDialog = std::make_unique<TFPRN>();
        FPRN = printDialog.get();
    }
    void TearDown() override {
        window.reset();
        printDialog.reset();
        setDialogs(nullptr);
        EditAllowed = 0;
        PrintKind = 0;
    }

    // Shows the window (created on first use) as the storage menu (1) or
    // the search menu (0) does.
    Window& show(int editAllowed) {
        if (!window)
            window = std::make_unique<Window>();
        EditAllowed = editAllowed;
        dialogs().showModal(*window);
        QApplication::setActiveWindow(window.get());
        return *window;
    }
    void reopen(int editAllowed) {
        window->close();
        show(editAllowed);
    }

    template <typename T = QWidget> T* find(const char* name) const {
        T* found = window->template findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A key typed where the focus is, as the keyboard delivers it.
    void press(int key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(key));
    }
    void pressIn(QWidget* widget, int key) {
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
    }

    // Runs the criteria search of a tab with the inputs set as a user would.
    void searchNumbers(int tab, const QString& from, const QString& to) {
        chooseTab(tab);
        window->BSpinEdit3->setText(from);
        window->BSpinEdit4->setText(to);
        window->BBitBtn3->click();
    }
    void searchText(int tab, const QString& text) {
        chooseTab(tab);
        window->BEdit5->setText(text);
        window->BBitBtn3->click();
    }
    void searchDates(int tab, const QDate& from, const QDate& to) {
        chooseTab(tab);
        window->BDateTimePicker3->setDate(from);
        window->BDateTimePicker4->setDate(to);
        window->BBitBtn3->click();
    }
    void chooseTab(int tab) {
        if (window->BTabControl1->tabIndex() != tab)
            window->BTabControl1->clickTab(tab);
    }

    // The record numbers of the window's list, in list order.
    QList<int> found(const char* numberColumn) const {
        QList<int> numbers;
        Query& list = *window->list();
        if (!list.active())
            return numbers;
        for (int row = 0; row < list.recordCount(); ++row)
            numbers << list.valueAt(row, list.fieldIndex(numberColumn)).toInt();
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    QString status() const { return window->StatusBar1->panelText(0); }

    TestLibrary library;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<Window> window;
    std::unique_ptr<TFPRN> printDialog;
};

// The caption standing for an input.
inline QLabel* captionLabel(QWidget* input) {
    for (QLabel* label : input->parentWidget()->findChildren<QLabel*>())
        if (label->buddy() == input)
            return label;
    return nullptr;
}
inline QString captionOf(QWidget* input) {
    QLabel* label = captionLabel(input);
    return label ? label->text() : QString();
}

// The numbers held in the search archive for a kind, ascending.
inline QList<int> archived(int kind) {
    QList<int> numbers;
    Query query;
    query.setSql("select NUMBER from DARXB where KOD=:k order by NUMBER");
    query.paramByName("k").setAsInteger(kind);
    query.open();
    for (; !query.eof(); query.next())
        numbers << query.field(0).asInteger();
    return numbers;
}

inline QString expectedStatus(int count) {
    return "   Выбрано  " + QString::number(count) + "   записей";
}
