/*
 * Checks how TextPrinter breaks lines and pages, first against a page that only records calls,
 * then against a real PDF printer. The device is opened, given lines and closed; it turns them
 * into begin, drawText, newPage and end calls on the page it refers to, so the page must outlive
 * it. The last test covers the settings of the shared printer.
 */
#include "text/TextFile.h"
#include "toolkit/Printing.h"
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A page measured in characters: every character one unit wide, every line one unit high.
class FakePage : public TextPage {
public:
    FakePage(int width, int height) : m_width(width), m_height(height) {}
    void begin() override { events << "begin"; }
    void end() override { events << "end"; }
    void newPage() override { events << "page"; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    int lineHeight() const override { return 1; }
    int textWidth(const QString& text) const override { return int(text.size()); }
    // Records the position with the text, so "1:efgh" means the second line of a page.
    void drawText(int top, const QString& text) override {
        events << QString("%1:%2").arg(top).arg(text);
    }
    QStringList events;

private:
    int m_width;
    int m_height;
};

TEST(TextPrinter, PrintsLinesFromTheTopAndStartsNewPages) {
    // Two lines fit: "one" at 0 and the empty line at 1, which takes up room too. A new page is
    // begun only when "three" needs it.
    FakePage page(10, 2);
    {
        TextPrinter device(page);
        device.open();
        for (const char* line : {"one", "", "three"})
            device.writeLine(line);
        device.close();
    }
    EXPECT_EQ(page.events, (QStringList{"begin", "0:one", "1:", "page", "0:three", "end"}));
}

TEST(TextPrinter, WrapsALineWiderThanThePage) {
    // Ten characters on a width of 4 give pieces of 4, 4 and 2. "wxyz" is exactly as wide as the
    // page and is not broken. The device is still open at the comparison, so there is no "end".
    FakePage page(4, 10);
    TextPrinter device(page);
    device.open();
    device.writeLine("abcdefghij");
    device.writeLine("wxyz");
    EXPECT_EQ(page.events, (QStringList{"begin", "0:abcd", "1:efgh", "2:ij", "3:wxyz"}));
}

TEST(TextPrinter, AWrappedLineGoesOnOnTheNextPage) {
    // The pieces "123" and "456" fill the page, and the rest "7" starts at the top of the next.
    FakePage page(3, 2);
    TextPrinter device(page);
    device.open();
    device.writeLine("1234567");
    EXPECT_EQ(page.events, (QStringList{"begin", "0:123", "1:456", "page", "0:7"}));
}

TEST(TextPrinter, ClosesTheJobWhenDestroyedOpenAndRefusesLinesWhenClosed) {
    FakePage page(10, 10);
    {
        TextPrinter device(page);
        // The refused line must leave no trace on the page: the events below begin with the later
        // open().
        EXPECT_THROW(device.writeLine("x"), FileError);
        device.open();
    }
    EXPECT_EQ(page.events, (QStringList{"begin", "end"}));
}

TEST(PrinterPage, PrintsToAPdfPrinterPageByPage) {
    QTemporaryDir dir;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.filePath("out.pdf"));
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(13);
    PrinterPage page(pdf, font);
    TextPrinter device(page);
    device.open();
    const int linesPerPage = page.height() / page.lineHeight();
    EXPECT_GT(linesPerPage, 40);
    EXPECT_LT(linesPerPage, 100); // a 13 pixel font prints at its screen size, not 13 dots
    // One line more than a page holds, so exactly two pages are expected.
    for (int i = 0; i < linesPerPage + 1; ++i)
        device.writeLine(QString("Строка %1").arg(i));
    // The job has to end before the file is read, since a PDF is complete only then.
    device.close();
    QFile file(dir.filePath("out.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The line break in the pattern keeps the page tree's "/Type /Pages" out of the count.
    EXPECT_EQ(bytes.count("/Type /Page\n"), 2);
}

TEST(PrinterPage, APrinterThatCannotStartIsAFileError) {
    QPrinter pdf;
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName("/nonexistent/folder/out.pdf");
    PrinterPage page(pdf, QFont());
    TextPrinter device(page);
    try {
        device.open();
        // Reached only when open() returns without an error, which must not pass unnoticed.
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), "Cannot start printing on /nonexistent/folder/out.pdf");
    }
    EXPECT_FALSE(device.isOpen());
}

TEST(Printer, OrientationAndFontAreKept) {
    Printer& shared = printer();
    // Both orientations are set in turn, so at least one call is a real change whatever the
    // printer started with.
    shared.setOrientation(QPageLayout::Landscape);
    EXPECT_EQ(shared.orientation(), QPageLayout::Landscape);
    shared.setOrientation(QPageLayout::Portrait);
    EXPECT_EQ(shared.orientation(), QPageLayout::Portrait);
    QFont font("Courier New");
    font.setPixelSize(13);
    shared.setFont(font);
    EXPECT_EQ(shared.font().pixelSize(), 13);
    shared.setPrinterIndex(-1);
    // The index is compared with a search for the current name, not with a fixed number. It thus
    // holds also where no printer is installed and indexOf() gives -1.
    EXPECT_EQ(shared.printerIndex(), shared.printers().indexOf(shared.printerName()));
}

} // namespace
