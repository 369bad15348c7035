#pragma once
#include "toolkit/ScanCode.h"
#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

// One barcode as zint lays it out, in modules (the symbology's narrowest bar
// as the unit): the dark rectangles, and the whole size with the quiet zones
// the symbology needs. A linear code is one module high: its bars are
// stretched to the height they are drawn at; a QR code is square.
struct BarcodeSymbol {
    QList<QRectF> bars;
    QSizeF size;
    bool linear = true;
};

// Encodes the data (ScanCode::payload; EAN-13 takes the 12-digit body and
// adds the check digit). Throws std::runtime_error with zint's message when
// zint refuses the data.
BarcodeSymbol encodeBarcode(ScanCode::Symbology symbology, const QString& data);

// Draws the symbol with its top-left corner of the quiet zone at origin, one
// module `module` device units wide, linear bars `height` device units high.
void drawBarcode(QPainter& painter, const BarcodeSymbol& symbol, const QPointF& origin,
                 double module, double height);
