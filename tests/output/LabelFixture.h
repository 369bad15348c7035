#pragma once
#include "output/Barcode.h"
#include "output/Labels.h"
#include "tests/support/Fixture.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QComboBox>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>

// A fresh library with the labels window and scripted dialogs; what it prints
// is read back as a scanner would: each page rendered at 300 dpi with
// pdftoppm, each label's cell cut out and decoded with zbarimg.
class LabelTest : public testing::Test {
protected:
    static constexpr double Dpi = 300;

    void SetUp() override {
        script = &installScriptedDialogs();
        window = std::make_unique<Labels>();
        LabelsForm = window.get();
    }
    void TearDown() override {
        window.reset();
        setDialogs(nullptr);
    }

    // Output of a program, or "(failed)" when it could not run or failed.
    static QString run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
            return "(failed)";
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static QImage page(const QString& pdf, int number) {
        const QString stem = QString("page%1").arg(number);
        run("pdftoppm", {"-r", QString::number(Dpi), "-png", "-gray", "-f", QString::number(number),
                         "-l", QString::number(number), "-singlefile", pdf, stem});
        return QImage(stem + ".png");
    }

    static int pages(const QString& pdf) {
        const QString info = run("pdfinfo", {pdf});
        for (const QString& line : info.split('\n'))
            if (line.startsWith("Pages:"))
                return line.mid(6).trimmed().toInt();
        return 0;
    }

    static QRect pixels(const QRectF& mm) {
        const double scale = Dpi / 25.4;
        return QRectF(mm.topLeft() * scale, mm.size() * scale).toRect();
    }

    // What zbarimg reads in each of the images, in their order ("" for none);
    // a card's or a book's code as it was typed by the scanner.
    static QStringList decoded(const QList<QImage>& images) {
        QStringList files;
        for (int i = 0; i < images.size(); ++i) {
            files << QString("cell%1.png").arg(i);
            images[i].save(files.last());
        }
        QStringList result;
        const QString xml = run("zbarimg", QStringList{"-q", "--xml"} + files);
        for (const QString& file : files) {
            const int source = xml.indexOf("href='" + file + "'");
            const int data = xml.indexOf("<![CDATA[", source);
            const int next = xml.indexOf("<source", source + 1);
            if (source < 0 || data < 0 || (next >= 0 && data > next))
                result << QString();
            else
                result << xml.mid(data + 9, xml.indexOf("]]>", data) - data - 9);
        }
        return result;
    }

    // The bounding box, in mm, of the dark pixels of the image within the area.
    static QRectF darkBox(const QImage& image, const QRectF& area) {
        const QRect box = pixels(area).intersected(image.rect());
        int left = box.right(), right = box.left() - 1, top = box.bottom(), bottom = box.top() - 1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const double mm = 25.4 / Dpi;
        return {left * mm, top * mm, (right + 1 - left) * mm, (bottom + 1 - top) * mm};
    }

    // Where the dark modules of the symbol lie when it fills the area (its
    // quiet zones included), in mm.
    static QRectF barsOf(const BarcodeSymbol& symbol, const QRectF& area) {
        QRectF bars;
        for (const QRectF& bar : symbol.bars)
            bars = bars.united(bar);
        const double module = area.width() / symbol.size.width();
        const double row = symbol.linear ? area.height() : module;
        return {area.left() + bars.left() * module, area.top() + bars.top() * row,
                bars.width() * module, bars.height() * row};
    }

    // The records by number, as a range.
    void chooseRange(int kind, int from, int to) {
        window->showFor(kind, 0);
        window->SourceChoice->clickItem(1);
        window->FromNumber->setText(QString::number(from));
        window->ToNumber->setText(QString::number(to));
    }

    void choose(int sheet, ScanCode::Symbology symbology, int copies = 1, int start = 1) {
        window->SheetBox->setCurrentIndex(sheet);
        window->SymbologyBox->setCurrentIndex(int(symbology));
        window->CopiesBox->setValue(copies);
        window->StartBox->setValue(start);
        window->OutputChoice->clickItem(0);
    }

    TestLibrary library;
    ScriptedDialogs* script = nullptr;
    std::unique_ptr<Labels> window;
};
