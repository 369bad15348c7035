#include "import/inputf.h"
#include "data/DAT.h"
#include "data/Transaction.h"
#include "data/foreign/CodePage.h"
#include "data/foreign/MarcFile.h"
#include "import/MarcMapping.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/RunTime.h"
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

Tfinp* finp = nullptr;

namespace {

// Fourteen parameters and a constant 0 for Numberg fill the fifteen columns. Twelve parameters are
// named in Columns; NUM and DAT are set by setRowParams itself, so a parameter added here needs a
// place in one or the other.
const QString InsertSql =
    "insert into dbook(Numberb,Nameb,Avtor,Yearb,Pablicy, Volume,Codd,Dataw,LANG,PRIMAB1,"
    "Numberg,ANNOT, PEREPL, KOD2, KODM) values(:NUM,:NAM,:AVT,:YER,:PAB,:VOL,:COD,:DAT,:LAN,"
    ":PRIM1,0,:ANN,:PER,:KOD2,:KODM)";

// One row of the mapping grid: the book column's caption, the parameter it
// feeds, how the foreign field is read, and the value without a mapping.
struct MappedColumn {
    const char* caption;
    const char* param;
    bool integer;
    // An integer column does not use it and gets 0 when unmapped.
    const char* text; // default of a text column
};

// Entry i belongs to grid row i + 1, because row 0 holds the headings. The names in the second
// place must match the parameters of InsertSql without their colon.
const MappedColumn Columns[12] = {
    {"Название", "NAM", false, "пусто"},
    {"Автора", "AVT", false, "пусто"},
    {"Код", "COD", false, ""},
    {"Год издания", "YER", true, ""},
    {"Издательство", "PAB", false, "пусто"},
    {"Кол-во стр.", "VOL", true, ""},
    {"Язык издания", "LAN", false, ""},
    {"Шифр", "KOD2", false, ""},
    {"Код места", "KODM", false, ""},
    {"Переплет", "PER", false, ""},
    {"Примечание", "PRIM1", false, ""},
    {"Аннотация", "ANN", false, ""},
};

QFont pixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The panel's buttons: bold underlined captions, never taking the focus from the grids.
QPushButton* createPanelButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = ::create<QPushButton>(parent, name, caption);
    QFont font = pixelFont("Arial", 12);
    font.setBold(true);
    font.setUnderline(true);
    button->setFont(font);
    QPalette colours = button->palette();
    colours.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(colours);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

Tfinp::Tfinp(QWidget* parent) : Form(parent) {
    setObjectName("finp");
    setFrameless(true);
    resize(740, 488);
    setFont(pixelFont("MS Sans Serif", 11));

    // The table and its data source come before the grid, which is attached to them below.
    Table1 = new Table(this);
    Table1->setObjectName("Table1");
    DataSource1 = new DataSource(this);
    DataSource1->setObjectName("DataSource1");
    DataSource1->setDataSet(Table1);

    buildTopBar();
    // The leading :: is needed in the members of this class: a bare create would find
    // QWidget::create instead of the toolkit's function.
    DBGrid1 = ::create<DBGrid>(this, "DBGrid1");
    DBGrid1->setReadOnly(true);
    DBGrid1->setFixedHeight(140);
    DBGrid1->setDataSource(DataSource1);
    buildStructurePanel();
    StatusBar1 = ::create<StatusBar>(this, "StatusBar1");
    StatusBar1->setPanelCount(1);

    auto* below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    below->addWidget(Panel2);
    below->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(DBGrid1);
    layout->addLayout(below, 1);
    layout->addWidget(StatusBar1);

    addPopupItem("N1", "Закрыть", Qt::Key_F9, [this] { BitBtn1Click(); });
    connectHandlers();
    // Runs last, since it writes into the grid that buildStructurePanel makes.
    FormCreate();
}

Tfinp::~Tfinp() {
    // Another window may have taken over the global pointer by now, so it is cleared only while it
    // still points here.
    if (finp == this)
        finp = nullptr;
}

void Tfinp::buildTopBar() {
    Panel1 = ::create<Panel>(this, "Panel1");
    Panel1->setColor(QColor(0, 128, 128));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedHeight(32);
    BitBtn2 = createPanelButton(Panel1, "BitBtn2", "Открыть");
    BitBtn3 = createPanelButton(Panel1, "BitBtn3", "Импортировать данные");
    BitBtn1 = createPanelButton(Panel1, "BitBtn1", "Закрыть");
    CodePageBox = ::create<QComboBox>(Panel1, "CodePageBox");
    CodePageBox->setToolTip("Кодовая страница текстов таблицы");
    CodePageBox->setAccessibleName("Кодовая страница");
    CodePageBox->setFocusPolicy(Qt::NoFocus);
    // Stays disabled until showCodePages finds a table whose code page can be chosen.
    CodePageBox->setEnabled(false);

    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addWidget(BitBtn2);
    layout->addWidget(BitBtn3);
    layout->addWidget(CodePageBox);
    layout->addStretch(1);
    layout->addWidget(BitBtn1);
}

void Tfinp::buildStructurePanel() {
    Panel2 = ::create<Panel>(this, "Panel2");
    Panel2->setFixedWidth(350);
    Label1 = ::create<QLabel>(Panel2, "Label1", "Структура базы данных книг:");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setAutoFillBackground(true);
    QPalette colours = Label1->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    Label1->setPalette(colours);

    StringGrid1 = ::create<StringGrid>(Panel2, "StringGrid1");
    StringGrid1->setFont(pixelFont("MS Sans Serif", 13));
    StringGrid1->horizontalHeader()->setMinimumSectionSize(0);
    StringGrid1->setColCount(3);
    // One row of headings and twelve book columns.
    StringGrid1->setRowCountTo(13);
    StringGrid1->setFixedRows(1);
    // The three widths add up to 22 + 154 + 164 = 340, which fits the 346 pixels that the panel's
    // width of 350 leaves between its margins.
    StringGrid1->setColWidth(0, 22);
    StringGrid1->setColWidth(1, 154);
    StringGrid1->setColWidth(2, 164);
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setEditable(false);

    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(Label1);
    layout->addWidget(StringGrid1, 1);
}

void Tfinp::connectHandlers() {
    onEvent(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    onEvent(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    onEvent(DBGrid1, &DBGrid::titleClick, this,
            [this](const QString& field) { DBGrid1TitleClick(field); });
    onEvent(CodePageBox, &QComboBox::activated, this, [this] { CodePageBoxChange(); });
}

void Tfinp::FormCreate() {
    StringGrid1->setCell(0, 0, "№");
    StringGrid1->setCell(1, 0, "Поле базы данных");
    StringGrid1->setCell(2, 0, "Поле импорта");
    for (int row = 1; row <= 12; ++row) {
        StringGrid1->setCell(0, row, QString::number(row));
        StringGrid1->setCell(1, row, Columns[row - 1].caption);
    }
    fitNumberColumn();
    StringGrid1->setCurrentCell(1, 0);
}

// The number column widens to hold "12" whole where the font needs it,
// taken from the field column beside it, so the grid keeps its width: the
// digits, the style's margin either side of a cell's text and the grid line.
void Tfinp::fitNumberColumn() {
    const int margin =
        StringGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, StringGrid1) + 1;
    const int digits = QFontMetrics(StringGrid1->font()).horizontalAdvance(QStringLiteral("12"));
    const int designed = StringGrid1->columnWidth(0);
    const int needed = std::max(designed, digits + 2 * margin + 1);
    StringGrid1->setColWidth(0, needed);
    StringGrid1->setColWidth(2, StringGrid1->columnWidth(2) - (needed - designed));
}

void Tfinp::BitBtn2Click() {
    FileDialogOptions options;
    options.filter = "paradox|*.db|dbase|*.dbf|MARC|*.mrc *.iso *.marc *.xml|все файлы|*";
    const QString file = dialogs().openFile(options);
    if (file.isEmpty())
        return;
    if (Table1->active())
        Table1->close();
    const auto refresh = qScopeGuard([this] { showCodePages(); }); // also when opening fails
    Table1->setDatabaseName(QString());
    Table1->setTableName(file);
    Table1->setCodePage(QString()); // a new file: its own code page, or the one its bytes tell
    Table1->open();
    fillUsualMapping();
}

bool Tfinp::marcOpen() const {
    return Table1->active() && MarcFile::isMarcFile(Table1->tableName());
}

// A MARC file brings the usual fields of its format, unless the librarian
// has mapped the rows otherwise.
void Tfinp::fillUsualMapping() {
    if (!marcOpen())
        return;
    QStringList current, columns;
    for (int row = 1; row <= 12; ++row)
        current << StringGrid1->cell(2, row);
    const bool empty = std::all_of(current.begin(), current.end(),
                                   [](const QString& cell) { return cell.isEmpty(); });
    if (!empty && current != m_filledMapping)
        return;
    for (int i = 0; i < Table1->fieldCount(); ++i)
        columns << Table1->field(i).fieldName();
    m_filledMapping = MarcMapping::usualCells(columns);
    for (int row = 1; row <= 12; ++row)
        StringGrid1->setCell(2, row, m_filledMapping[row - 1]);
}

// The drop-down offers the code pages a user may choose for the open table
// and shows the one its texts were read in; without a foreign table of
// single-byte texts it is empty and disabled.
void Tfinp::showCodePages() {
    const QSignalBlocker blocker(CodePageBox);
    CodePageBox->clear();
    const QString used = Table1->codePage();
    CodePageBox->setEnabled(!used.isEmpty());
    if (used.isEmpty())
        return;
    QStringList choices = CodePage::choices(Table1->fileCodePage(), used);
    if (marcOpen()) {
        choices = MarcFile::characterSets();
        for (const QString& own : {Table1->fileCodePage(), used})
            if (!own.isEmpty() && !choices.contains(own))
                choices << own;
    }
    CodePageBox->addItems(choices);
    CodePageBox->setCurrentText(used);
}

void Tfinp::CodePageBoxChange() {
    const QString chosen = CodePageBox->currentText();
    // The box reports a choice even when the user picks the entry already shown; comparing with
    // the table's code page avoids opening the file again for nothing.
    if (chosen.isEmpty() || chosen == Table1->codePage())
        return;
    // If the table cannot be opened in the chosen code page, the box goes back to what the table
    // itself reports.
    const auto refresh = qScopeGuard([this] { showCodePages(); });
    Table1->setCodePage(chosen);
    Table1->open();
}

void Tfinp::DBGrid1TitleClick(const QString& field) {
    const int row = StringGrid1->currentRow();
    // Row 0 holds the headings and takes no field. A second click for the same row replaces its
    // field, and one field may feed several rows.
    if (row >= 1 && row <= 12)
        StringGrid1->setCell(2, row, field);
}

// The records stored before an error or a cancel stay stored: the
// transaction is committed then as well.
void Tfinp::BitBtn3Click() {
    Transaction transaction(DataM->Database1);
    ImportCounts counts;
    try {
        importRecords(counts);
        DataM->Qd->unprepare(); // a server reports a failing row of the batch here
    } catch (...) {
        DataM->Qd->unprepare();
        transaction.commit();
        throw;
    }
    transaction.commit();
    if (counts.marc)
        dialogs().message(closingMessage(counts));
}

QString Tfinp::closingMessage(const ImportCounts& counts) {
    QString text = QString("Импортировано записей: %1").arg(counts.done);
    if (counts.cut > 0)
        text += QString("\n%1 записей: поля обрезаны по ширине колонки").arg(counts.cut);
    return text;
}

// Appends the records of Table1 in the table's order, until its end or until
// the user cancels. The mapping is read once: the progress dialog keeps the
// window from changing it meanwhile.
void Tfinp::importRecords(ImportCounts& counts) {
    Query* q = DataM->Qd;
    q->setSql("select max(numberb) ff from dbook");
    q->open();
    int number = q->fieldByName("ff").asInteger();
    q->close();
    q->setSql(InsertSql);
    q->prepare();

    Table1->first();
    RowParams params;
    params.number = &q->paramByName("NUM");
    params.date = &q->paramByName("DAT");
    for (int row = 1; row <= 12; ++row) {
        params.columns[row - 1] = &q->paramByName(Columns[row - 1].param);
        params.mapped[row - 1] = StringGrid1->cell(2, row);
    }
    params.today = today();
    params.marc = counts.marc = marcOpen();
    params.counts = &counts;

    std::unique_ptr<QProgressDialog> progress;
    const int total = Table1->recordCount();
    if (total > ProgressThreshold) {
        progress = std::make_unique<QProgressDialog>("Импорт данных", "Отмена", 0, total, this);
        progress->setObjectName("ImportProgress");
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    int& done = counts.done;
    Table1->disableControls();
    const auto enable = qScopeGuard([this] { Table1->enableControls(); });
    while (!Table1->eof()) {
        setRowParams(params, ++number);
        q->execSQL();
        ++done;
        Table1->next();
        if (progress && sinceUpdate.elapsed() >= progressInterval) {
            progress->setValue(done); // lets the dialog take the cancel click
            sinceUpdate.restart();
            if (progress->wasCanceled())
                return;
        }
    }
}

// The fields of the mapped names are looked up at the first record, so a name
// that is no field stops the import there and an empty table raises nothing.
void Tfinp::setRowParams(RowParams& params, int number) {
    params.number->setAsInteger(number);
    if (!params.resolved)
        resolveFields(params);
    bool cut = false;
    for (int i = 0; i < 12; ++i) {
        if (params.cells[i]) {
            cut = setFromMarc(params, i) || cut;
            continue;
        }
        const MappedColumn& column = Columns[i];
        Param& param = *params.columns[i];
        const Field* field = params.fields[i];
        if (!field) {
            if (column.integer)
                param.setAsInteger(0);
            else
                param.setAsString(column.text);
        } else if (column.integer) {
            param.setAsInteger(field->asInteger());
        } else {
            param.setAsString(field->asString());
        }
    }
    params.date->setAsDate(params.today);
    if (cut)
        ++params.counts->cut;
}

// A MARC table's cells may join several columns (MarcCell); a column no
// record has is read as empty there.
void Tfinp::resolveFields(RowParams& params) {
    for (int i = 0; i < 12; ++i) {
        const QString& mapped = params.mapped[i];
        if (mapped.isEmpty())
            continue;
        if (params.marc && MarcMapping::isCell(mapped)) {
            params.cells[i] = std::make_unique<MarcCell>(mapped);
            for (const QString& column : params.cells[i]->columns())
                params.cellFields[i].push_back(Table1->findField(column));
            continue;
        }
        params.fields[i] = &Table1->fieldByName(mapped);
    }
    params.resolved = true;
}

// A MARC value: a number taken out of its text, a text cut at the column's
// width, the default where the record has nothing. True when it was cut.
bool Tfinp::setFromMarc(RowParams& params, int i) {
    const MappedColumn& column = Columns[i];
    Param& param = *params.columns[i];
    const std::vector<const Field*>& fields = params.cellFields[i];
    QString value = params.cells[i]->value([&fields](int term) {
        return fields[size_t(term)] ? fields[size_t(term)]->asString() : QString();
    });
    if (column.integer) {
        param.setAsInteger(MarcMapping::numberIn(value));
        return false;
    }
    if (value.isEmpty()) {
        param.setAsString(column.text);
        return false;
    }
    const int width = MarcMapping::BookColumns[i].width;
    const bool cut = width > 0 && value.size() > width;
    if (cut)
        value.truncate(width);
    param.setAsString(value);
    return cut;
}

void Tfinp::BitBtn1Click() {
    // The button and the F9 menu item both end here, so the foreign table is closed on either way
    // out.
    if (Table1->active())
        Table1->close();
    close();
}
