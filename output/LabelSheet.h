#pragma once
#include "toolkit/ScanCode.h"
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

// A sheet of labels, in millimetres: the page, the grid of labels on it
// (filled across, then down), the top-left margins and the gaps between
// labels. A roll printer's label is a sheet of one label the page's size.
struct SheetLayout {
    QString name;
    int columns = 1;
    int rows = 1;
    double labelWidth = 0;
    double labelHeight = 0;
    double left = 0;
    double top = 0;
    double gapX = 0;
    double gapY = 0;
    double pageWidth = 210;
    double pageHeight = 297;

    int perPage() const { return columns * rows; }
    // The place of label `index` (0 .. perPage() - 1) on its page.
    QRectF cell(int index) const;
    // Empty when the layout is usable, else what is wrong with it, in Russian.
    QString fault() const;
};

// The A4 sheets sold for labels (labels touching, the grid centred on the
// page) and the 58 × 40 mm roll label, in the order the window offers them.
QList<SheetLayout> sheetPresets();
// A grid of touching labels centred on an A4 page.
SheetLayout centredSheet(int columns, int rows, double width, double height);

// What one label shows: the barcode's data and the lines of text under it.
// The first line is the number in digits (books) and is set bold.
struct LabelContent {
    QString data;
    QStringList lines;
    qint64 number = 0;          // for messages
    bool signatureLine = false; // the last line is a caption with a line to sign on
};

// The label of a book: its number, CODD and KODM on one line, its title.
LabelContent bookLabel(ScanCode::Symbology symbology, qint64 number, const QString& code,
                       const QString& place, const QString& title);
// A reader's card: name, personnel number, place of work, the library's name
// and a line for the signature.
LabelContent readerCard(ScanCode::Symbology symbology, qint64 number, const QString& name,
                        const QString& tabNumber, const QString& job, const QString& library);

// Draws labels on the sheets of a PDF writer or a printer at 100 %: labels
// go into the cells from `start` (0-based) of the first page on, then fill
// the following pages. Every barcode is checked before anything is drawn:
// data that does not fit its symbology, or a barcode that does not fit its
// label, throws std::runtime_error naming the symbology and the number.
class LabelPrinter {
public:
    LabelPrinter(const SheetLayout& layout, ScanCode::Symbology symbology);

    // The refusal for the first label that cannot be printed, or empty.
    QString refusal(const QList<LabelContent>& labels) const;
    // The pages onto the device (a QPdfWriter, or a QPrinter set to full page).
    void print(QPagedPaintDevice& device, const QList<LabelContent>& labels, int start) const;
    // One page drawn with the painter at dotsPerMm, cells outlined (the preview).
    void drawPreview(QPainter& painter, double dotsPerMm, const QList<LabelContent>& labels,
                     int start) const;

    // Where the barcode of a label goes inside its cell (mm), quiet zones
    // included: what the tests measure the printed sheets against.
    QRectF barcodeArea(const QRectF& cell, const LabelContent& label) const;

private:
    struct Placed;
    Placed place(const QRectF& cell, const LabelContent& label) const;
    void drawLabel(QPainter& painter, double dotsPerMm, const QRectF& cell,
                   const LabelContent& label) const;

    SheetLayout m_layout;
    ScanCode::Symbology m_symbology;
};
