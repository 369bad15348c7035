#pragma once
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QStringList>
#include <memory>

class QPrinter;

// The program's printer setting, one for the run: which of the installed
// printers is current, its page orientation and the font text is printed in.
// The printer setup dialog works on the same printer.
class Printer {
public:
    Printer();
    ~Printer();

    QStringList printers() const; // installed printers, in the platform's order
    // The current printer's place in printers(); -1 when it is not listed
    // (no printer installed). Setting -1 (or any index out of range) selects
    // the system's default printer.
    int printerIndex() const;
    void setPrinterIndex(int index);
    QString printerName() const;

    QPageLayout::Orientation orientation() const;
    void setOrientation(QPageLayout::Orientation orientation);

    // A font given in pixels is printed at the size it has on a 96 dpi screen.
    QFont font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }

    QPrinter& device() { return *m_device; }

private:
    std::unique_ptr<QPrinter> m_device;
    QFont m_font;
};

Printer& printer();

// A surface the text device prints lines on, one page at a time. Lengths are
// in the surface's own units.
class TextPage {
public:
    virtual ~TextPage() = default;
    virtual void begin() = 0; // starts the job; throws FileError when it cannot
    virtual void end() = 0;   // ends the job
    virtual void newPage() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int lineHeight() const = 0;
    virtual int textWidth(const QString& text) const = 0;
    virtual void drawText(int top, const QString& text) = 0; // from the left edge
};

// The pages of a QPrinter (the program's printer, or one writing a PDF file),
// printed in the given font.
class PrinterPage : public TextPage {
public:
    PrinterPage(QPrinter& printer, const QFont& font);
    void begin() override;
    void end() override;
    void newPage() override;
    int width() const override;
    int height() const override;
    int lineHeight() const override;
    int textWidth(const QString& text) const override;
    void drawText(int top, const QString& text) override;

private:
    QPrinter& m_printer;
    QFont m_font;
    QPainter m_painter;
};

// The printer as a text device: open() starts the job, every line written is
// printed as one line of text from the left edge, a line wider than the page
// goes on in the following printed lines, a full page is followed by a new
// one, and close() ends the job.
class TextPrinter {
public:
    explicit TextPrinter(TextPage& page) : m_page(page) {}
    ~TextPrinter();
    TextPrinter(const TextPrinter&) = delete;
    TextPrinter& operator=(const TextPrinter&) = delete;

    void open();
    void writeLine(const QString& line);
    void close();
    bool isOpen() const { return m_open; }

private:
    void printRow(const QString& row);
    int fittingLength(const QString& text) const;

    TextPage& m_page;
    bool m_open = false;
    int m_top = 0;
};
