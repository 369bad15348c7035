/*
 * Runs the window that prints book labels and reader cards: it turns the chosen records into
 * LabelContent and hands them to LabelPrinter for the preview, a PDF file or the printer. A change
 * in a control leads to SettingsChange, which updates the shared state, saves the settings and
 * redraws the preview. chosenLabels builds its query with selection and reads it through
 * m_records, for the preview and for printing alike. While m_restoring is set SettingsChange does
 * nothing, so code can fill several controls and then call it once. The controls must be built
 * before the settings are restored, and the handlers are connected after that.
 */
#include "output/Labels.h"
#include "data/DAT.h"
#include "data/Query.h"
#include "output/PdfFile.h"
#include "text/TextFile.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/Printing.h"
#include "toolkit/UserSettings.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

Labels* LabelsForm = nullptr;

namespace {

const QString PdfFileName = QStringLiteral("labels.pdf");
const int PdfResolution = 1200;
// Height of the preview widget in pixels; refreshPreview draws its image at twice this size and
// scales it down.
const int PreviewHeight = 520;
const QString CustomSheet = QStringLiteral("Свой макет");
// About 4,200 sheets of 3 × 8: more in one go would hold the window for minutes.
const int MaxLabels = 100000;

// The records a kind of label is printed for.
struct RecordKind {
    QString table;
    QString number;
    // The TYP value that marks this kind's entries in the service list.
    int listType;
};

// Anything but 2 is taken as books, so kind 1 needs no test of its own.
RecordKind recordKind(int kind) {
    if (kind == 2)
        return {"DPEOPL", "NUMBERP", 2};
    return {"DBOOK", "NUMBERB", 1};
}

QDoubleSpinBox* createMillimetres(QWidget* parent, const QString& name, double maximum) {
    auto* box = ::create<QDoubleSpinBox>(parent, name);
    box->setRange(0, maximum);
    // Measures typed by the user are kept to a tenth of a millimetre.
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(" мм");
    return box;
}

QSpinBox* createCount(QWidget* parent, const QString& name, int minimum, int maximum) {
    auto* box = ::create<QSpinBox>(parent, name);
    box->setRange(minimum, maximum);
    return box;
}

// The program's printer set to the sheet for as long as it lives: drawn from
// the paper's corner (full page), the page and margins given back afterwards,
// so the print dialog's lists print as before.
class PrinterSheet {
public:
    explicit PrinterSheet(QPrinter& printer)
        : m_printer(printer), m_layout(printer.pageLayout()), m_fullPage(printer.fullPage()) {
        // The old layout and full-page flag are already saved by the initialisers above, so this
        // change cannot leak into what the destructor gives back.
        printer.setFullPage(true);
    }
    // Runs when print throws as well, so a failed job does not leave the shared printer in
    // full-page mode.
    ~PrinterSheet() {
        m_printer.setFullPage(m_fullPage);
        m_printer.setPageLayout(m_layout);
    }
    PrinterSheet(const PrinterSheet&) = delete;
    PrinterSheet& operator=(const PrinterSheet&) = delete;

private:
    QPrinter& m_printer;
    QPageLayout m_layout;
    bool m_fullPage;
};

} // namespace

// Restoring comes before connecting, so the restored values do not set off the handlers one by
// one; restoreSettings calls SheetBoxChange itself to bring the form into step.
Labels::Labels(QWidget* parent) : Form(parent), m_records(new Query(this)) {
    setObjectName("Labels");
    setWindowTitle("Этикетки и карточки");
    m_records->setObjectName("LabelRecords");
    buildControls();
    restoreSettings();
    connectHandlers();
    addPopupItem("LabelsPrint", "Печать", Qt::Key_F6, [this] { PrintButtonClick(); });
    addPopupItem("LabelsClose", "Закрыть", Qt::Key_F9, [this] { CloseButtonClick(); });
}

// The owner counts only when a window has to be made; an existing one is returned as it is. The
// constructor does not set LabelsForm, so whoever creates the window must store it, as is done
// here.
Labels& labelsWindow(QWidget* owner) {
    if (!LabelsForm)
        LabelsForm = new Labels(owner);
    return *LabelsForm;
}

// Clearing the pointer lets labelsWindow make a new window after this one has gone with its owner.
// The test keeps a second Labels object from clearing a pointer that belongs to another.
Labels::~Labels() {
    if (LabelsForm == this)
        LabelsForm = nullptr;
}

void Labels::buildControls() {
    // The order of the items carries meaning: SettingsChange takes the index plus 1 as the kind,
    // so books are 1 and readers 2.
    KindChoice =
        createChoice(this, "KindChoice", "Что печатать", {"Этикетки книг", "Карточки читателей"});
    // selection, chosenLabels and FormActivate go by these indexes: 0 the service list, 1 the
    // range, 2 the current record.
    SourceChoice = createChoice(this, "SourceChoice", "Записи",
                                {"Служебный список", "Номера", "Текущая запись"});
    FromNumber = ::create<SpinEdit>(this, "FromNumber");
    ToNumber = ::create<SpinEdit>(this, "ToNumber");
    for (SpinEdit* box : {FromNumber, ToNumber}) {
        box->setBounds(1, 999999999);
        box->setValue(1);
        box->setFixedWidth(110);
    }
    CurrentRecord = ::create<QLabel>(this, "CurrentRecord");
    CopiesBox = createCount(this, "CopiesBox", 1, 99);
    SymbologyBox = ::create<QComboBox>(this, "SymbologyBox");
    // symbology() casts the index in this box straight to the enum, so the items must stay in the
    // enum's order.
    for (auto symbology :
         {ScanCode::Symbology::Code128, ScanCode::Symbology::Ean13, ScanCode::Symbology::Qr})
        SymbologyBox->addItem(ScanCode::symbologyName(symbology));
    SheetBox = ::create<QComboBox>(this, "SheetBox");
    for (const SheetLayout& preset : sheetPresets())
        SheetBox->addItem(preset.name);
    // The custom entry has to come last: layout() takes an index below the number of presets as a
    // preset and whatever follows as the user's own layout.
    SheetBox->addItem(CustomSheet);
    ColumnsBox = createCount(this, "ColumnsBox", 1, 20);
    RowsBox = createCount(this, "RowsBox", 1, 40);
    LabelWidthBox = createMillimetres(this, "LabelWidthBox", 297);
    LabelHeightBox = createMillimetres(this, "LabelHeightBox", 297);
    LeftMarginBox = createMillimetres(this, "LeftMarginBox", 200);
    TopMarginBox = createMillimetres(this, "TopMarginBox", 290);
    GapXBox = createMillimetres(this, "GapXBox", 50);
    GapYBox = createMillimetres(this, "GapYBox", 50);
    // A first, wide limit; SettingsChange narrows it to the labels on the chosen sheet. The
    // largest custom grid, 20 × 40, has 800 labels and so stays within 999.
    StartBox = createCount(this, "StartBox", 1, 999);
    LibraryNameBox = ::create<QLineEdit>(this, "LibraryNameBox");
    OutputChoice = createChoice(this, "OutputChoice", "Вывод", {"PDF-файл", "Принтер"});
    Preview = ::create<QLabel>(this, "Preview");
    // Keeps the proportions of an A4 page: 520 × 210 / 297 gives a width of 367 pixels.
    Preview->setFixedSize(int(PreviewHeight * 210 / 297.0), PreviewHeight);
    Preview->setAlignment(Qt::AlignCenter);
    Preview->setFrameShape(QFrame::Box);
    PrintButton = createButton(this, "PrintButton", "Печать", "Напечатать этикетки");
    CloseButton = createButton(this, "CloseButton", "Закрыть", "Закрыть форму");
    StatusBar1 = ::create<StatusBar>(this, "StatusBar1");

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel("с"));
    range->addWidget(FromNumber);
    range->addWidget(new QLabel("по"));
    range->addWidget(ToNumber);
    range->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow("Номера", range);
    form->addRow("Запись", CurrentRecord);
    form->addRow("Этикеток на запись", CopiesBox);
    form->addRow("Штрихкод", SymbologyBox);
    form->addRow("Лист", SheetBox);
    form->addRow("Колонки", ColumnsBox);
    form->addRow("Ряды", RowsBox);
    form->addRow("Ширина этикетки", LabelWidthBox);
    form->addRow("Высота этикетки", LabelHeightBox);
    form->addRow("Поле слева", LeftMarginBox);
    form->addRow("Поле сверху", TopMarginBox);
    form->addRow("Промежуток по горизонтали", GapXBox);
    form->addRow("Промежуток по вертикали", GapYBox);
    form->addRow("Начать с этикетки №", StartBox);
    form->addRow("Библиотека", LibraryNameBox);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OutputChoice);
    buttons->addStretch(1);
    buttons->addWidget(PrintButton);
    buttons->addWidget(CloseButton);
    auto* choices = new QHBoxLayout;
    choices->addWidget(KindChoice);
    choices->addWidget(SourceChoice);
    auto* settings = new QVBoxLayout;
    settings->addLayout(choices);
    settings->addLayout(form);
    settings->addStretch(1);
    settings->addLayout(buttons);
    auto* body = new QHBoxLayout;
    body->addLayout(settings, 1);
    body->addWidget(Preview, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);
}

void Labels::connectHandlers() {
    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    onEvent(PrintButton, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    onEvent(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    // The sheet has its own handler because a preset must first fill and lock the layout boxes;
    // SheetBoxChange then goes on to SettingsChange.
    onEvent(SheetBox, &QComboBox::currentIndexChanged, this, [this] { SheetBoxChange(); });
    const auto change = [this] { SettingsChange(); };
    onEvent(KindChoice, &RadioGroup::clicked, this, change);
    onEvent(SourceChoice, &RadioGroup::clicked, this, change);
    onEvent(OutputChoice, &RadioGroup::clicked, this, change);
    onEvent(FromNumber, &SpinEdit::changed, this, change);
    onEvent(ToNumber, &SpinEdit::changed, this, change);
    onEvent(SymbologyBox, &QComboBox::currentIndexChanged, this, change);
    // textEdited fires for the user's typing only, so the setText in FormActivate does not write
    // the name back to the settings.
    onEvent(LibraryNameBox, &QLineEdit::textEdited, this, [this] { LibraryNameBoxChange(); });
    for (QSpinBox* box : {CopiesBox, ColumnsBox, RowsBox, StartBox})
        onEvent(box, &QSpinBox::valueChanged, this, change);
    for (QDoubleSpinBox* box :
         {LabelWidthBox, LabelHeightBox, LeftMarginBox, TopMarginBox, GapXBox, GapYBox})
        onEvent(box, &QDoubleSpinBox::valueChanged, this, change);
}

void Labels::restoreSettings() {
    m_restoring = true;
    // Stored indexes are clamped, so a value out of range in the settings still selects an
    // existing item.
    SymbologyBox->setCurrentIndex(
        std::clamp(UserSettings::value("labels/symbology", 0).toInt(), 0, 2));
    OutputChoice->setItemIndex(std::clamp(UserSettings::value("labels/output", 0).toInt(), 0, 1));
    CopiesBox->setValue(UserSettings::value("labels/copies", 1).toInt());
    // The starting point for a user with no layout saved: 3 × 70 mm fills the 210 mm width, and 8
    // × 37 = 296 mm leaves 0.5 mm above and below on A4.
    const SheetLayout custom = centredSheet(3, 8, 70, 37);
    ColumnsBox->setValue(UserSettings::value("labels/custom/columns", custom.columns).toInt());
    RowsBox->setValue(UserSettings::value("labels/custom/rows", custom.rows).toInt());
    LabelWidthBox->setValue(
        UserSettings::value("labels/custom/width", custom.labelWidth).toDouble());
    LabelHeightBox->setValue(
        UserSettings::value("labels/custom/height", custom.labelHeight).toDouble());
    LeftMarginBox->setValue(UserSettings::value("labels/custom/left", custom.left).toDouble());
    TopMarginBox->setValue(UserSettings::value("labels/custom/top", custom.top).toDouble());
    GapXBox->setValue(UserSettings::value("labels/custom/gapX", 0).toDouble());
    GapYBox->setValue(UserSettings::value("labels/custom/gapY", 0).toDouble());
    SheetBox->setCurrentIndex(
        std::clamp(UserSettings::value("labels/sheet", 0).toInt(), 0, SheetBox->count() - 1));
    m_restoring = false;
    // Called by hand because the constructor has not connected the handlers yet. With a preset
    // chosen it replaces the custom measures just put into the boxes by the preset's.
    SheetBoxChange();
}

void Labels::rememberSettings() const {
    UserSettings::setValue("labels/symbology", SymbologyBox->currentIndex());
    UserSettings::setValue("labels/output", OutputChoice->itemIndex());
    UserSettings::setValue("labels/copies", CopiesBox->value());
    UserSettings::setValue("labels/sheet", SheetBox->currentIndex());
    // With a preset chosen the layout boxes show the preset's measures; saving them would
    // overwrite the user's own layout.
    if (SheetBox->currentText() != CustomSheet)
        return;
    UserSettings::setValue("labels/custom/columns", ColumnsBox->value());
    UserSettings::setValue("labels/custom/rows", RowsBox->value());
    UserSettings::setValue("labels/custom/width", LabelWidthBox->value());
    UserSettings::setValue("labels/custom/height", LabelHeightBox->value());
    UserSettings::setValue("labels/custom/left", LeftMarginBox->value());
    UserSettings::setValue("labels/custom/top", TopMarginBox->value());
    UserSettings::setValue("labels/custom/gapX", GapXBox->value());
    UserSettings::setValue("labels/custom/gapY", GapYBox->value());
}

// A kind other than 1 or 2 leaves the last choice standing. The number is stored together with its
// kind: after showFor(2, 15) a switch to books makes currentRecord() return 0, and a switch back
// to readers gives 15 again.
void Labels::showFor(int kind, int number) {
    if (kind == 1 || kind == 2) {
        // Set here and not left to SettingsChange, because m_currentKind is taken from it just
        // below.
        m_kind = kind;
        KindChoice->setItemIndex(kind - 1);
    }
    m_currentKind = m_kind;
    m_current = number;
    dialogs().showModal(*this);
}

// A book number means nothing among readers, so the caller's record counts only while its own kind
// is chosen.
int Labels::currentRecord() const {
    return m_currentKind == m_kind ? m_current : 0;
}

// The choices stay from one showing to the next; without a current record
// "Текущая запись" gives way to the service list.
void Labels::FormActivate() {
    // Holds back SettingsChange while the controls are adjusted, so the preview's query runs once,
    // at the end.
    m_restoring = true;
    LibraryNameBox->setText(UserSettings::libraryName());
    if (currentRecord() <= 0 && SourceChoice->itemIndex() == 2)
        SourceChoice->setItemIndex(0);
    m_restoring = false;
    SettingsChange();
}

// A preset shows its measures in the layout boxes, which only the user's own
// layout lets the user change; that one keeps what was typed into them.
void Labels::SheetBoxChange() {
    const bool custom = SheetBox->currentText() == CustomSheet;
    for (QWidget* box :
         std::initializer_list<QWidget*>{ColumnsBox, RowsBox, LabelWidthBox, LabelHeightBox,
                                         LeftMarginBox, TopMarginBox, GapXBox, GapYBox})
        box->setEnabled(custom);
    if (!custom) {
        // Each box that changes value would otherwise run SettingsChange, with a query and a new
        // preview for a half-filled layout.
        m_restoring = true;
        showLayoutInBoxes(sheetPresets().value(SheetBox->currentIndex()));
        m_restoring = false;
    }
    SettingsChange();
}

// The boxes round to one decimal, which does not affect a preset: layout() returns the preset
// itself and reads the boxes for the custom sheet only.
void Labels::showLayoutInBoxes(const SheetLayout& sheet) {
    ColumnsBox->setValue(sheet.columns);
    RowsBox->setValue(sheet.rows);
    LabelWidthBox->setValue(sheet.labelWidth);
    LabelHeightBox->setValue(sheet.labelHeight);
    LeftMarginBox->setValue(sheet.left);
    TopMarginBox->setValue(sheet.top);
    GapXBox->setValue(sheet.gapX);
    GapYBox->setValue(sheet.gapY);
}

void Labels::SettingsChange() {
    if (m_restoring)
        return;
    // Must come first: currentRecord() below compares against m_kind.
    m_kind = KindChoice->itemIndex() + 1;
    CurrentRecord->setText(currentRecord() > 0 ? QString::number(currentRecord()) : "нет");
    // Lowering the maximum also lowers a start position that no longer fits. Going from a 3 × 8
    // sheet at label 20 to a one-label roll sets the box to 1, and its valueChanged signal calls
    // this method again; that inner call finds the maximum already right, so it goes no deeper.
    StartBox->setMaximum(std::max(1, layout().perPage()));
    rememberSettings();
    if (isVisible()) // drawn when shown, not at start-up
        refreshPreview();
}

// The library's name is shared with the other windows that print it.
void Labels::LibraryNameBoxChange() {
    UserSettings::setLibraryName(LibraryNameBox->text());
    SettingsChange();
}

SheetLayout Labels::layout() const {
    const QList<SheetLayout> presets = sheetPresets();
    if (SheetBox->currentIndex() < presets.size())
        return presets.at(SheetBox->currentIndex());
    // The page size is not set here, so a custom layout is on the 210 × 297 mm page that
    // SheetLayout starts with.
    SheetLayout sheet;
    sheet.name = CustomSheet;
    sheet.columns = ColumnsBox->value();
    sheet.rows = RowsBox->value();
    sheet.labelWidth = LabelWidthBox->value();
    sheet.labelHeight = LabelHeightBox->value();
    sheet.left = LeftMarginBox->value();
    sheet.top = TopMarginBox->value();
    sheet.gapX = GapXBox->value();
    sheet.gapY = GapYBox->value();
    return sheet;
}

ScanCode::Symbology Labels::symbology() const {
    return ScanCode::Symbology(SymbologyBox->currentIndex());
}

// Turns the label number the user sees, counted from 1, into the 0-based cell that LabelPrinter
// expects. On a sheet of 24, 5 becomes 4, and a value above 24 becomes 23, the last cell.
int Labels::startIndex() const {
    return std::min(StartBox->value(), layout().perPage()) - 1;
}

// The chosen records of the kind, by number; the numbers are bound, never
// written into the statement.
QString Labels::selection() const {
    // The table and column names come from the fixed pairs in recordKind and not from the user,
    // which is why they can be joined into the text.
    const RecordKind kind = recordKind(m_kind);
    const QString from = "SELECT * FROM " + kind.table + " WHERE ";
    const QString order = " ORDER BY " + kind.number;
    switch (SourceChoice->itemIndex()) {
    case 1:
        // chosenLabels must bind both parameters under these names. A range entered backwards,
        // such as 9 to 5, matches no record.
        return from + kind.number + " BETWEEN :n1 AND :n2" + order;
    case 2:
        return from + kind.number + "=:n1";
    default:
        // The service list holds numbers of both kinds, told apart by TYP. A number listed twice
        // still gives one record, since IN only tests for membership.
        return from + kind.number + " IN (SELECT distinct NUMBER FROM " + DataPath + "dLIST.db'" +
               " WHERE TYP=" + QString::number(kind.listType) + ")" + order;
    }
}

// The limit counts labels and not records, and copies of a record follow one another. With a limit
// of 24 and 10 copies, two records give 20 labels, the third gives 4 and reading stops there. A
// limit of 0 gives an empty list, a negative one sets no bound.
QList<LabelContent> Labels::chosenLabels(int limit) {
    // Without a current record there is no number to bind, so the query is not run at all.
    if (SourceChoice->itemIndex() == 2 && currentRecord() <= 0)
        return {};
    // The query object is shared by preview and printing, so it is closed before it gets a new
    // statement; the parameters are bound after setSql and before open.
    m_records->close();
    m_records->setSql(selection());
    if (SourceChoice->itemIndex() == 1) {
        m_records->paramByName("n1").setAsInteger(FromNumber->value());
        m_records->paramByName("n2").setAsInteger(ToNumber->value());
    } else if (SourceChoice->itemIndex() == 2) {
        m_records->paramByName("n1").setAsInteger(currentRecord());
    }
    m_records->open();
    QList<LabelContent> labels;
    const int copies = CopiesBox->value();
    const QString library = LibraryNameBox->text();
    for (; !m_records->eof() && (limit < 0 || labels.size() < limit); m_records->next()) {
        Dataset& r = *m_records;
        const LabelContent label =
            m_kind == 2
                ? readerCard(symbology(), r.fieldByName("NUMBERP").asInteger(),
                             r.fieldByName("NAMEP").asString(),
                             r.fieldByName("TABNUMBER").asString(), r.fieldByName("JOB").asString(),
                             library)
                : bookLabel(symbology(), r.fieldByName("NUMBERB").asInteger(),
                            r.fieldByName("CODD").asString(), r.fieldByName("KODM").asString(),
                            r.fieldByName("NAMEB").asString());
        for (int copy = 0; copy < copies && (limit < 0 || labels.size() < limit); ++copy)
            labels << label;
    }
    m_records->close();
    return labels;
}

// The first page at the preview's size; what cannot be printed is said in the status line.
void Labels::refreshPreview() {
    const SheetLayout sheet = layout();
    StatusBar1->setPanelText(0, {});
    // The longer side of the page becomes 1040 dots, twice the preview's height, so scaling down
    // smooths the thin bars and text. A4 gets 1040 / 297, about 3.5 dots per millimetre; a 58 × 40
    // mm label gets about 17.9.
    const double dotsPerMm = 2.0 * PreviewHeight / std::max(sheet.pageHeight, sheet.pageWidth);
    m_preview = QImage(QSize(int(sheet.pageWidth * dotsPerMm), int(sheet.pageHeight * dotsPerMm)),
                       QImage::Format_RGB32);
    // Tells Qt the scale of the image, from which it works out the size of fonts given in points.
    m_preview.setDotsPerMeterX(int(dotsPerMm * 1000));
    m_preview.setDotsPerMeterY(int(dotsPerMm * 1000));
    m_preview.fill(Qt::white);
    const LabelPrinter printer(sheet, symbology());
    // Only the cells left on the first page are read: 24 labels starting at the fifth need 20. The
    // lower bound of 0 matters because chosenLabels takes a negative limit as no limit.
    const QList<LabelContent> labels = chosenLabels(std::max(0, sheet.perPage() - startIndex()));
    const QString refused = printer.refusal(labels);
    QPainter painter(&m_preview);
    painter.setRenderHint(QPainter::Antialiasing);
    // After a refusal the page is still drawn, with its cells but no labels, so the user can go on
    // adjusting the layout. The check covers this page only; PrintButtonClick checks the whole
    // job.
    printer.drawPreview(painter, dotsPerMm, refused.isEmpty() ? labels : QList<LabelContent>{},
                        startIndex());
    // The painter has to finish before the image is copied into the pixmap.
    painter.end();
    StatusBar1->setPanelText(0, refused);
    // The two pixels in each direction leave room for the box frame around the preview.
    Preview->setPixmap(QPixmap::fromImage(m_preview).scaled(
        Preview->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The labels go to a PDF file opened in the viewer, or to the current
// printer at 100 %, through the same drawing; nothing is written when a
// record cannot be labelled.
void Labels::PrintButtonClick() {
    // Asking for one label over the limit shows that there are too many without reading the rest:
    // exactly 100000 is printed, 100001 is turned down.
    const QList<LabelContent> labels = chosenLabels(MaxLabels + 1);
    if (labels.isEmpty()) {
        dialogs().message("Нет записей для печати: выбранные записи не найдены");
        return;
    }
    if (labels.size() > MaxLabels) {
        dialogs().message(QString("Слишком много этикеток: за один раз не больше %1. Выберите "
                                  "меньше записей или меньше этикеток на запись.")
                              .arg(MaxLabels));
        return;
    }
    const LabelPrinter printer(layout(), symbology());
    if (const QString refused = printer.refusal(labels); !refused.isEmpty()) {
        dialogs().message(refused);
        return;
    }
    if (OutputChoice->itemIndex() == 1) {
        // Must stay alive until print returns; its destructor then gives the printer its former
        // page settings back.
        const PrinterSheet sheet(::printer().device());
        printer.print(::printer().device(), labels, startIndex());
        StatusBar1->setPanelText(0, QString("Напечатано этикеток: %1").arg(labels.size()));
        return;
    }
    writePdf(PdfFileName, labels);
    StatusBar1->setPanelText(0,
                             QString("Этикеток: %1, файл %2").arg(labels.size()).arg(PdfFileName));
    // writePdf has destroyed its writer by the time it returns, so the viewer does not open a file
    // still being written.
    dialogs().startViewer(PdfFileName);
}

void Labels::writePdf(const QString& fileName, const QList<LabelContent>& labels) {
    // Tries the file first so that a failure, such as a file locked by another program, is
    // reported with the system's reason. The QFile lives only as long as this if statement, so it
    // is closed before the PDF writer opens the same name. Opening it this way empties an existing
    // file, which is why the labels are checked before this method is called.
    if (QFile file(fileName); !file.open(QIODevice::WriteOnly))
        throw FileError("Не удалось записать файл " + fileName + ": " + file.errorString());
    const std::unique_ptr<QPdfWriter> writer = pdfFile(fileName, PdfResolution);
    writer->setTitle(windowTitle());
    LabelPrinter(layout(), symbology()).print(*writer, labels, startIndex());
}

void Labels::CloseButtonClick() {
    close();
}
