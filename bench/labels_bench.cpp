// The labels window writing 1,000 book labels (3 × 8 sheets of 70 × 37 mm,
// Code 128) to its PDF file: the books read by number, the barcodes encoded
// and drawn, the file written; an absolute figure in seconds.
#include "Bench.h"
#include "output/Labels.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <cstdio>

namespace {

const int LabelCount = 1000;
const char* const PdfFile = "labels.pdf";

double labelSeconds() {
    ScriptedDialogs& script = installScriptedDialogs();
    Labels window;
    window.showFor(1, 0);
    window.SourceChoice->clickItem(1);
    window.FromNumber->setText("1");
    window.ToNumber->setText(QString::number(LabelCount));
    window.SheetBox->setCurrentIndex(0);
    window.SymbologyBox->setCurrentIndex(0);
    window.CopiesBox->setValue(1);
    window.StartBox->setValue(1);
    window.OutputChoice->clickItem(0);
    check(window.chosenLabels().size() == LabelCount, "the library has too few books");
    const double seconds = bestSeconds(3, [&] { window.PrintButton->click(); });
    check(script.messages.isEmpty() && script.errors.isEmpty(), "the labels were refused");
    check(script.viewed.size() == 3, "no file was written");
    std::fprintf(stderr, "  %d labels on %d sheets, %lld bytes of PDF\n", LabelCount,
                 (LabelCount + 23) / 24, qint64(QFile(PdfFile).size()));
    window.close();
    QFile::remove(PdfFile);
    setDialogs(nullptr);
    return seconds;
}

const bool registered = addMeasurement(
    {"labels: 1000 book labels on 3 x 8 sheets, Code 128, to PDF", 2, labelSeconds, "s"});

} // namespace
