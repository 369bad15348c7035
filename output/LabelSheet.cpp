/*
 * Lays out and draws sheets of barcode labels, for a printer or PDF as well as for a preview. A
 * sheet layout gives the cells in millimetres, a label content gives the barcode data and text
 * lines, and one placement step fits both into a cell or explains why they do not fit. Checking,
 * measuring and drawing all go through that step, so they agree on every position. Geometry stays
 * in millimetres until drawing multiplies it by the device's dots per millimetre. Printing checks
 * the whole batch before it touches the device, while the preview goes straight to drawing.
 */
#include "output/LabelSheet.h"
#include "output/Barcode.h"
#include "text/TextFile.h"
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSet>
#include <cmath>
#include <stdexcept>

namespace {

const double A4Width = 210;
const double A4Height = 297;
// Bars are placed on a grid of 1/300 inch: whole dots for the 300, 600 and
// 1200 dpi printers (and for the tests' 300 dpi rendering of a PDF).
const double Dot = 25.4 / 300;
const double MinModule = 2 * Dot; // narrower bars are not read reliably
// Upper limits are cut down to whole dots later: 0.5 mm is 5.9 dots, so linear modules end at 5
// dots, about 0.42 mm.
const double MaxLinearModule = 0.5;
const double MaxQrModule = 0.6;
const double MaxBarHeight = 15;
const double MinBarHeight = 4;
const double MaxLineHeight = 3.5;
const double BarcodeToText = 0.5;
const double SideRoom = 0.5; // between the quiet zones and the cell's edge
const char* const FontFamily = "DejaVu Sans";

double snapped(double mm) {
    return std::round(mm / Dot) * Dot;
}

// 6% of the cell's height, held between 1 and 2 mm: a 21.2 mm label gets 1.27 mm, a 40 mm one gets
// 2 mm.
double padding(const QRectF& cell) {
    return std::clamp(cell.height() * 0.06, 1.0, 2.0);
}

// Takes millimetres and sets points, 25.4 / 72 mm each. The letters get 0.72 of the line, which
// leaves space between lines: 3.5 mm gives about 7.1 pt.
QFont lineFont(double lineHeight, bool bold) {
    QFont font(FontFamily);
    font.setPointSizeF(lineHeight * 0.72 / (25.4 / 72));
    font.setBold(bold);
    return font;
}

QString joined(const QString& first, const QString& second) {
    if (first.isEmpty() || second.isEmpty())
        return first + second;
    return first + "   " + second;
}

} // namespace

// Cells are numbered from 0 along each row, then down. On the 3 × 8 sheet of 70 × 37 mm labels
// without gaps, index 4 is column 1, row 1, at 70 mm from the left and 37.5 mm from the top.
QRectF SheetLayout::cell(int index) const {
    const int column = index % columns;
    const int row = index / columns;
    return {left + column * (labelWidth + gapX), top + row * (labelHeight + gapY), labelWidth,
            labelHeight};
}

QString SheetLayout::fault() const {
    // Must come before the call of cell(), which divides by the column count.
    if (columns < 1 || rows < 1 || labelWidth <= 0 || labelHeight <= 0)
        return "В макете должны быть хотя бы одна колонка и один ряд этикеток ненулевого размера";
    // The last cell reaches furthest right and down, so its edges stand for the whole grid. The
    // 0.01 mm allowance absorbs floating-point rounding when labels fill the page exactly.
    const QRectF last = cell(perPage() - 1);
    if (left < 0 || top < 0 || gapX < 0 || gapY < 0 || last.right() > pageWidth + 0.01 ||
        last.bottom() > pageHeight + 0.01)
        return QString("Этикетки не помещаются на лист %1 × %2 мм").arg(pageWidth).arg(pageHeight);
    return {};
}

SheetLayout centredSheet(int columns, int rows, double width, double height) {
    SheetLayout layout;
    layout.columns = columns;
    layout.rows = rows;
    layout.labelWidth = width;
    layout.labelHeight = height;
    // Margins share what the labels leave of A4: four columns of 48.5 mm leave 16 mm, so 8 mm on
    // each side. Labels too big for the page make a margin negative, which fault() reports.
    layout.left = (A4Width - columns * width) / 2;
    layout.top = (A4Height - rows * height) / 2;
    layout.name = QString("A4: %1 × %2, этикетка %3 × %4 мм")
                      .arg(columns)
                      .arg(rows)
                      .arg(QLocale().toString(width))
                      .arg(QLocale().toString(height));
    return layout;
}

QList<SheetLayout> sheetPresets() {
    SheetLayout roll;
    roll.name = "Рулон: этикетка 58 × 40 мм";
    // On a roll the page is the label itself, so its page size is set along with the label size.
    roll.labelWidth = roll.pageWidth = 58;
    roll.labelHeight = roll.pageHeight = 40;
    return {centredSheet(3, 8, 70, 37),    centredSheet(3, 7, 70, 42.3),
            centredSheet(2, 8, 105, 37),   centredSheet(4, 10, 48.5, 25.4),
            centredSheet(5, 13, 38, 21.2), roll};
}

LabelContent bookLabel(ScanCode::Symbology symbology, qint64 number, const QString& code,
                       const QString& place, const QString& title) {
    LabelContent label;
    label.data = ScanCode::payload(symbology, ScanCode::Record::Book, number);
    label.number = number;
    // Empty fields still keep their line, so each book label has three lines and the same text
    // height.
    label.lines = {QString::number(number), joined(code.trimmed(), place.trimmed()),
                   title.simplified()};
    return label;
}

LabelContent readerCard(ScanCode::Symbology symbology, qint64 number, const QString& name,
                        const QString& tabNumber, const QString& job, const QString& library) {
    LabelContent label;
    label.data = ScanCode::payload(symbology, ScanCode::Record::Reader, number);
    label.number = number;
    label.lines = {name.simplified(), "Таб. № " + tabNumber.trimmed(), job.simplified(),
                   library.simplified(), "Подпись"};
    // The ruled line is drawn after the last text line, so the signature caption must stay last in
    // the list.
    label.signatureLine = true;
    return label;
}

// Where the parts of one label go, in mm from the page's corner.
struct LabelPrinter::Placed {
    BarcodeSymbol symbol;
    QPointF origin; // top-left of the symbol's quiet zone
    double module = 0;
    double barHeight = 0;
    QRectF text; // the lines, one under the other
    double lineHeight = 0;
    QString refusal;
};

LabelPrinter::LabelPrinter(const SheetLayout& layout, ScanCode::Symbology symbology)
    : m_layout(layout), m_symbology(symbology) {}

// Works out sizes first and positions last. A refused label returns early with its origin and text
// rectangle unset, so callers must look at the refusal before they use them.
LabelPrinter::Placed LabelPrinter::place(const QRectF& cell, const LabelContent& label) const {
    Placed placed;
    const QString name = ScanCode::symbologyName(m_symbology);
    // Empty data means the number has no payload in this symbology; the sign of the number picks
    // the message.
    if (label.data.isEmpty()) {
        placed.refusal = label.number < 0 ? QString("Номер %1 нельзя записать штрихкодом %2")
                                          : QString("Номер %1 слишком длинный для %2");
        placed.refusal = placed.refusal.arg(label.number).arg(name);
        return placed;
    }
    placed.symbol = encodeBarcode(m_symbology, label.data);
    const double pad = padding(cell);
    const QRectF inner = cell.adjusted(pad, pad, -pad, -pad);
    const int lines = int(label.lines.size());
    // Text takes at most half of the inner height. Five lines on a 37 mm label: the inner height
    // is 33 mm, so each line gets 3.3 mm and 16 mm is left for the barcode.
    placed.lineHeight = std::min(MaxLineHeight, inner.height() * 0.5 / lines);
    const double textHeight = lines * placed.lineHeight;
    const double room = inner.height() - textHeight - BarcodeToText;
    const double width = cell.width() - 2 * SideRoom;
    const QSizeF size = placed.symbol.size;
    double module = 0;
    if (placed.symbol.linear) {
        // The symbol's width already includes its quiet zones, so only the side room is taken off
        // the cell. Linear bars can be cut to the height left, but a QR code must stay square, so
        // there the height limits the module too.
        module = std::min(MaxLinearModule, width / size.width());
        placed.barHeight = std::min(MaxBarHeight, room);
    } else {
        module = std::min({MaxQrModule, width / size.width(), room / size.height()});
    }
    // Rounds down to whole dots, since rounding up could push the symbol out of the cell. A symbol
    // 100 modules wide on a 38 mm label could have 0.37 mm and gets 4 dots, about 0.34 mm.
    placed.module = std::floor(module / Dot) * Dot;
    if (!placed.symbol.linear)
        placed.barHeight = placed.module * size.height();
    // Also catches a cell whose text leaves no room, where the bar height comes out small or
    // negative.
    if (placed.module < MinModule || placed.barHeight < MinBarHeight) {
        placed.refusal = QString("Штрихкод %1 номера %2 не помещается на этикетку %3 × %4 мм")
                             .arg(name)
                             .arg(label.number)
                             .arg(QLocale().toString(cell.width()))
                             .arg(QLocale().toString(cell.height()));
        return placed;
    }
    const double block = placed.barHeight + BarcodeToText + textHeight;
    const double top = inner.top() + (inner.height() - block) / 2;
    // With the origin on the dot grid and the module a whole number of dots, the module edges fall
    // on whole dots as well. Text needs no such grid and keeps the unrounded top.
    placed.origin = {snapped(cell.center().x() - placed.module * size.width() / 2), snapped(top)};
    placed.text =
        QRectF(inner.left(), top + placed.barHeight + BarcodeToText, inner.width(), textHeight);
    return placed;
}

// The rectangle includes the quiet zones and is in millimetres from the page's corner. It has a
// meaningful position only for a label that is not refused.
QRectF LabelPrinter::barcodeArea(const QRectF& cell, const LabelContent& label) const {
    const Placed placed = place(cell, label);
    return {placed.origin, QSizeF(placed.module * placed.symbol.size.width(), placed.barHeight)};
}

// Returns the first reason found, or an empty string when everything fits. Data that zint rejects
// is not returned as text: the exception from encodeBarcode passes through.
QString LabelPrinter::refusal(const QList<LabelContent>& labels) const {
    if (const QString fault = m_layout.fault(); !fault.isEmpty())
        return fault;
    // Labels of one sheet differ only in their data: each distinct data once.
    QSet<QString> seen;
    for (const LabelContent& label : labels) {
        if (seen.contains(label.data))
            continue;
        seen.insert(label.data);
        // The cells are all of one size, so the first stands for any slot.
        const QString refused = place(m_layout.cell(0), label).refusal;
        if (!refused.isEmpty())
            return refused;
    }
    return {};
}

void LabelPrinter::drawLabel(QPainter& painter, double dotsPerMm, const QRectF& cell,
                             const LabelContent& label) const {
    const Placed placed = place(cell, label);
    if (!placed.refusal.isEmpty())
        throw std::runtime_error(placed.refusal.toStdString());
    drawBarcode(painter, placed.symbol, placed.origin * dotsPerMm, placed.module * dotsPerMm,
                placed.barHeight * dotsPerMm);

    const double lineHeight = placed.lineHeight * dotsPerMm;
    const QRectF text(placed.text.topLeft() * dotsPerMm, placed.text.size() * dotsPerMm);
    for (int i = 0; i < label.lines.size(); ++i) {
        painter.setFont(lineFont(placed.lineHeight, i == 0));
        // Measured for the painter's device, because a point size covers a different number of
        // dots at each resolution.
        const QFontMetricsF metrics(painter.font(), painter.device());
        const QRectF line(text.left(), text.top() + i * lineHeight, text.width(), lineHeight);
        const bool signature = label.signatureLine && i == label.lines.size() - 1;
        const QString shown = metrics.elidedText(label.lines.at(i), Qt::ElideRight, line.width());
        painter.drawText(line, (signature ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                         shown);
        if (signature) {
            // The rule starts one blank after the caption and runs to the right edge of the text
            // area, near the foot of the letters.
            const double from = line.left() + metrics.horizontalAdvance(shown + " ");
            const double baseline = line.center().y() + metrics.ascent() / 2;
            painter.setPen(QPen(Qt::black, 0.2 * dotsPerMm));
            painter.drawLine(QPointF(from, baseline), QPointF(line.right(), baseline));
        }
    }
}

// The start is the slot of the first label, so a partly used sheet can be filled up. With 24
// labels a page and start 5, the label at index 19 falls on slot 24 and opens the second page.
void LabelPrinter::print(QPagedPaintDevice& device, const QList<LabelContent>& labels,
                         int start) const {
    if (const QString refused = refusal(labels); !refused.isEmpty())
        throw std::runtime_error(refused.toStdString());
    const QSizeF page(m_layout.pageWidth, m_layout.pageHeight);
    const bool landscape = page.width() > page.height();
    // QPageSize is given upright and the orientation turns it: a 58 × 40 mm roll label is passed
    // as 40 × 58 in landscape. The layout has to be set before painting begins.
    const QPageSize size(landscape ? page.transposed() : page, QPageSize::Millimeter);
    device.setPageLayout(QPageLayout(size,
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw FileError("Не удалось начать печать этикеток");
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    const int perPage = m_layout.perPage();
    for (int i = 0; i < labels.size(); ++i) {
        const int slot = start + i;
        // Without the check on i, a batch starting at slot 0 would leave an empty first page.
        if (i > 0 && slot % perPage == 0)
            device.newPage();
        drawLabel(painter, dotsPerMm, m_layout.cell(slot % perPage), labels.at(i));
    }
    painter.end();
}

// Shows the first page only, and labels beyond its last slot are left out. A label that does not
// fit throws from drawLabel, so call refusal() first.
void LabelPrinter::drawPreview(QPainter& painter, double dotsPerMm,
                               const QList<LabelContent>& labels, int start) const {
    painter.fillRect(QRectF(0, 0, m_layout.pageWidth * dotsPerMm, m_layout.pageHeight * dotsPerMm),
                     Qt::white);
    // Width 0 is Qt's cosmetic pen, one pixel at any scale.
    painter.setPen(QPen(Qt::lightGray, 0));
    for (int i = 0; i < m_layout.perPage(); ++i) {
        const QRectF cell = m_layout.cell(i);
        painter.drawRect(QRectF(cell.topLeft() * dotsPerMm, cell.size() * dotsPerMm));
    }
    // Text is drawn with the current pen, so the grey of the cell outlines must be replaced first.
    painter.setPen(Qt::black);
    for (int i = 0; i < labels.size() && start + i < m_layout.perPage(); ++i)
        drawLabel(painter, dotsPerMm, m_layout.cell(start + i), labels.at(i));
}
