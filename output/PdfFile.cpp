/*
 * Creates a QPdfWriter and passes its ownership to the caller, page layout untouched.
 */
#include "output/PdfFile.h"

std::unique_ptr<QPdfWriter> pdfFile(const QString& fileName, int resolution) {
    auto writer = std::make_unique<QPdfWriter>(fileName);
    writer->setResolution(resolution);
    writer->setCreator(QStringLiteral("Orna"));
    return writer;
}
