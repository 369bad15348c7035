#include "output/Freport.h"
#include "data/DAT.h"
#include "text/LineFile.h"
#include "text/opstring.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/Handlers.h"
#include "toolkit/RunTime.h"
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

// The value 2 names the report file peopl.rep and any other value book.rep. It is read at the
// moment the report is written, so it has to match what QLIST holds then.
int ListKind = 0;
TReport* Report = nullptr;

namespace {

// In pixels, as the grid measures it; it comes to 120 / 8 = 15 characters in the report.
// TitleWidth and RuleLength are already in characters and do not follow the columns.
const int DefaultColumnWidth = 120;
const int TitleWidth = 80;
const int RuleLength = 84;
// The values serve both as item indexes in CheckListBox1 and as the order of the first three lines
// of a layout file. Changing the order means changing the captions in buildListPanel too, and
// layouts already saved would then load with the wrong ticks.
enum Option { DateOption, SerialOption, TotalOption };
enum LayoutRow { FieldRow, TitleRow, SampleRow };

// Keeps the size and weight of the base font and swaps the family. The families are tried in
// order, and the TypeWriter hint guides Qt's choice when none of them is installed.
QFont fixedPitch(const QFont& base) {
    QFont font = base;
    font.setFamilies({"Courier New", "Liberation Mono", "DejaVu Sans Mono"});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// A column's width in report characters: pixels / 8, halves to the even neighbour.
int characters(int pixels) {
    // With the default rounding mode 100 pixels give 12.5 and so 12 characters, while 108 give
    // 13.5 and so 14. A column of 4 pixels or less gets no characters at all.
    return int(std::lrint(pixels / 8.0));
}

// The width line of a layout as a whole number, or the conversion error. A
// width beyond the grid's widest column is refused too: the grid would keep
// the column's old width without a word.
int widthFromLine(const QString& line, int widest) {
    bool ok = false;
    const int width = line.toInt(&ok, 10);
    // Qt would also take blanks around the digits.
    if (!ok || line != line.trimmed())
        throw std::runtime_error(("'" + line + "' is not a valid integer value").toStdString());
    if (width > widest)
        throw std::runtime_error(QString("Ширина столбца '%1' больше наибольшей возможной (%2)")
                                     .arg(line)
                                     .arg(widest)
                                     .toStdString());
    return width;
}

// Line breaks inside a value (a memo) end lines of the report file as every line ends.
QString withFileLineBreaks(QString value) {
    // The order matters: pairs shrink to one \n before lone \r are turned, or each \r\n would
    // count as two breaks. "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    value.replace(u'\r', u'\n');
    return value.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// Appends a report cell: the value cut to the width and padded with blanks to
// it, as PadRight of the cut value, without building a string for each step.
void appendCell(QString& line, const QString& value, int width) {
    // A view avoids a copy for the usual value without breaks. A negative width counts as 0 and
    // gives an empty cell.
    const QStringView cut = QStringView(value).left(std::max(width, 0));
    const bool breaks =
        std::any_of(cut.begin(), cut.end(), [](QChar ch) { return ch == u'\n' || ch == u'\r'; });
    // Cutting and padding come before the breaks are converted, so the \r characters added by the
    // conversion do not use up the width. It also completes a \r\n pair that the cut has split.
    if (breaks) {
        line += withFileLineBreaks(PadRight(cut.toString(), width));
        return;
    }
    // For width 4, "abcdef" adds "abcd", and "ab" adds "ab" with two blanks.
    line += cut;
    if (cut.size() < width)
        line.resize(line.size() + width - cut.size(), u' ');
}

// While the report walks through the list, the list's grid does not follow each row.
class ControlsDisabled {
public:
    // Pairs the two calls by scope, so the controls are enabled again even when an exception
    // leaves the walk early. The dataset is held by reference and must outlive this object.
    explicit ControlsDisabled(Dataset& dataset) : m_dataset(dataset) {
        m_dataset.disableControls();
    }
    ~ControlsDisabled() { m_dataset.enableControls(); }
    // A copy would enable the controls a second time when destroyed.
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    Dataset& m_dataset;
};

struct ReportColumn {
    QString fieldName;
    int width; // characters
    // Stays null until the first data line is about to be built. It points at a field of the list
    // and is not owned here.
    Field* field = nullptr;
};

} // namespace

TReport::TReport(QWidget* parent) : Form(parent) {
    setObjectName("Report");
    setFrameless(true);
    resize(800, 581);

    // The builders create the widgets that the layout, the popup item and connectHandlers use
    // afterwards, so they have to run first.
    buildButtonPanel();
    buildTitleRow();
    buildLayoutGrid();
    buildListPanel();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The menu gives the window the bounds of its work area, however small.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(Panel1);
    layout->addWidget(Bevel1);
    layout->addWidget(StringGrid1);
    layout->addWidget(Panel2);
    layout->addWidget(DBGrid1, 1);

    addPopupItem("N1", "Закрыть", Qt::Key_F9, [this] { BitBtn1Click(); });
    connectHandlers();
    FormCreate();
}

// The global is cleared when it names this window, so destroying another instance leaves it alone.
TReport::~TReport() {
    if (Report == this)
        Report = nullptr;
}

void TReport::buildButtonPanel() {
    Panel1 = ::create<Panel>(this, "Panel1");
    Panel1->setColor(QColor(0, 128, 128));
    Panel1->setFixedHeight(32);
    BitBtn5 = createButton(Panel1, "BitBtn5", "Открыть макет");
    BitBtn6 = createButton(Panel1, "BitBtn6", "Сохранить макет");
    BitBtn3 = createButton(Panel1, "BitBtn3", "Добавить поле");
    BitBtn4 = createButton(Panel1, "BitBtn4", "Убрать поле");
    BitBtn12 = createButton(Panel1, "BitBtn12", "Просмотр / печать отчета");
    BitBtn1 = createButton(Panel1, "BitBtn1", "Закрыть");

    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(4, 3, 4, 3);
    for (QPushButton* button : {BitBtn5, BitBtn6, BitBtn3, BitBtn4, BitBtn12})
        layout->addWidget(button);
    layout->addStretch(1);
    layout->addWidget(BitBtn1);
}

void TReport::buildTitleRow() {
    Bevel1 = ::create<QFrame>(this, "Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Label1 = ::create<QLabel>(Bevel1, "Label1", "Заголовок отчета:");
    Edit1 = ::create<QLineEdit>(Bevel1, "Edit1");
    Edit1->setFont(fixedPitch(Edit1->font()));
    Edit1->setFixedWidth(400);
    Label1->setBuddy(Edit1);

    auto* layout = new QHBoxLayout(Bevel1);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addStretch(1);
}

void TReport::buildLayoutGrid() {
    StringGrid1 = ::create<StringGrid>(this, "StringGrid1");
    StringGrid1->setFont(fixedPitch(StringGrid1->font()));
    StringGrid1->setFixedHeight(63);
    // Widths are the layout's own, however narrow.
    StringGrid1->horizontalHeader()->setMinimumSectionSize(0);
    StringGrid1->verticalHeader()->setMinimumSectionSize(1);
    StringGrid1->setRowCountTo(3);
    for (int row = FieldRow; row <= SampleRow; ++row)
        StringGrid1->setRowHeight(row, 20);
    StringGrid1->setFixedRows(1);
    StringGrid1->setEditable(true);
    StringGrid1->setColSizing(true);
    StringGrid1->setTabKeyNavigation(true);
    StringGrid1->setColCount(1);
    StringGrid1->setColWidth(0, DefaultColumnWidth);
    StringGrid1->setCurrentCell(TitleRow, 0);
}

void TReport::buildListPanel() {
    Panel2 = ::create<Panel>(this, "Panel2");
    Panel2->setFixedHeight(30);
    SpeedButton1 = ::create<SpeedButton>(Panel2, "SpeedButton1");
    SpeedButton1->setText("Служебные параметры");
    SpeedButton1->setGroupIndex(1);
    SpeedButton1->setAllowAllUp(true);
    auto* layout = new QHBoxLayout(Panel2);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(SpeedButton1);
    layout->addStretch(1);

    DBGrid1 = ::create<DBGrid>(this, "DBGrid1");
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(DataM->DSLIST);
    QHeaderView* titles = DBGrid1->horizontalHeader();
    QFont font = titles->font();
    font.setBold(true);
    font.setUnderline(true);
    titles->setFont(font);
    QPalette colours = titles->palette();
    colours.setColor(QPalette::ButtonText, QColor(128, 0, 128));
    titles->setPalette(colours);

    // Lies over the list's top-left corner, above the titles.
    CheckListBox1 = ::create<CheckListBox>(DBGrid1, "CheckListBox1");
    // Items are added in the order of the Option values, by which they are read later.
    for (const char* option : {"Дата", "Порядковый №", "Итоговая строка"})
        CheckListBox1->addCheckItem(option);
    CheckListBox1->setGeometry(0, 0, 160, 60);
    CheckListBox1->raise();
    CheckListBox1->hide();
}

void TReport::connectHandlers() {
    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    onEvent(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    onEvent(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    onEvent(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    onEvent(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    onEvent(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
    onEvent(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    onEvent(DBGrid1, &DBGrid::titleClick, this,
            [this](const QString& field) { DBGrid1TitleClick(field); });
}

// The dialogs start in the folder of the layouts beside the data directory.
void TReport::FormCreate() {
    // Drops the first character and the last five of DataPath: a path of 20 characters leaves the
    // 14 from the second to the fifteenth.
    const QString startFolder = DataPath.mid(1, DataPath.size() - 6);
    for (FileDialogOptions* dialog : {&OpenDialog1, &SaveDialog1}) {
        dialog->filter = "Отчет|*.rpt";
        dialog->defaultExt = "rpt";
        dialog->initialDir = startFolder + "/rep";
    }
}

void TReport::BitBtn1Click() {
    close();
}

void TReport::appendColumn(int width) {
    // The old count is the index of the new column, which exists only after the grid has grown;
    // the width is therefore set last.
    const int column = StringGrid1->columnCount();
    StringGrid1->setColCount(column + 1);
    StringGrid1->setColWidth(column, width);
}

void TReport::BitBtn3Click() {
    appendColumn(DefaultColumnWidth);
}

// Always the rightmost column, whichever is current; the last one stays.
void TReport::BitBtn4Click() {
    const int count = StringGrid1->columnCount();
    if (count < 2)
        return;
    StringGrid1->clearColumn(count - 1);
    StringGrid1->setColCount(count - 1);
}

void TReport::DBGrid1TitleClick(const QString& field) {
    // With no current cell the click fills the first column. The title row is left as the user
    // typed it.
    int column = StringGrid1->currentColumn();
    if (column < 0)
        column = 0;
    // The sample comes from the row the list stands on. It is there for the eye: neither the
    // layout file nor the report uses it.
    const QString sample = DataM->QLIST->fieldByName(field).asString();
    StringGrid1->setCell(column, FieldRow, field);
    StringGrid1->setCell(column, SampleRow, sample);
}

void TReport::SpeedButton1Click() {
    // Hiding the box keeps its ticks, and they still apply to the report and to a saved layout.
    CheckListBox1->setVisible(SpeedButton1->isChecked());
}

void TReport::BitBtn6Click() {
    const QString path = dialogs().saveFile(SaveDialog1);
    if (path.isEmpty())
        return;
    LineWriter file(path, LineWriter::Mode::ReplaceWhole);
    // The file has three option lines, the report title, then three lines per column: field, title
    // and width in pixels. Two columns make 3 + 1 + 6 = 10 lines. readLayout depends on this exact
    // order.
    for (int option = DateOption; option <= TotalOption; ++option)
        file.writeLine(CheckListBox1->checked(option) ? "x" : "n");
    file.writeLine(Edit1->text());
    for (int column = 0; column < StringGrid1->columnCount(); ++column) {
        file.writeLine(StringGrid1->cell(column, FieldRow));
        file.writeLine(StringGrid1->cell(column, TitleRow));
        file.writeLine(QString::number(StringGrid1->columnWidth(column)));
    }
    file.close();
}

void TReport::BitBtn5Click() {
    const QString path = dialogs().openFile(OpenDialog1);
    if (path.isEmpty())
        return;
    LineReader file(path);
    readLayout(file);
}

// What was read before a width that is no number stays in the window.
void TReport::readLayout(LineReader& file) {
    for (int option = DateOption; option <= TotalOption; ++option)
        CheckListBox1->setChecked(option, file.readLine() == "x");
    Edit1->setText(file.readLine());

    StringGrid1->setColCount(1);
    for (int row = FieldRow; row <= SampleRow; ++row)
        StringGrid1->setCell(0, row, QString());
    StringGrid1->setColWidth(0, DefaultColumnWidth);
    for (int column = 0; !file.eof(); ++column) {
        if (column > 0)
            appendColumn(DefaultColumnWidth);
        StringGrid1->setCell(column, FieldRow, file.readLine());
        StringGrid1->setCell(column, TitleRow, file.readLine());
        StringGrid1->setColWidth(
            column,
            std::max(0, widthFromLine(file.readLine(),
                                      StringGrid1->horizontalHeader()->maximumSectionSize())));
    }
    if (StringGrid1->currentColumn() < 0)
        StringGrid1->setCurrentCell(TitleRow, 0);
}

QString TReport::titleLine() const {
    // The date is added to a copy, so Edit1 and any layout saved from it stay undated. It goes in
    // before centring, so title and date are centred as one text.
    QString title = Edit1->text();
    if (CheckListBox1->checked(DateOption))
        title += " от " + shortDate(today());
    return Center(title, TitleWidth);
}

QString TReport::headerLine() const {
    // The serial heading is 6 characters long, like the number padded to 4 plus "* " in the data
    // lines. Each column then takes its width plus 3 for the separator, so with serial numbers and
    // two default columns a line has 6 + 18 + 18 = 42 characters.
    QString line = CheckListBox1->checked(SerialOption) ? " №  * " : "";
    for (int column = 0; column < StringGrid1->columnCount(); ++column)
        line += Center(StringGrid1->cell(column, TitleRow),
                       characters(StringGrid1->columnWidth(column))) +
                " * ";
    return line;
}

// The report of the list in QLIST written to book.rep or peopl.rep in the
// current folder, then shown by the text viewer. A report that fails part
// way keeps the lines written before in the file but is not shown.
void TReport::BitBtn12Click() {
    const QString fileName = ListKind == 2 ? "peopl.rep" : "book.rep";
    const bool serial = CheckListBox1->checked(SerialOption);
    LineWriter file(fileName, LineWriter::Mode::InPlace);
    file.writeLine(titleLine());
    file.writeLine(QString());
    file.writeLine(headerLine());
    file.writeLine(Replicate('-', RuleLength));

    // Names and widths are taken from the grid once, with the same rounding as in headerLine, so
    // cells and titles line up.
    QList<ReportColumn> columns;
    for (int column = 0; column < StringGrid1->columnCount(); ++column)
        columns.append(
            {StringGrid1->cell(column, FieldRow), characters(StringGrid1->columnWidth(column))});
    Query* list = DataM->QLIST;
    int n = 0;
    {
        // The inner block ends the pause before the total is written and the viewer starts.
        ControlsDisabled walking(*list);
        list->first();
        // The fields are looked up as the first data line is built, so an empty list needs none.
        if (!list->eof())
            for (ReportColumn& column : columns)
                column.field = &list->fieldByName(column.fieldName);
        QString line;
        while (!list->eof()) {
            ++n;
            line.truncate(0); // keeps its room for the next line
            if (serial)
                line += PadRight(QString::number(n), 4) + "* ";
            for (const ReportColumn& column : columns) {
                appendCell(line, column.field->asString(), column.width);
                line += QLatin1String(" * ");
            }
            file.writeLine(line);
            list->next();
        }
    }
    if (CheckListBox1->checked(TotalOption))
        file.writeLine("Всего выбрано строк: " + QString::number(n));
    // Closed before the viewer is started, so that it finds the finished report. An empty list
    // still gives the title, the header and the rule, with a total of 0 if that is ticked.
    file.close();
    dialogs().startViewer(QDir::current().absoluteFilePath(fileName));
}
