#pragma once
#include "data/DAT.h"
#include "output/pr1.h"
#include "tests/support/Fixture.h"
#include "toolkit/Printing.h"
#include "toolkit/ScriptedDialogs.h"
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <memory>

// A fresh library with the print dialog created as at start-up and scripted dialogs.
class PrintDialogTest : public testing::Test {
protected:
    void SetUp() override {
        script = &installScriptedDialogs();
        dialog = std::make_unique<TFPRN>();
        FPRN = dialog.get();
    }
    void TearDown() override {
        dialog.reset();
        setDialogs(nullptr);
        PrintKind = 0;
        printer().setOrientation(QPageLayout::Portrait);
    }

    // As a caller does it: the kind, the dialog shown, then "Печать".
    void print(int kind) {
        PrintKind = kind;
        dialogs().showModal(*FPRN);
        FPRN->Button1->click();
    }

    // The loans of a number range in QLB, as the loan search leaves them.
    static void searchLoans(int from, int to) {
        Query& loans = *DataM->QLB;
        loans.setSql("select * from dGIVE where numberG between :n1 and :n2");
        loans.paramByName("n1").setAsSmallInt(from);
        loans.paramByName("n2").setAsSmallInt(to);
        loans.open();
    }

    static QByteArray printed(const QString& path = "text") {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "(no file)";
        return file.readAll();
    }

    TestLibrary library;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<TFPRN> dialog;
};

// The bytes of a print file holding these lines.
inline QByteArray fileOf(const QStringList& lines) {
    QStringEncoder encoder("windows-1251");
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += encoder.encode(line) + "\r\n";
    return bytes;
}

inline QString blanks(int count) {
    return QString(count, ' ');
}

// The four lines each list begins with: the title centred in 85, with the
// blanks before and after it given.
inline QStringList heading(int before, const QString& title, int after, const QString& header) {
    return {blanks(before) + title + blanks(after), QString(84, '_'), header, QString(84, '~')};
}

inline QStringList bookHeading() {
    return heading(
        32, "Список выбранных Книг", 32,
        "    №| Код    |     Название книги                 |     Автора               | Год ");
}

inline QStringList readerHeading() {
    return heading(
        29, "Список выбранных Читателей", 30,
        "    №| Код    |     Фамилия Имя Отчество           |     Место работы         | Год ");
}

inline QStringList loanHeading() {
    return heading(33, "Список выдач книг ", 34,
                   "№ выдачи |№ книги |№ читателя|Дата выдачи |Дата приемки|  Примечание");
}

// Positions, counted from 1, of the bars of a line.
inline QList<int> bars(const QString& line) {
    QList<int> positions;
    for (int i = 0; i < line.size(); ++i)
        if (line[i] == '|')
            positions << i + 1;
    return positions;
}
