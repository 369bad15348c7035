/*
 * Checks the help window that start-up creates: its title, size and full text, that typing leaves
 * the text alone, and that closing only hides it. All three tests compare the memo, split at line
 * breaks, with one shared list of lines, so a change to the instructions has to be made in that
 * list too. The fixture builds and destroys the windows around each test, and its scripted dialogs
 * record which windows were shown modally.
 */
#include "AppFixture.h"
#include "app/fhelp.h"
#include "app/fmain.h"
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One entry is one line of the memo, and empty strings are its blank lines. Where a literal ends
// without a comma, the next one continues the same line, as with the quoted "ПОИСК" after "кнопку
// "; a comma added or dropped there shifts the comparison.
const QStringList expectedLines{
    "Основные функции по работе с программой:",
    "",
    "1. Поиск данных книг в базе осуществляется по следующим параметрам:",
    "   - по интервалу номеров книг,",
    "   - по коду книги,",
    "   - по части строки названия книги,",
    "   - по части строки авторов книги,",
    "   - по интервалу годов издания,",
    "   - по части строки издательства,",
    "   - по интервалу дат поступления.",
    "",
    "2. Поиск данных читателя в базе осуществляется по следующим параметрам:",
    "   - по интервалу номеров читателей,",
    "   - по коду читателя,",
    "   - по части строки ФИО,",
    "   - по части строки места работы,",
    "   - по части строки должности,",
    "   - по интервалу дат поступления,",
    "   - по номерам выданных книг,",
    "   - по номеру телефона.",
    "",
    "3. Поиск данных выдач / приемки книг в базе осуществляется по следующим параметрам:",
    "   - по интервалу номеров выдач / приемок книг,",
    "   - по интервалу номеров читателей, бравших книги,",
    "   - по интервалу номеров выданных книг,",
    "   - по периоду дат выдач книг,",
    "   - по периоду дат приемки книг.",
    "",
    "",
    "Для выполнения поиска необходимо задать параметр поиска и нажать кнопку \"ПОИСК\".",
    "При желании можно произвести дополнительный поиск в уже выбранном массиве данных.",
    "Для этого отметьте метку \"Поиск в Архиве\", задайте параметры поиска и нажмите кнопку "
    "\"ПОИСК\".",
    "",
    "Для просмотра данных в табличном представлении нажмите кнопку \"Таблица/Форма\"  или клавишу ",
    "F7.",
    "",
    "4. Для редактирования записей выберите в меню \"Хранилище данных\" нужную вам форму.",
    "   Нажмите кнопку \"Редакция\" (F4). Для вставки данных используйте кнопку '+' внизу экрана, ",
    "  для удаления кнопку \"-\".",
    "",
    "",
    "5. Для работы с классификацией книг выберите меню \"Хранилище данных / Классификация\".",
    "Выберите нужную вам классификацию и нажмите клавишу \"Enter\" или кнопку \"Ввод\".",
    "",
    "",
    "6. Для изменения структуры классификации истпользуйте кнопки \"Добавить\", \"Изменить\", "
    "\"Удалить\",",
    "\"Вставить\".",
    "",
    "7. Для закрытия форм ввода и поиска используйте клавишу \"F9\"  или кнопку \"Закрыть\".",
    "",
    "8. Для выдачи или премки книг выберите меню \"Прием/Выдача\".",
    "",
    "9. Служебный список читателей и книг служит для печати и при обработке классификации.",
};

// The window is read without being opened, so the text and size must already be set after
// start-up.
TEST_F(AppTest, HelpWindowShowsTheInstructionsLineForLine) {
    EXPECT_EQ(FormHelp->windowTitle(), "Инструкция по использованию программы");
    EXPECT_EQ(FormHelp->geometry().size(), QSize(616, 375));
    EXPECT_EQ(FormHelp->Memo1->toPlainText().split('\n'), expectedLines);
    // Two lines end in a blank that is easy to lose when the list is edited. For such a line the
    // last section after splitting at blanks is empty, so section -2 is its last word: "... или
    // клавишу " gives "клавишу".
    QStringList endingInBlank;
    for (const QString& line : expectedLines)
        if (line.endsWith(' '))
            endingInBlank << line.section(' ', -2, -2);
    EXPECT_EQ(endingInBlank, QStringList({"клавишу", "экрана,"}));
}

TEST_F(AppTest, HelpTextCannotBeEdited) {
    // The menu action returns here with the window still open, because the dialogs are scripted;
    // the test can go on to use it and must close it itself.
    fmain::main->N5->trigger();
    QPlainTextEdit* memo = FormHelp->findChild<QPlainTextEdit*>("Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    memo->setFocus();
    // One key would insert a character and two would remove one; the text must come through all
    // three unchanged.
    QTest::keyClick(memo, Qt::Key_X);
    QTest::keyClick(memo, Qt::Key_Delete);
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(memo->toPlainText().split('\n'), expectedLines);
    FormHelp->close();
}

TEST_F(AppTest, CloseHidesTheHelpWhichShowsTheSameTextNextTime) {
    fmain::main->N5->trigger();
    ASSERT_TRUE(FormHelp->isVisible());
    QPushButton* close = FormHelp->findChild<QPushButton*>("BitBtn1");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Закрыть");
    // Kept to show that closing leaves the same window object in place for the next opening.
    TFormHelp* instance = FormHelp;
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(FormHelp->isVisible());
    EXPECT_EQ(FormHelp, instance);
    fmain::main->N5->trigger();
    EXPECT_TRUE(FormHelp->isVisible());
    EXPECT_EQ(FormHelp->Memo1->toPlainText().split('\n'), expectedLines);
    // One entry for each time the menu action opened the window.
    EXPECT_EQ(script->modals, QStringList({"FormHelp", "FormHelp"}));
    FormHelp->close();
}

} // namespace
