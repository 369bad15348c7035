/*
 * Drives the print dialog FPRN with clicks and keys and checks what reaches the text file, the
 * viewer and the printer. A test shows the dialog, sets the output and orientation groups and
 * presses Button1; the outcome is then read from the recorded errors and viewer starts, from
 * printed() and from the shared printer. Because that printer is common to the tests, those that
 * send output to it hold a PdfPrinter during the press. PrintKind selects the list that is
 * written.
 */
#include "PrintFixture.h"
#include "text/TextFile.h"
#include "toolkit/Controls.h"
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// findChildren returns the buttons in the order they were created, so comparing the result with a
// list also checks the order of the choices.
QStringList itemsOf(RadioGroup* group) {
    QStringList items;
    for (QRadioButton* item : group->findChildren<QRadioButton*>())
        items << item->text();
    return items;
}

// The shared printer writes a PDF file for the length of a test, instead of
// printing on a queue.
class PdfPrinter {
public:
    // The format in use is saved in the initialiser, before the body replaces it. The body can
    // already call path(), as m_dir is built by then.
    PdfPrinter() : m_format(printer().device().outputFormat()) {
        printer().device().setOutputFormat(QPrinter::PdfFormat);
        printer().device().setOutputFileName(path());
    }
    // Runs while m_dir still exists, so the shared printer stops naming a file in the temporary
    // folder before that folder is removed. The saved format is set last, so it is what the next
    // test finds.
    ~PdfPrinter() {
        printer().device().setOutputFileName({});
        printer().device().setOutputFormat(m_format);
    }
    QString path() const { return m_dir.filePath("out.pdf"); }
    int pages() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        // The line break in the pattern keeps the page tree's "/Type /Pages" out of the count,
        // which would otherwise be one too high.
        return int(file.readAll().count("/Type /Page\n"));
    }

private:
    QTemporaryDir m_dir;
    QPrinter::OutputFormat m_format;
};

class PrintDialog : public PrintDialogTest {
protected:
    // Keys go to the line edit as from a user, so the combo box reacts as it does to typing and
    // not as to a text set by code.
    void type(const QString& text) { QTest::keyClicks(FPRN->cbPrinters->lineEdit(), text); }
    void key(Qt::Key k) { QTest::keyClick(FPRN->cbPrinters->lineEdit(), k); }
    // Loans 1..count in QLB.
    static void loans(int count) {
        QList<LoanRow> rows;
        for (int n = 1; n <= count; ++n)
            rows << LoanRow{n, n, n, QDate(2024, 5, 1), {}, true, "заметка"};
        addLoans(rows);
        searchLoans(1, count);
    }
};

TEST_F(PrintDialog, WindowAndControls) {
    TFPRN& window = *FPRN;
    EXPECT_EQ(window.objectName(), "FPRN");
    EXPECT_EQ(window.windowTitle(), "ПЕЧАТЬ");
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(window.minimumSize(), QSize(345, 135));
    EXPECT_EQ(window.maximumSize(), QSize(345, 135));
    EXPECT_FALSE(window.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(window.font().pixelSize(), 13);
    EXPECT_TRUE(QFontInfo(window.font()).fixedPitch());
    // Without Courier New the font system substitutes a family. QFontInfo tells which one is
    // really used, and it must have Cyrillic letters for the Russian captions.
    if (QFontDatabase::hasFamily("Courier New"))
        EXPECT_EQ(window.font().family(), "Courier New");
    else
        EXPECT_TRUE(QFontDatabase::writingSystems(QFontInfo(window.font()).family())
                        .contains(QFontDatabase::Cyrillic));

    EXPECT_EQ(window.rgOut->title(), "Вывод");
    EXPECT_EQ(itemsOf(window.rgOut), (QStringList{"файл", "Принтер"}));
    EXPECT_EQ(window.rgOut->itemIndex(), 0);
    EXPECT_TRUE(window.cbPrinters->isEditable());
    EXPECT_FALSE(window.cbPrinters->isEnabled());
    EXPECT_EQ(window.rgOrient->title(), "Ориентация");
    EXPECT_EQ(itemsOf(window.rgOrient), (QStringList{"книжная", "альбомная"}));
    EXPECT_EQ(window.rgOrient->itemIndex(), 0);
    EXPECT_FALSE(window.rgOrient->isEnabled());
    EXPECT_EQ(window.Button1->text(), "Печать");
    EXPECT_EQ(window.Button2->text(), "Выход");
    EXPECT_TRUE(window.Button1->isEnabled());
    for (const char* name : {"rgOut", "cbPrinters", "rgOrient", "Button1", "Button2"})
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(PrintDialog, ThePrinterListIsFilledAtCreationWithNothingPicked) {
    const QStringList installed = printer().printers();
    QStringList listed;
    for (int i = 0; i < FPRN->cbPrinters->count(); ++i)
        listed << FPRN->cbPrinters->itemText(i);
    EXPECT_EQ(listed, installed);
    // The box shows the current printer's name, yet that counts as text only: no entry is picked
    // until the user chooses one.
    EXPECT_EQ(FPRN->cbPrinters->currentText(),
              installed.isEmpty() ? QString() : printer().printerName());
    EXPECT_EQ(FPRN->pickedPrinter(), -1);
}

TEST_F(PrintDialog, ThePrinterChoicesFollowTheOutput) {
    FPRN->rgOut->clickItem(1);
    EXPECT_TRUE(FPRN->cbPrinters->isEnabled());
    EXPECT_TRUE(FPRN->rgOrient->isEnabled());
    FPRN->rgOut->clickItem(0);
    EXPECT_FALSE(FPRN->cbPrinters->isEnabled());
    EXPECT_FALSE(FPRN->rgOrient->isEnabled());
}

TEST_F(PrintDialog, FileOutputStartsTheViewerAndStaysOpenUntilExit) {
    print(1);
    EXPECT_EQ(script->viewed, QStringList{"text"});
    EXPECT_TRUE(FPRN->isVisible());
    EXPECT_EQ(PrintKind, 1);
    FPRN->Button2->click();
    EXPECT_FALSE(FPRN->isVisible());
}

// A viewer that cannot be started, as when no text viewer is installed.
class NoViewer : public ScriptedDialogs {
public:
    void startViewer(const QString&) override {
        throw FileError("execvp: No such file or directory");
    }
};

TEST_F(PrintDialog, AViewerThatCannotStartIsShownAndTheFileStaysWritten) {
    auto service = std::make_unique<NoViewer>();
    // The reference is taken before the move, which leaves service null; the test reads the
    // recorded errors through it.
    ScriptedDialogs& noViewer = *service;
    setDialogs(std::move(service));
    print(1);
    EXPECT_EQ(noViewer.errors, QStringList{"execvp: No such file or directory"});
    EXPECT_EQ(printed(), fileOf(bookHeading()));
    EXPECT_TRUE(FPRN->isVisible());
}

// Only an entry picked from the list names the printer; a typed name, even
// one of the list, leaves the system's default printer.
TEST_F(PrintDialog, APickedEntryCountsATypedNameDoesNot) {
    FPRN->cbPrinters->addItems({"LaserJet", "Office"});
    // Adding entries to an empty combo box makes the first one current, so the selection is taken
    // back to start with nothing picked.
    FPRN->cbPrinters->setCurrentIndex(-1);
    dialogs().showModal(*FPRN);
    FPRN->rgOut->clickItem(1);
    EXPECT_EQ(FPRN->pickedPrinter(), -1);

    key(Qt::Key_Down);
    EXPECT_EQ(FPRN->pickedPrinter(), 0);
    key(Qt::Key_Down);
    EXPECT_EQ(FPRN->pickedPrinter(), 1);

    // Entry 1 is picked at this point; editing the text has to cancel that pick.
    FPRN->cbPrinters->lineEdit()->clear();
    type("Laser");
    EXPECT_EQ(FPRN->pickedPrinter(), -1);
    type("Jet");
    key(Qt::Key_Return); // Qt matches the typed name to an entry
    EXPECT_EQ(FPRN->cbPrinters->currentText(), "LaserJet");
    EXPECT_EQ(FPRN->pickedPrinter(), -1);

    // Return made LaserJet, entry 0, current for Qt although it does not count as picked. Down
    // therefore moves on to entry 1, and that move is a pick.
    key(Qt::Key_Down);
    EXPECT_EQ(FPRN->pickedPrinter(), 1);
    FPRN->cbPrinters->setCurrentIndex(0);
    EXPECT_EQ(FPRN->pickedPrinter(), 0);
    // The text equals entry 1, but text set this way cancels the pick of entry 0 just as typing
    // does.
    FPRN->cbPrinters->setEditText("Office");
    EXPECT_EQ(FPRN->pickedPrinter(), -1);

    // Neither name is an installed printer here: the default is used.
    PdfPrinter pdf;
    FPRN->cbPrinters->lineEdit()->clear();
    type("Office");
    FPRN->Button1->click();
    EXPECT_EQ(printer().printerName(), QPrinterInfo::defaultPrinterName());
}

TEST_F(PrintDialog, PrinterOutputPrintsTheFileInTheChosenOrientationAndCloses) {
    // Four heading lines and 50 loans make the 54.
    loans(50); // 54 lines: one portrait page, two landscape ones
    struct Case {
        int orientation;
        QPageLayout::Orientation expected;
        int pages;
    };
    for (const Case& c : {Case{0, QPageLayout::Portrait, 1}, Case{1, QPageLayout::Landscape, 2}}) {
        // Made anew in each pass, so the pages are counted in a file of that pass alone and the
        // printer's own settings return in between.
        PdfPrinter pdf;
        PrintKind = 3;
        // The dialog is shown directly and not through print(), because the output and orientation
        // must be chosen before Button1 is pressed.
        dialogs().showModal(*FPRN);
        FPRN->rgOut->clickItem(1);
        FPRN->rgOrient->clickItem(c.orientation);
        FPRN->Button1->click();
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("\n").toStdString();
        EXPECT_EQ(printer().orientation(), c.expected);
        EXPECT_EQ(pdf.pages(), c.pages) << c.orientation;
        EXPECT_FALSE(FPRN->isVisible());
        EXPECT_TRUE(script->viewed.isEmpty());
        EXPECT_EQ(printer().font(), FPRN->font());
    }
    // Both passes wrote the same file; 54 and not 108 shows that the second replaced the first.
    EXPECT_EQ(printed().count("\r\n"), 54);
}

TEST_F(PrintDialog, AnErrorWhileWritingPrintsNothingAndKeepsTheDialogOpen) {
    PdfPrinter pdf;
    DataM->QLB->close();
    PrintKind = 3;
    dialogs().showModal(*FPRN);
    FPRN->rgOut->clickItem(1);
    FPRN->Button1->click();
    EXPECT_EQ(script->errors, QStringList{"Cannot perform this operation on a closed dataset"});
    // The list is written to the text file before printing begins, so a failure there leaves no
    // PDF behind.
    EXPECT_FALSE(QFile::exists(pdf.path()));
    EXPECT_TRUE(FPRN->isVisible());
}

TEST_F(PrintDialog, APrinterThatCannotStartIsShownAndTheDialogStaysOpen) {
    PdfPrinter pdf;
    // Replaces the name PdfPrinter has set with one in a folder that does not exist, so the print
    // job cannot begin.
    printer().device().setOutputFileName("/nonexistent/folder/out.pdf");
    print(1);
    FPRN->rgOut->clickItem(1);
    // print(1) has already made one press with file output; its viewer start is dropped so that
    // only the printer press is judged.
    script->clearRecords();
    FPRN->Button1->click();
    EXPECT_EQ(script->errors, QStringList{"Cannot start printing on /nonexistent/folder/out.pdf"});
    EXPECT_TRUE(FPRN->isVisible());
}

// The orientation is set whatever the output; the choices stay for the next showing.
TEST_F(PrintDialog, LandscapeChosenThenFileOutputStillSetsLandscape) {
    dialogs().showModal(*FPRN);
    // The orientation group takes clicks only while the printer is the output, hence the switch to
    // the printer and back around the choice.
    FPRN->rgOut->clickItem(1);
    FPRN->rgOrient->clickItem(1);
    FPRN->rgOut->clickItem(0);
    FPRN->Button2->click();
    print(1);
    EXPECT_EQ(printer().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(FPRN->rgOrient->itemIndex(), 1);
    EXPECT_FALSE(FPRN->rgOrient->isEnabled());
    EXPECT_EQ(script->viewed, QStringList{"text"});
    EXPECT_EQ(printed(), fileOf(bookHeading()));
}

} // namespace
