#pragma once
#include <QPdfWriter>
#include <QString>
#include <memory>

// A PDF file of the program's pages at the resolution given (dots per inch),
// the program named as its creator. Qt's writer embeds the fonts the pages
// are drawn in, so Cyrillic reads the same on any machine; the caller sets
// the page layout its pages need.
std::unique_ptr<QPdfWriter> pdfFile(const QString& fileName, int resolution);
