/*
 * Lays out reminder letters about overdue books and the library's clearance slip, on a printer or
 * in a PDF file. Both writers create a Pages object, which opens the target and keeps a position
 * that moves down the page in points as paragraphs and table rows are added. Paragraphs start a
 * new page by themselves, while table rows report that they do not fit, so that bookTable can
 * repeat the heading. Each writer ends with finish, which turns a failure to complete the output
 * into an exception.
 */
#include "output/Letters.h"
#include "output/PdfFile.h"
#include "text/TextFile.h"
#include "toolkit/RunTime.h"
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <memory>

namespace {

const QString FontFamily = QStringLiteral("DejaVu Sans");
const double Margin = 56; // points: about 2 cm

QFont letterFont(double points, bool bold = false) {
    QFont font(FontFamily);
    // Asks for another sans-serif font where the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Pages laid out top to bottom in points; a line that does not fit on the page
// begins a new one.
class Pages {
public:
    // A printer in the target takes precedence and keeps its own page settings; otherwise a PDF
    // writer is made and owned here. It gets zero margins because this class adds its own Margin;
    // with both, the text would be set in twice. Page size and margins are set before the painter
    // begins, so they hold for the first page too.
    explicit Pages(const PageTarget& target) {
        QPagedPaintDevice* device = target.printer;
        if (!device) {
            m_pdf = pdfFile(target.pdfFile, 600);
            m_pdf->setPageSize(QPageSize(QPageSize::A4));
            m_pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
            device = m_pdf.get();
        }
        m_device = device;
        if (!m_painter.begin(device))
            throw FileError(target.printer
                                ? QStringLiteral("Cannot start the print job")
                                : QString("Cannot open file \"%1\"").arg(target.pdfFile));
        // Device units per point: at 600 dots per inch 600 / 72 = 8.33. An A4 page is then about
        // 595 × 842 points, with 483 points of content width.
        m_unit = device->logicalDpiY() / 72.0;
        m_painter.setPen(QPen(Qt::black, 0.5 * m_unit));
        m_width = device->width() / m_unit;
        m_height = device->height() / m_unit;
        m_top = Margin;
    }
    // Ends the painting when an exception left the object before finish; after finish the painter
    // is no longer active and nothing happens here.
    ~Pages() {
        if (m_painter.isActive())
            m_painter.end();
    }

    // Has to be called once the last page is drawn: the destructor also ends the painter but drops
    // the result, so a failed write would go unnoticed.
    void finish() {
        if (!m_painter.end())
            throw FileError(QStringLiteral("Cannot write the pages"));
    }

    void newPage() {
        m_device->newPage();
        m_top = Margin;
    }
    bool atPageStart() const { return m_top <= Margin; }

    double contentWidth() const { return m_width - 2 * Margin; }
    // On a fresh A4 page this is 842 - 2 × 56 = 730 points. It turns negative when skip has moved
    // past the bottom margin, and the next paragraph then starts a new page.
    double spaceLeft() const { return m_height - Margin - m_top; }
    void skip(double points) { m_top += points; }

    // Text over the content width, broken into lines at word ends.
    void paragraph(const QString& text, const QFont& font,
                   Qt::Alignment alignment = Qt::AlignLeft) {
        const double height = textHeight(text, font, contentWidth());
        // Text higher than a whole page would not fit on the next one either, so at the top of a
        // page it is drawn where it stands instead of leaving a blank page behind.
        if (height > spaceLeft() && !atPageStart())
            newPage();
        m_painter.setFont(font);
        m_painter.drawText(onDevice(QRectF(Margin, m_top, contentWidth(), height)),
                           int(alignment) | Qt::TextWordWrap, text);
        m_top += height;
    }

    // A row of cells of the given widths (points); the row is as high as its
    // highest cell. Returns false, drawing nothing, when it does not fit.
    bool row(const QStringList& cells, const QList<double>& widths, const QFont& font,
             bool framed) {
        // widths must have an entry for each cell. The text is measured in the cell's width less
        // the padding on both sides, the same width it is drawn in, so the lines break alike both
        // times.
        double height = 0;
        for (qsizetype i = 0; i < cells.size(); ++i)
            height = std::max(height, textHeight(cells[i], font, widths[i] - 2 * CellPad));
        height += 2 * CellPad;
        // Leaves the new page to the caller, which has to put the table heading on it first.
        if (height > spaceLeft())
            return false;
        m_painter.setFont(font);
        double left = Margin;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QRectF cell(left, m_top, widths[i], height);
            if (framed)
                m_painter.drawRect(onDevice(cell));
            m_painter.drawText(onDevice(cell.adjusted(CellPad, CellPad, -CellPad, -CellPad)),
                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, cells[i]);
            left += widths[i];
        }
        m_top += height;
        return true;
    }

private:
    static constexpr double CellPad = 3;

    // The painter draws in the device's own units, so that fonts keep their point sizes.
    QRectF onDevice(const QRectF& points) const {
        // For example, the left margin of 56 points becomes about 467 units at 600 dots per inch.
        return {points.x() * m_unit, points.y() * m_unit, points.width() * m_unit,
                points.height() * m_unit};
    }

    double textHeight(const QString& text, const QFont& font, double width) const {
        // Measured for the output device and not the screen, so the widths match what is drawn;
        // dividing by m_unit brings the result back to points.
        const QFontMetricsF metrics(font, m_device);
        const double lines = metrics.height() / m_unit;
        // A line break in the text rules out this shortcut, because the advance width tells
        // nothing about the number of lines.
        if (!text.contains(u'\n') && metrics.horizontalAdvance(text) / m_unit <= width)
            return lines; // one line: most cells, measured without laying them out
        // The rectangle is practically without a bottom, so only the width limits the text and the
        // height comes out in full.
        const QRectF bounds =
            metrics.boundingRect(QRectF(0, 0, width * m_unit, 1e7), Qt::TextWordWrap, text);
        // At least one line, so empty text still takes up its place.
        return std::max(lines, bounds.height() / m_unit);
    }

    std::unique_ptr<QPdfWriter> m_pdf;
    QPagedPaintDevice* m_device = nullptr;
    // Declared after m_pdf so that it is destroyed first: a painter must not outlive the device it
    // draws on.
    QPainter m_painter;
    double m_unit = 1;
    double m_width = 0;
    double m_height = 0;
    double m_top = 0;
};

// The top of every letter: the library, then the date on the right.
void letterHead(Pages& pages, const QString& library, const QDate& date) {
    pages.paragraph(library, letterFont(14, true), Qt::AlignHCenter);
    pages.skip(12);
    pages.paragraph(shortDate(date), letterFont(11), Qt::AlignRight);
    pages.skip(18);
}

// The shares add up to 1, so the table fills the content width exactly: of 483 points the title
// gets about 155 and the days 72. Their order must match the heading and the cells in bookTable.
QList<double> bookColumns(double width) {
    // №, code, title, authors, issue date, days
    const QList<double> share{0.08, 0.10, 0.32, 0.22, 0.13, 0.15};
    QList<double> widths;
    for (double part : share)
        widths.append(width * part);
    return widths;
}

void bookTable(Pages& pages, const QList<HeldBook>& books) {
    const QList<double> widths = bookColumns(pages.contentWidth());
    const QStringList heading{"№", "Код", "Название", "Авторы", "Дата выдачи", "Просрочено, дн."};
    const QFont headFont = letterFont(9, true);
    const QFont font = letterFont(9);
    // The heading may come too low on a page already holding the letter's opening lines; it then
    // moves to the next page as a whole.
    if (!pages.row(heading, widths, headFont, true)) {
        pages.newPage();
        pages.row(heading, widths, headFont, true);
    }
    for (const HeldBook& book : books) {
        const QStringList cells{QString::number(book.number),
                                book.code,
                                book.title,
                                book.authors,
                                shortDate(book.issued),
                                QString::number(book.days)};
        if (pages.row(cells, widths, font, true))
            continue;
        pages.newPage(); // the letter goes on: the heading again over the rest
        pages.row(heading, widths, headFont, true);
        pages.row(cells, widths, font, true);
    }
}

void reminder(Pages& pages, const QString& library, const QDate& date,
              const ReminderLetter& letter) {
    letterHead(pages, library, date);
    pages.paragraph("Уважаемый(ая) " + letter.name + "!", letterFont(13, true), Qt::AlignHCenter);
    pages.skip(8);
    pages.paragraph("Место работы: " + letter.job, letterFont(11));
    pages.paragraph("Должность: " + letter.post, letterFont(11));
    pages.skip(12);
    pages.paragraph("По записям библиотеки у Вас находятся книги, срок возврата которых истёк:",
                    letterFont(11));
    pages.skip(8);
    // The table may run over several pages; the closing lines follow wherever it ends.
    bookTable(pages, letter.books);
    pages.skip(16);
    pages.paragraph("Просим Вас вернуть эти книги в библиотеку в ближайшее время.", letterFont(11));
    pages.skip(28);
    pages.paragraph("Библиотекарь ______________________", letterFont(11));
}

} // namespace

void writeReminderLetters(const PageTarget& target, const QString& library, const QDate& date,
                          const QList<ReminderLetter>& letters) {
    Pages pages(target);
    for (qsizetype i = 0; i < letters.size(); ++i) {
        // The painter starts on a first page of its own, so a new one is needed only between
        // letters; each reader's letter thus begins on a separate sheet.
        if (i > 0)
            pages.newPage();
        reminder(pages, library, date, letters[i]);
    }
    pages.finish();
}

// States that the reader owes nothing without looking at loans here, so the caller must have
// settled that beforehand.
void writeClearanceSlip(const PageTarget& target, const QString& library, const QDate& date,
                        const SlipReader& reader) {
    Pages pages(target);
    pages.paragraph(library, letterFont(14, true), Qt::AlignHCenter);
    pages.skip(36);
    pages.paragraph("Справка", letterFont(18, true), Qt::AlignHCenter);
    pages.skip(24);
    const QFont font = letterFont(12);
    pages.paragraph("Фамилия, имя, отчество: " + reader.name, font);
    pages.paragraph("Табельный номер: " + reader.tabNumber, font);
    pages.paragraph("Место работы: " + reader.job, font);
    pages.paragraph("Должность: " + reader.post, font);
    pages.skip(18);
    pages.paragraph("Задолженности перед библиотекой не имеет.", letterFont(12, true));
    pages.skip(30);
    pages.paragraph("Дата: " + shortDate(date), font);
    pages.skip(24);
    pages.paragraph("Библиотекарь ______________________ (подпись)", font);
    pages.finish();
}
