#include "output/pr1.h"
#include "data/DAT.h"
#include "output/ListText.h"
#include "text/LineFile.h"
#include "text/TextFile.h"
#include "text/opstring.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/Printing.h"
#include <QComboBox>
#include <QFontDatabase>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>

TFPRN* FPRN = nullptr;

namespace {

const QString PrintFileName = QStringLiteral("text");
const int RuleLength = 84;
const int FontPixels = 13;

// Courier New where it is installed, else a fixed-pitch family that has Cyrillic letters.
QString fixedPitchFamily() {
    const QString courier = QStringLiteral("Courier New");
    if (QFontDatabase::hasFamily(courier))
        return courier;
    const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    if (QFontDatabase::writingSystems(system).contains(QFontDatabase::Cyrillic))
        return system;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Cyrillic))
        if (QFontDatabase::isFixedPitch(family))
            return family;
    return system;
}

QFont dialogFont() {
    QFont font(fixedPitchFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(FontPixels);
    return font;
}

// The four lines every list begins with.
void writeHeading(LineWriter& out, const QString& title, const QStringList& header) {
    writeListHeading(out, {title}, header, RuleLength);
}

// The books or the readers of the service list: one layout, other columns.
struct ServiceList {
    QString title;
    QStringList header;
    QString statement;
    QString number, code, name, second, year; // column names
};

const ServiceList& bookList() {
    static const ServiceList list{
        "Список выбранных Книг",
        {"    №", "| Код    ", "|     Название книги                 ",
         "|     Автора               ", "| Год "},
        "SELECT * FROM dat\\dBOOK WHERE NUMBERB IN (SELECT distinct NUMBER FROM dat\\dLIST "
        "WHERE TYP=1)",
        "NUMBERB",
        "CODD",
        "NAMEB",
        "AVTOR",
        "YEARB"};
    return list;
}

const ServiceList& readerList() {
    static const ServiceList list{
        "Список выбранных Читателей",
        {"    №", "| Код    ", "|     Фамилия Имя Отчество           ",
         "|     Место работы         ", "| Год "},
        "SELECT * FROM dat\\dPEOPL WHERE NUMBERP IN (SELECT distinct NUMBER FROM dat\\dLIST "
        "WHERE TYP=2)",
        "NUMBERP",
        "TABNUMBER",
        "NAMEP",
        "JOB",
        "YEARP"};
    return list;
}

// A text field's cell of at most `width` characters.
QString cutCell(const Field& field, int width) {
    return cutToWidth(oneLine(field.asString()), width);
}

// Numbers and codes longer than their columns are written whole; names and
// the second text column are cut to their widths.
void writeServiceRows(LineWriter& out, Dataset& rows, const ServiceList& list) {
    if (rows.eof())
        return;
    const Field& number = rows.fieldByName(list.number);
    const Field& code = rows.fieldByName(list.code);
    const Field& name = rows.fieldByName(list.name);
    const Field& second = rows.fieldByName(list.second);
    const Field& year = rows.fieldByName(list.year);
    for (; !rows.eof(); rows.next()) {
        out.write(PadLeft(number.asString(), 5));
        out.write(QStringLiteral("|"));
        out.write(PadRight(oneLine(code.asString()), 7));
        out.write(QStringLiteral(" |"));
        out.write(PadRight(cutCell(name, 35), 35));
        out.write(QStringLiteral(" |"));
        out.write(PadRight(cutCell(second, 25), 25));
        out.write(QStringLiteral(" |"));
        out.write(oneLine(year.asString()));
        out.endLine();
    }
}

void writeServiceList(LineWriter& out, Query& query, const ServiceList& list) {
    writeHeading(out, list.title, list.header);
    query.setSql(list.statement);
    query.open();
    // Closed afterwards also when a row cannot be written.
    struct Closer {
        Query& query;
        ~Closer() { query.close(); }
    } closer{query};
    writeServiceRows(out, query, list);
}

// While the rows are walked the grid over the loans need not follow each of
// them; it moves once, to the row the walk ends on.
class QuietWalk {
public:
    explicit QuietWalk(Dataset& dataset) : m_dataset(dataset) { m_dataset.disableControls(); }
    ~QuietWalk() { m_dataset.enableControls(); }
    QuietWalk(const QuietWalk&) = delete;
    QuietWalk& operator=(const QuietWalk&) = delete;

private:
    Dataset& m_dataset;
};

// The text of a whole-number field, as Field::asString gives it, without
// the general conversion: the numbers are most of a loan row.
QString numberText(const Field& field) {
    const QVariant value = field.value();
    if (value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    return field.asString();
}

// The text of a date field, made once for each date: loan dates repeat from
// row to row, and formatting one in the locale's form costs more than the
// rest of its row.
class DateTexts {
public:
    QString of(const Field& field) {
        const QVariant value = field.value();
        if (value.typeId() != QMetaType::QDate)
            return field.asString();
        const qint64 day = value.toDate().toJulianDay();
        auto text = m_texts.constFind(day);
        if (text == m_texts.cend())
            text = m_texts.insert(day, field.asString());
        return *text;
    }

private:
    QHash<qint64, QString> m_texts;
};

// The loans as they stand in the dataset, first to last; it is left open
// after its last row.
void writeLoans(LineWriter& out, Dataset& loans) {
    writeHeading(out, "Список выдач книг ",
                 {"№ выдачи ", "|№ книги ", "|№ читателя", "|Дата выдачи ", "|Дата приемки",
                  "|  Примечание"});
    QuietWalk walk(loans);
    loans.first();
    if (loans.eof())
        return;
    const Field& loan = loans.fieldByName("NUMBERG");
    const Field& book = loans.fieldByName("NUMBERB");
    const Field& reader = loans.fieldByName("NUMBERP");
    const Field& issued = loans.fieldByName("DATAG");
    const Field& returned = loans.fieldByName("DATAT");
    const Field& note = loans.fieldByName("PRIMAG");
    DateTexts dates;
    for (; !loans.eof(); loans.next()) {
        out.write(PadLeft(numberText(loan), 9));
        out.write(QStringLiteral("|"));
        out.write(PadLeft(numberText(book), 8));
        out.write(QStringLiteral("|"));
        out.write(PadLeft(numberText(reader), 10));
        out.write(QStringLiteral("| "));
        out.write(PadRight(dates.of(issued), 10));
        out.write(QStringLiteral(" | "));
        out.write(PadRight(dates.of(returned), 10));
        out.write(QStringLiteral(" |"));
        out.write(cutCell(note, 15));
        out.endLine();
    }
}

} // namespace

TFPRN::TFPRN(QWidget* parent) : Form(parent), Qpr(new Query(this)) {
    setObjectName("FPRN");
    setWindowTitle("ПЕЧАТЬ");
    // A fixed border with a caption and no system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(dialogFont());
    setFixedSize(345, 135);
    Qpr->setObjectName("Qpr");
    buildControls();
    trackPicking();
    onEvent(rgOut, &RadioGroup::clicked, this, [this] { rgOutClick(); });
    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    FormCreate();
}

TFPRN::~TFPRN() {
    if (FPRN == this)
        FPRN = nullptr;
}

void TFPRN::buildControls() {
    cbPrinters = ::create<QComboBox>(this, "cbPrinters");
    cbPrinters->setEditable(true);
    cbPrinters->setInsertPolicy(QComboBox::NoInsert); // a typed name is not added to the list
    cbPrinters->setGeometry(8, 8, 329, 24);
    cbPrinters->setEnabled(false);

    rgOut = createChoice(this, "rgOut", "Вывод", {"файл", "Принтер"});
    rgOut->setGeometry(8, 40, 120, 87);
    rgOrient = createChoice(this, "rgOrient", "Ориентация", {"книжная", "альбомная"});
    rgOrient->setGeometry(136, 40, 120, 87);
    rgOrient->setEnabled(false);

    Button1 = ::create<QPushButton>(this, "Button1", "Печать");
    Button1->setGeometry(264, 48, 73, 25);
    Button2 = ::create<QPushButton>(this, "Button2", "Выход");
    Button2->setGeometry(264, 96, 73, 25);
}

// Only an entry picked from the list names a printer; a name typed into the
// box does not, even one that matches an entry. Qt itself picks the matching
// entry when the editing of the box ends: that pick is told apart by the two
// connections that bracket Qt's own on the editor's editingFinished.
void TFPRN::trackPicking() {
    auto* editor = new QLineEdit(cbPrinters);
    connect(editor, &QLineEdit::editingFinished, this, [this] { m_editingFinished = true; });
    cbPrinters->setLineEdit(editor);
    cbPrinters->setCompleter(nullptr); // typing completes nothing: a typed name stays typed
    connect(editor, &QLineEdit::editingFinished, this, [this] { m_editingFinished = false; });
    connect(editor, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    connect(cbPrinters, &QComboBox::activated, this, [this] {
        if (!m_editingFinished)
            m_typed = false;
    });
}

int TFPRN::pickedPrinter() const {
    const int index = cbPrinters->currentIndex();
    if (m_typed || index < 0 || cbPrinters->itemText(index) != cbPrinters->currentText())
        return -1;
    return index;
}

// The list of printers is read once; printers installed later appear at the next start.
void TFPRN::FormCreate() {
    cbPrinters->clear();
    cbPrinters->clearEditText();
    cbPrinters->addItems(printer().printers());
    // Adding the first entry selects it; showing the current printer's name picks none.
    cbPrinters->setCurrentIndex(-1);
    m_typed = false;
    if (cbPrinters->count() > 0)
        cbPrinters->setEditText(printer().printerName());
}

void TFPRN::rgOutClick() {
    const bool toPrinter = rgOut->itemIndex() == 1;
    cbPrinters->setEnabled(toPrinter);
    rgOrient->setEnabled(toPrinter);
}

// The printer is set up for every press, whatever the output; the list is
// written first, and nothing is shown or printed when that fails.
void TFPRN::Button1Click() {
    const int picked = pickedPrinter();
    printer().setPrinterIndex(
        picked < 0 ? -1 : int(printer().printers().indexOf(cbPrinters->itemText(picked))));
    printer().setFont(font());
    printer().setOrientation(rgOrient->itemIndex() == 1 ? QPageLayout::Landscape
                                                        : QPageLayout::Portrait);
    WritePrintList(PrintFileName);
    if (rgOut->itemIndex() == 0)
        dialogs().startViewer(PrintFileName);
    if (rgOut->itemIndex() == 1) {
        printFile(PrintFileName);
        close();
    }
}

void TFPRN::Button2Click() {
    close();
}

void TFPRN::WritePrintList(const QString& fileName) {
    LineWriter out(fileName, LineWriter::Mode::InPlace, LineWriter::Messages::NamingTheFile);
    switch (PrintKind) {
    case 1:
        writeServiceList(out, *Qpr, bookList());
        break;
    case 2:
        writeServiceList(out, *Qpr, readerList());
        break;
    case 3:
        writeLoans(out, *DataM->QLB);
        break;
    default:
        break; // no list of that kind: the file stays empty
    }
    out.close();
}

// The file is read back and printed line by line as one job.
void TFPRN::printFile(const QString& fileName) {
    const QStringList lines = readTextFile(fileName);
    PrinterPage page(printer().device(), printer().font());
    TextPrinter device(page);
    device.open();
    for (const QString& line : lines)
        device.writeLine(line);
    device.close();
}
