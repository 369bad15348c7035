// Report layouts opened in the report designer as "Открыть" opens them: the
// window holds at least one column and no more than the file's lines give,
// whatever the file holds; a wide layout opens in time.
#include "data/DAT.h"
#include "fuzz/FuzzSupport.h"
#include "output/Freport.h"
#include "support/Fixture.h"
#include "toolkit/Controls.h"
#include "toolkit/ScriptedDialogs.h"
#include <QApplication>
#include <QPushButton>

namespace {

struct Designer {
    TestLibrary library;
    ScriptedDialogs& shown = installScriptedDialogs();
    TReport window;
};

Designer* designer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    designer = new Designer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = scratchPath("in.rpt");
    writeFile(file, bytes);
    designer->shown.errors.clear();
    designer->shown.fileAnswers.push_back(file);
    designer->window.BitBtn5->click();
    const int columns = designer->window.StringGrid1->columnCount();
    check(columns >= 1, "the layout keeps a column");
    check(columns <= bytes.count('\n') + bytes.count('\r') + 1, "no column the file does not give");
    return 0;
}
