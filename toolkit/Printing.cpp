/*
 * Keeps one QPrinter as the program's shared printer setting and prints lines of text on such a
 * device. TextPrinter does the layout: it splits lines to the page width, keeps the vertical
 * position in m_top and asks its TextPage for new pages, while PrinterPage turns those calls into
 * QPainter drawing. open() has to come before writeLine(), and close() or the destructor ends the
 * job.
 */
#include "toolkit/Printing.h"
#include "text/TextFile.h"
#include <QPrinter>
#include <QPrinterInfo>

Printer::Printer() : m_device(std::make_unique<QPrinter>()) {}

Printer::~Printer() = default;

QStringList Printer::printers() const {
    return QPrinterInfo::availablePrinterNames();
}

int Printer::printerIndex() const {
    return int(printers().indexOf(printerName()));
}

void Printer::setPrinterIndex(int index) {
    const QStringList names = printers();
    m_device->setPrinterName(
        index >= 0 && index < names.size() ? names[index] : QPrinterInfo::defaultPrinterName());
}

QString Printer::printerName() const {
    return m_device->printerName();
}

QPageLayout::Orientation Printer::orientation() const {
    return m_device->pageLayout().orientation();
}

void Printer::setOrientation(QPageLayout::Orientation orientation) {
    m_device->setPageOrientation(orientation);
}

Printer& printer() {
    // Built on the first call, not at program start, because a QPrinter needs the application
    // object to exist.
    static Printer shared;
    return shared;
}

namespace {

// Pixel sizes mean screen pixels; on a printer they would give a tiny font.
QFont pageFont(QFont font) {
    // pixelSize() is -1 for a font set in points, which therefore passes unchanged; 16 pixels
    // become 16 * 72 / 96 = 12 points.
    if (font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
    return font;
}

} // namespace

PrinterPage::PrinterPage(QPrinter& printer, const QFont& font)
    : m_printer(printer), m_font(pageFont(font)) {}

void PrinterPage::begin() {
    if (!m_painter.begin(&m_printer)) {
        const QString target = m_printer.printerName().isEmpty() ? m_printer.outputFileName()
                                                                 : m_printer.printerName();
        throw FileError(target.isEmpty()
                            ? QStringLiteral("No printer is installed")
                            : QStringLiteral("Cannot start printing on %1").arg(target));
    }
    // Set after begin(), which resets the painter to its default state, font included.
    m_painter.setFont(m_font);
}

void PrinterPage::end() {
    m_painter.end();
}

void PrinterPage::newPage() {
    m_printer.newPage();
}

int PrinterPage::width() const {
    return m_printer.width();
}

int PrinterPage::height() const {
    return m_printer.height();
}

int PrinterPage::lineHeight() const {
    return m_painter.fontMetrics().lineSpacing();
}

int PrinterPage::textWidth(const QString& text) const {
    return m_painter.fontMetrics().horizontalAdvance(text);
}

void PrinterPage::drawText(int top, const QString& text) {
    // QPainter places text by its baseline; adding the ascent makes top the upper edge of the row.
    m_painter.drawText(0, top + m_painter.fontMetrics().ascent(), text);
}

TextPrinter::~TextPrinter() {
    // Ends a job left open by an exception or an early return, so the page must outlive this
    // object.
    if (m_open)
        m_page.end();
}

void TextPrinter::open() {
    m_page.begin();
    // Reached only when begin() did not throw, so a job that failed to start is not ended later.
    m_open = true;
    m_top = 0;
}

void TextPrinter::writeLine(const QString& line) {
    if (!m_open)
        throw FileError(QStringLiteral("File not open for output"));
    QString rest = line;
    // A line of 250 equally wide characters on a page holding 100 prints as rows of 100, 100 and
    // 50. An empty line skips the loop and still takes up a row.
    while (m_page.textWidth(rest) > m_page.width()) {
        const int length = fittingLength(rest);
        printRow(rest.left(length));
        rest.remove(0, length);
    }
    printRow(rest);
}

void TextPrinter::close() {
    if (!m_open)
        return;
    m_open = false;
    m_page.end();
}

void TextPrinter::printRow(const QString& row) {
    // With height 100 and line height 30, rows go at 0, 30 and 60; at 90 the next would end at
    // 120, so it opens a new page. Testing m_top > 0 keeps a row taller than the page from leaving
    // an empty page before it.
    if (m_top > 0 && m_top + m_page.lineHeight() > m_page.height()) {
        m_page.newPage();
        m_top = 0;
    }
    m_page.drawText(m_top, row);
    m_top += m_page.lineHeight();
}

// The longest start of text that fits the page width; at least one character,
// so that a page narrower than a character still makes progress.
int TextPrinter::fittingLength(const QString& text) const {
    int fits = 1;
    int tooLong = int(text.size());
    // Binary search: writeLine() calls this only for text that is too wide, so the full length is
    // known not to fit. With 10 characters of which 4 fit, it tries 5, 3 and 4, and ends with fits
    // 4 and tooLong 5.
    while (tooLong - fits > 1) {
        const int middle = (fits + tooLong) / 2;
        if (m_page.textWidth(text.left(middle)) <= m_page.width())
            fits = middle;
        else
            tooLong = middle;
    }
    return fits;
}
