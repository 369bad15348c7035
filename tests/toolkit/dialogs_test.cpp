#include "ToolkitTest.h"
#include "text/TextFile.h"
#include "toolkit/Dialogs.h"
#include "toolkit/RunTime.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Keeps the process's current folder as it was before the test.
class FolderTest : public ToolkitTest {
protected:
    // The test starts in clas/old while the file lies in clas. A choice of that file therefore has
    // to change the current folder visibly.
    void SetUp() override {
        ToolkitTest::SetUp();
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath("clas/old");
        QFile file(temp.filePath("clas/tech.lbr"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDir::setCurrent(temp.filePath("clas/old"));
    }
    // The old folder is restored here, before the temporary folder that was current is removed
    // with its member.
    void TearDown() override {
        QDir::setCurrent(previous);
        ToolkitTest::TearDown();
    }
    // Resolves symbolic links, since a temporary path may contain one and the current folder may
    // be reported without it. The result is empty for a path that does not exist, so it suits
    // existing files and folders.
    QString canonical(const QString& path) const { return QFileInfo(path).canonicalFilePath(); }

    QTemporaryDir temp;
    // Taken when the fixture is constructed, before SetUp changes the folder.
    QString previous = QDir::currentPath();
};

TEST(FileDialogFilters, DescriptionPatternPairsBecomeQtFilters) {
    // Descriptions and patterns alternate, separated by bars. "*.db;*.dbf" becomes "*.db *.dbf",
    // as Qt separates patterns by spaces; a description that already ends in its pattern does not
    // get it twice; an empty text gives no filters.
    const struct {
        QString filter;
        QStringList expected;
    } cases[] = {
        {"Классификация|*.lbr", {"Классификация (*.lbr)"}},
        {"Классификации (*.lbr)|*.lbr", {"Классификации (*.lbr)"}},
        {"Таблицы|*.db;*.dbf|Все|*.*", {"Таблицы (*.db *.dbf)", "Все (*.*)"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileDialogFilters(c.filter), c.expected) << c.filter.toStdString();
}

TEST_F(FolderTest, AScriptedChoiceMovesTheCurrentFolder) {
    script->fileAnswers = {temp.filePath("clas/tech.lbr")};
    const QString chosen = dialogs().openFile({"Классификация|*.lbr", temp.path(), "", ""});
    EXPECT_EQ(chosen, temp.filePath("clas/tech.lbr"));
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(temp.filePath("clas")));
    ASSERT_EQ(script->fileDialogs.size(), 1);
    // The script records the filter as the caller wrote it, before any conversion for Qt.
    EXPECT_EQ(script->fileDialogs[0].filter, "Классификация|*.lbr");
}

TEST_F(FolderTest, ACancelledDialogLeavesTheFolder) {
    // With no answer in the script the dialog counts as cancelled and returns an empty name.
    EXPECT_EQ(dialogs().saveFile({}), "");
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(temp.filePath("clas/old")));
}

TEST_F(FolderTest, TheRealOpenDialogMovesTheCurrentFolderToTheChosenFile) {
    setDialogs(nullptr);
    QStringList filters;
    // openFile blocks until the dialog closes. The timer is therefore set first and fires in the
    // dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        dialog->selectFile(temp.filePath("clas/tech.lbr"));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
    const QString chosen =
        dialogs().openFile({"Классификация|*.lbr", temp.filePath("clas"), "", ""});
    EXPECT_EQ(canonical(chosen), canonical(temp.filePath("clas/tech.lbr")));
    EXPECT_EQ(filters, QStringList{"Классификация (*.lbr)"});
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(temp.filePath("clas")));
}

TEST_F(FolderTest, TheRealSaveDialogAddsTheDefaultExtension) {
    setDialogs(nullptr);
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The name is given without an extension. The request's "rpt" must complete it to new.rpt.
        dialog->selectFile(temp.filePath("clas/new"));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
    const QString chosen = dialogs().saveFile({"Макет|*.rpt", temp.path(), "rpt", ""});
    EXPECT_EQ(QFileInfo(chosen).fileName(), "new.rpt");
    // Saving moves the current folder as opening does: the dialog began in the temporary folder,
    // and the chosen name lies in clas.
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(temp.filePath("clas")));
}

TEST(RealDialogs, ConfirmationIsAYesNoQuestionUnderTheApplicationTitle) {
    setDialogs(nullptr);
    QApplication::setApplicationDisplayName("Orna");
    // Both answers are tried, so a confirm that always returned the same value would fail one
    // round.
    for (const bool yes : {true, false}) {
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The box is read before the button is clicked, because the click ends it.
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(dialogs().confirm("Хотите выйти?"), yes);
        EXPECT_EQ(caption, "Orna");
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST(RealDialogs, MessageHasOneOkButton) {
    setDialogs(nullptr);
    QMessageBox::StandardButtons buttons;
    QString text;
    // Set before the message is shown, since message returns only after the box is accepted.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        buttons = box->standardButtons();
        text = box->text();
        box->accept();
    });
    dialogs().message("Неверный период данных");
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_EQ(text, "Неверный период данных");
}

TEST(StartDetached, AProgramThatCannotStartIsAFileErrorWithTheSystemsMessage) {
    try {
        // The path names no existing program. An exception of another type would pass the catch
        // below and fail the test.
        startDetached("/nonexistent/orna-viewer", {"text"});
        FAIL() << "no error";
    } catch (const FileError& error) {
        // The wording depends on the system, so only its presence is checked.
        EXPECT_FALSE(error.message().isEmpty());
    }
}

TEST_F(FolderTest, ScriptedViewerRecordsTheFile) {
    dialogs().startViewer("text");
    EXPECT_EQ(script->viewed, QStringList{"text"});
}

TEST(RunTime, DatesAndTimesInTheLocalesForms) {
    EXPECT_EQ(shortDate(QDate(2024, 1, 10)), "10.01.2024");
    // Hours, minutes and seconds each get two digits: 7:5:9 becomes 07:05:09.
    EXPECT_EQ(longTime(QTime(7, 5, 9)), "07:05:09");
    EXPECT_GT(screenHeight(), 0);
    EXPECT_EQ(today(), QDate::currentDate());
}

} // namespace
