/*
 * Turns text into a barcode with the zint library and paints it. Encoding yields a list of
 * rectangles in units of modules, independent of zint and of any paper size; drawing scales them
 * to the module width and height asked for. One encoded symbol can therefore be drawn at several
 * sizes.
 */
#include "output/Barcode.h"
#include <QPainter>
#include <memory>
#include <stdexcept>
#include <zint.h>

namespace {

int zintSymbology(ScanCode::Symbology symbology) {
    switch (symbology) {
    case ScanCode::Symbology::Code128:
        return BARCODE_CODE128;
    case ScanCode::Symbology::Ean13:
        return BARCODE_EANX;
    case ScanCode::Symbology::Qr:
        return BARCODE_QRCODE;
    }
    return BARCODE_CODE128;
}

struct ZintDelete {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

BarcodeSymbol encodeBarcode(ScanCode::Symbology symbology, const QString& data) {
    // The owner frees the zint symbol on each way out, including the throws below; the rectangles
    // are copied into the result before that.
    std::unique_ptr<zint_symbol, ZintDelete> symbol(ZBarcode_Create());
    if (!symbol)
        throw std::runtime_error("zint: out of memory");
    symbol->symbology = zintSymbology(symbology);
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->show_hrt = 0;
    symbol->scale = 0.5f; // vector output in modules
    const QByteArray bytes = data.toLatin1();
    // Codes below ZINT_ERROR are warnings and are accepted. The vector can be built only after the
    // encoding has succeeded, hence the order of the two calls.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                        int(bytes.size())) >= ZINT_ERROR ||
        ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR)
        throw std::runtime_error(ScanCode::symbologyName(symbology).toStdString() + ": " +
                                 symbol->errtxt);
    BarcodeSymbol result;
    result.linear = symbology != ScanCode::Symbology::Qr;
    const zint_vector* vector = symbol->vector;
    // Bars of a linear code are brought to a height of 1: a bar 50 high in a vector 50 high
    // becomes 1. A QR code keeps its modules in both directions.
    const double height = result.linear ? vector->height : 1.0;
    result.size = {vector->width, result.linear ? 1.0 : double(vector->height)};
    for (const zint_vector_rect* rect = vector->rectangles; rect; rect = rect->next)
        if (rect->colour <= 0 || rect->colour == 7) // foreground or black
            result.bars << QRectF(rect->x, rect->y / height, rect->width, rect->height / height);
    return result;
}

void drawBarcode(QPainter& painter, const BarcodeSymbol& symbol, const QPointF& origin,
                 double module, double height) {
    // For a linear code, height is the full height of the bars. A QR code ignores it and uses the
    // module both ways, so its cells stay square: with a module of 2, a cell at (3, 4) lands 6
    // right and 8 down.
    const double rowUnit = symbol.linear ? height : module;
    for (const QRectF& bar : symbol.bars)
        painter.fillRect(QRectF(origin.x() + bar.x() * module, origin.y() + bar.y() * rowUnit,
                                bar.width() * module, bar.height() * rowUnit),
                         Qt::black);
}
