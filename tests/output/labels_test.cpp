/*
 * Drives the labels window as a user would, then checks the PDF it leaves: cells are cut from
 * rendered pages, decoded, and measured against the areas LabelPrinter computes. The LabelSheets
 * cases do this for each preset with each symbology and both record kinds. Other tests compare the
 * presets' measures, read the printed texts, try each source of records and provoke refusals, some
 * of them on LabelPrinter directly without a window. The last ones cover remembered settings, the
 * preview and the printer output. The file names are relative, so the PDFs land in the current
 * folder.
 */
#include "LabelFixture.h"
#include "text/Ean13.h"
#include "toolkit/Printing.h"
#include "toolkit/UserSettings.h"
#include <QFile>
#include <QLineEdit>
#include <QPrinter>

// Labels printed to PDF (and to a printer writing PDF) and read back as a
// scanner reads them: every label decodes to its record, in the order the
// sheet is filled, with its barcode where the layout puts it.

namespace {

using ScanCode::Symbology;

// About 6 pixels at the 300 dpi the pages are rendered at.
const double Tolerance = 0.5; // mm

// googletest allows only letters, digits and underscores in the name of a parameterized case, so a
// name such as "Code 128" has to become "Code128".
QString symbologyCase(Symbology symbology) {
    return ScanCode::symbologyName(symbology).remove(' ').remove('-');
}

// What a scanner reads from the label of the record: zbar gives EAN-13 with its check digit.
QString scanned(Symbology symbology, ScanCode::Record record, int number) {
    // For EAN-13 the payload lacks the check digit: book 11 gives 000000000011, and the scanner
    // reads 0000000000116.
    const QString data = ScanCode::payload(symbology, record, number);
    if (symbology != Symbology::Ean13)
        return data;
    return data + QString::number(ean13CheckDigit(data));
}

struct SheetCase {
    int sheet; // index of the preset
    Symbology symbology;
    int kind; // 1 books, 2 readers
};

// Sheet, symbology and kind all go into the name because googletest requires the names within one
// suite to be unique; the first case ends in "Books", the second, with the same sheet and
// symbology, in "Cards".
std::string sheetCaseName(const testing::TestParamInfo<SheetCase>& info) {
    return QString("Sheet%1%2%3")
        .arg(info.param.sheet)
        .arg(symbologyCase(info.param.symbology))
        .arg(info.param.kind == 1 ? "Books" : "Cards")
        .toStdString();
}

class LabelSheets : public LabelTest, public testing::WithParamInterface<SheetCase> {};

// A full sheet's worth of labels, two of each record, begun at the second
// label: the first page from its second cell on, the last label at the top
// left of the second page.
TEST_P(LabelSheets, EveryLabelReadsBackInTheOrderAndPlaceOfTheSheet) {
    const SheetCase c = GetParam();
    const SheetLayout sheet = sheetPresets().at(c.sheet);
    const int perPage = sheet.perPage();
    const int copies = perPage > 1 ? 2 : 1;
    // Rounded up, so the copies fill at least one sheet: 21 labels a sheet need 11 records, giving
    // 22 labels. The roll has one label a page, so there two records with one copy each make the
    // two pages.
    const int records = perPage > 1 ? (perPage + copies - 1) / copies : 2;
    const int first = 1000; // numbers of four digits and more
    QList<BookRow> books;
    QList<ReaderRow> readers;
    for (int i = 0; i < records; ++i) {
        BookRow book;
        // The wide step takes the numbers from four digits to six (1000, 8919, 16838 and on), so
        // barcodes of different lengths are printed on one sheet.
        book.number = first + i * 7919;
        book.title = "Книга " + QString::number(i);
        book.code = "К" + QString::number(i);
        book.placeCode = "М" + QString::number(i % 9);
        books << book;
        ReaderRow reader;
        // Books and readers share their numbers, which lets one list of expected numbers and one
        // range serve both kinds.
        reader.number = book.number;
        reader.name = "Читатель " + QString::number(i);
        reader.tabNumber = QString::number(500 + i);
        reader.job = "Цех " + QString::number(i % 5);
        readers << reader;
    }
    addBooks(books);
    addReaders(readers);
    const int start = perPage > 1 ? 2 : 1;

    // The upper bound lies one step beyond the last record, so the range takes in every record
    // added above.
    chooseRange(c.kind, first, first + records * 7919);
    choose(c.sheet, c.symbology, copies, start);
    window->PrintButton->click();
    // Messages and errors are compared before the file is looked at, so a refused print fails here
    // with its text and not later as a missing PDF.
    ASSERT_EQ(script->messages, QStringList());
    ASSERT_EQ(script->errors, QStringList());
    ASSERT_EQ(script->viewed, QStringList{"labels.pdf"});

    // The labels in the order they must stand, and where.
    const auto record = c.kind == 1 ? ScanCode::Record::Book : ScanCode::Record::Reader;
    // Copies of a record stand next to each other: 1000, 1000, 8919, 8919 and so on.
    QList<int> expected;
    for (int i = 0; i < records; ++i)
        for (int copy = 0; copy < copies; ++copy)
            expected << books[i].number;
    const int total = int(expected.size());
    // The skipped cells count as used, and the division rounds up: 24 labels begun at the second
    // cell of a 24-label sheet take (1 + 24 + 23) / 24 = 2 pages.
    const int pageCount = (start - 1 + total + perPage - 1) / perPage;
    ASSERT_EQ(pages("labels.pdf"), pageCount);
    // Guards the test's own data: with a single page the step to the next sheet would go
    // unchecked.
    ASSERT_GE(pageCount, 2);

    const LabelPrinter layout(sheet, c.symbology);
    for (int p = 1; p <= pageCount; ++p) {
        const QImage image = page("labels.pdf", p);
        ASSERT_FALSE(image.isNull());
        // The cells are cut by millimetres, so the page must have its true size first: 210 mm is
        // about 2480 pixels. A scaled page would shift every cut.
        ASSERT_NEAR(image.width(), sheet.pageWidth / 25.4 * Dpi, 2);
        ASSERT_NEAR(image.height(), sheet.pageHeight / 25.4 * Dpi, 2);
        QList<QImage> cells;
        QList<int> numbers;
        QList<QRectF> areas;
        QList<QRectF> bars;
        for (int slot = (p - 1) * perPage; slot < p * perPage; ++slot) {
            // Slots are counted through all pages. With 24 cells a page and a start of 2, slot 0
            // gives label -1 and is skipped, slot 1 gives label 0, and slot 24, the first of page
            // 2, gives label 23, the last one.
            const int label = slot - (start - 1);
            if (label < 0 || label >= total)
                continue;
            const QRectF cell = sheet.cell(slot % perPage);
            cells << image.copy(pixels(cell));
            numbers << expected[label];
            // The texts are left empty although the printed labels have them: the comparison
            // relies on the barcode's area following from the code and the cell, not from the
            // texts.
            const LabelContent content =
                c.kind == 1 ? bookLabel(c.symbology, expected[label], "", "", "")
                            : readerCard(c.symbology, expected[label], "", "", "", "");
            const QRectF area = layout.barcodeArea(cell, content);
            areas << area;
            bars << barsOf(encodeBarcode(c.symbology, content.data), area);
            // The barcode with its quiet zones stays inside its own label.
            EXPECT_TRUE(cell.adjusted(-0.01, -0.01, 0.01, 0.01).contains(area))
                << "page " << p << " slot " << slot;
        }
        // An unreadable cell comes back as an empty string and keeps its position, so a lost
        // barcode fails at its own label and does not shift the ones after it.
        const QStringList read = decoded(cells);
        ASSERT_EQ(read.size(), numbers.size());
        for (int i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(read[i], scanned(c.symbology, record, numbers[i]))
                << "page " << p << " label " << i;
            // The dark modules printed where the layout puts them.
            const QRectF found =
                darkBox(image, areas[i].adjusted(-Tolerance, -0.4, Tolerance, 0.4));
            // Both edges are compared, since a barcode of the wrong width could still agree at one
            // of them. The search area is wider than the barcode's own, so dark pixels just
            // outside it are found too.
            EXPECT_NEAR(found.left(), bars[i].left(), Tolerance) << "page " << p << " label " << i;
            EXPECT_NEAR(found.right(), bars[i].right(), Tolerance)
                << "page " << p << " label " << i;
            EXPECT_NEAR(found.top(), bars[i].top(), Tolerance) << "page " << p << " label " << i;
            EXPECT_NEAR(found.bottom(), bars[i].bottom(), Tolerance)
                << "page " << p << " label " << i;
        }
        // The cells before the starting one stay blank.
        if (p == 1) {
            // With nothing dark, darkBox returns a rectangle of negative size, which isEmpty()
            // reports as true.
            for (int slot = 0; slot < start - 1; ++slot)
                EXPECT_TRUE(darkBox(image, sheet.cell(slot)).isEmpty());
        }
    }
}

// Built before main(), when the test locale is not set yet: the presets are
// not asked (their names use the locale), their number is given.
std::vector<SheetCase> sheetCases() {
    // Has to match the size of sheetPresets(): a larger number would index past its end, a smaller
    // one would leave presets unprinted. The LabelPresets test below compares the real count with
    // its own six rows, so it fails when a preset is added or removed. Six sheets, three
    // symbologies and two kinds make 36 cases.
    const int presets = 6;
    std::vector<SheetCase> cases;
    for (int sheet = 0; sheet < presets; ++sheet)
        for (Symbology symbology : {Symbology::Code128, Symbology::Ean13, Symbology::Qr})
            for (int kind : {1, 2})
                cases.push_back({sheet, symbology, kind});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllPresets, LabelSheets, testing::ValuesIn(sheetCases()), sheetCaseName);

TEST(LabelPresets, TheSheetsAreTheCommonA4SheetsCentredAndTheRollLabel) {
    struct Expected {
        int columns, rows;
        double width, height, left, top, pageWidth, pageHeight;
    };
    // In the order of the presets, which other tests rely on by index. The margins are half of
    // what the labels leave free: 8 rows of 37 mm take 296 of 297 mm, so the top is 0.5; 4 columns
    // of 48.5 mm take 194 of 210 mm, so the left is 8. The roll's page is the label itself.
    const QList<Expected> expected{
        {3, 8, 70, 37, 0, 0.5, 210, 297},      {3, 7, 70, 42.3, 0, 0.45, 210, 297},
        {2, 8, 105, 37, 0, 0.5, 210, 297},     {4, 10, 48.5, 25.4, 8, 21.5, 210, 297},
        {5, 13, 38, 21.2, 10, 10.7, 210, 297}, {1, 1, 58, 40, 0, 0, 58, 40},
    };
    const QList<SheetLayout> presets = sheetPresets();
    ASSERT_EQ(presets.size(), expected.size());
    for (int i = 0; i < presets.size(); ++i) {
        const SheetLayout& sheet = presets[i];
        const Expected& e = expected[i];
        EXPECT_EQ(sheet.columns, e.columns) << i;
        EXPECT_EQ(sheet.rows, e.rows) << i;
        EXPECT_DOUBLE_EQ(sheet.labelWidth, e.width) << i;
        EXPECT_DOUBLE_EQ(sheet.labelHeight, e.height) << i;
        // The margins are compared with a small allowance because a computed one need not be exact
        // in binary: 297 less 7 rows of 42.3 mm, halved, is only nearly 0.45.
        EXPECT_NEAR(sheet.left, e.left, 1e-9) << i;
        EXPECT_NEAR(sheet.top, e.top, 1e-9) << i;
        EXPECT_DOUBLE_EQ(sheet.pageWidth, e.pageWidth) << i;
        EXPECT_DOUBLE_EQ(sheet.pageHeight, e.pageHeight) << i;
        EXPECT_TRUE(sheet.fault().isEmpty()) << i;
        // Across, then down; the labels touch.
        if (sheet.perPage() > 1) {
            // Cell 1 is the right neighbour of cell 0, and the cell numbered by the column count
            // opens the second row. On the first preset these edges lie at 70 and 37.5 mm, and the
            // last cell ends at 210 mm.
            EXPECT_NEAR(sheet.cell(1).left(), e.left + e.width, 1e-9) << i;
            EXPECT_NEAR(sheet.cell(e.columns).top(), e.top + e.height, 1e-9) << i;
            EXPECT_NEAR(sheet.cell(sheet.perPage() - 1).right(), e.pageWidth - e.left, 1e-9) << i;
        }
    }
}

// The texts of the labels, as pdftotext reads them.
TEST_F(LabelTest, BookLabelsCarryNumberCodesAndTitleCutAtWholeCharacters) {
    BookRow book;
    book.number = 4321;
    book.code = "84.3";
    book.placeCode = "Ст-7";
    book.title = "Очень длинное название книги, которое на этикетке не помещается никак";
    addBooks({book});
    chooseRange(1, 4321, 4321);
    choose(0, Symbology::Code128);
    window->PrintButton->click();
    const QString text = run("pdftotext", {"labels.pdf", "-"});
    EXPECT_TRUE(text.contains("4321")) << text.toStdString();
    EXPECT_TRUE(text.contains("84.3 Ст-7")) << text.toStdString();
    const int cut = text.indexOf("…");
    ASSERT_GT(cut, 0) << text.toStdString();
    // Everything from the title's first word up to the ellipsis must be a prefix of the title, so
    // a damaged last character or a line break inside the text fails. The two size checks make
    // sure that a fair part is shown and that something was really cut.
    const QString shown = text.mid(text.indexOf("Очень"), cut - text.indexOf("Очень"));
    EXPECT_TRUE(book.title.startsWith(shown)) << shown.toStdString();
    EXPECT_GT(shown.size(), 20);
    EXPECT_LT(shown.size(), book.title.size());
    // The fonts travel with the file.
    const QString fonts = run("pdffonts", {"labels.pdf"});
    // pdffonts begins with two heading lines, which mid(2) drops.
    const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
    // Without this an empty font list would pass the loop unseen.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(" yes ")) << line.toStdString();
}

TEST_F(LabelTest, ReaderCardsCarryNameNumbersWorkLibraryAndSignatureLine) {
    ReaderRow reader;
    reader.number = 77;
    reader.name = "Иванова Мария Петровна";
    reader.tabNumber = "Т-1234";
    reader.job = "Литейный цех";
    addReaders({reader});
    chooseRange(2, 77, 77);
    choose(2, Symbology::Code128);
    window->LibraryNameBox->setText("Библиотека завода");
    // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal is
    // sent by hand. The library name is expected in the settings further down.
    emit window->LibraryNameBox->textEdited(window->LibraryNameBox->text());
    window->PrintButton->click();
    ASSERT_EQ(script->messages, QStringList());
    const QString text = run("pdftotext", {"labels.pdf", "-"});
    for (const char* expected : {"Иванова Мария Петровна", "Таб. № Т-1234", "Литейный цех",
                                 "Библиотека завода", "Подпись"})
        EXPECT_TRUE(text.contains(QString(expected))) << expected << "\n" << text.toStdString();
    EXPECT_EQ(UserSettings::libraryName(), "Библиотека завода");
    // Only the first cell is decoded. A reader's Code 128 carries the letter R before the number,
    // which tells a card from a book's plain number.
    EXPECT_EQ(decoded({page("labels.pdf", 1).copy(pixels(sheetPresets()[2].cell(0)))}),
              QStringList{"R77"});
}

TEST_F(LabelTest, TheServiceListOrTheCurrentRecordChooseTheRecords) {
    QList<BookRow> books;
    for (int number : {3, 5, 8}) {
        BookRow book;
        book.number = number;
        book.title = "Т" + QString::number(number);
        books << book;
    }
    addBooks(books);
    // The first value is the kind, 1 for a book and 2 for a reader. Number 5 is listed only as a
    // reader although a book 5 exists, so ignoring the kind would put a third label on the sheet.
    addListRows({{1, 8, "", ""}, {1, 3, "", ""}, {2, 5, "", ""}});
    // Prints with whatever the window has selected and reads the first three cells. Each call
    // writes labels.pdf anew, and an empty third cell shows that no further label was printed
    // there.
    const auto readBack = [&] {
        window->PrintButton->click();
        QList<QImage> cells;
        const QImage image = page("labels.pdf", 1);
        for (int i = 0; i < 3; ++i)
            cells << image.copy(pixels(sheetPresets()[0].cell(i)));
        return decoded(cells);
    };
    window->showFor(1, 0);
    window->SourceChoice->clickItem(0);
    choose(0, Symbology::Code128);
    EXPECT_EQ(readBack(), (QStringList{"3", "8", ""})); // the books of the list, by number

    window->close();
    window->showFor(1, 5);                           // from the book window standing on book 5
    EXPECT_EQ(window->SourceChoice->itemIndex(), 0); // as chosen before
    EXPECT_EQ(window->CurrentRecord->text(), "5");
    // Sheet and symbology stay as chosen above; only the source changes, from the list to the
    // current record.
    window->SourceChoice->clickItem(2);
    EXPECT_EQ(readBack(), (QStringList{"5", "", ""}));
}

TEST_F(LabelTest, NothingChosenOrALabelThatCannotBePrintedWritesNothing) {
    BookRow book;
    book.number = 2000000000;
    addBooks({book});
    // The only book lies far outside this range, so the search finds nothing.
    chooseRange(1, 1, 10);
    choose(0, Symbology::Code128);
    window->PrintButton->click();
    EXPECT_EQ(script->messages, QStringList{"Нет записей для печати: выбранные записи не найдены"});

    // A narrow layout of the user's own: the barcode does not fit.
    script->clearRecords();
    chooseRange(1, 2000000000, 2000000000);
    // The last entry is the user's own layout; its measures can be set, while a preset's fields
    // are disabled.
    window->SheetBox->setCurrentIndex(window->SheetBox->count() - 1);
    window->LabelWidthBox->setValue(12);
    window->LabelHeightBox->setValue(20);
    window->PrintButton->click();
    ASSERT_EQ(script->messages.size(), 1);
    EXPECT_EQ(script->messages[0],
              "Штрихкод Code 128 номера 2000000000 не помещается на этикетку 12 × 20 мм");
    // Neither of the two attempts may have created the file, so this check covers both.
    EXPECT_FALSE(QFile::exists("labels.pdf"));
    EXPECT_TRUE(script->viewed.isEmpty());
    // The preview says so as well.
    EXPECT_EQ(window->StatusBar1->panelText(0), script->messages[0]);
}

TEST_F(LabelTest, MoreLabelsThanOnePrintHoldsAreRefusedBeforeAnythingIsDrawn) {
    // 1011 is the smallest count that breaks the limit with 99 copies: 1010 × 99 = 99,990 would
    // still be allowed, 1011 × 99 = 100,089 is not.
    QList<BookRow> books(1011);
    for (int i = 0; i < books.size(); ++i)
        books[i].number = i + 1;
    addBooks(books);
    chooseRange(1, 1, 1011);
    choose(0, Symbology::Code128, 99); // 100,089 labels
    window->PrintButton->click();
    EXPECT_EQ(script->messages,
              QStringList{"Слишком много этикеток: за один раз не больше 100000. Выберите "
                          "меньше записей или меньше этикеток на запись."});
    EXPECT_FALSE(QFile::exists("labels.pdf"));
    window->CopiesBox->setValue(1);
}

TEST(LabelRefusals, ALayoutOffThePageOrWithoutLabelsIsRefused) {
    SheetLayout sheet = centredSheet(3, 8, 70, 37);
    // 3 × 70 mm already fill the 210 mm, so two gaps of 1 mm make 212.
    sheet.gapX = 1; // three labels and two gaps are wider than the page
    EXPECT_EQ(sheet.fault(), "Этикетки не помещаются на лист 210 × 297 мм");
    // A faulty layout is reported even when there is no label to print, and in the same words as
    // fault().
    EXPECT_EQ(LabelPrinter(sheet, Symbology::Code128).refusal({}), sheet.fault());
    sheet = centredSheet(3, 8, 70, 37);
    sheet.top = -1;
    EXPECT_FALSE(sheet.fault().isEmpty());
    sheet = centredSheet(3, 8, 70, 0);
    EXPECT_EQ(sheet.fault(),
              "В макете должны быть хотя бы одна колонка и один ряд этикеток ненулевого размера");
}

TEST(LabelRefusals, ANumberTooLongForTheSymbologyIsRefusedNamingIt) {
    const SheetLayout sheet = sheetPresets()[0];
    // EAN-13 leaves 12 digits for a book's number, and this one has 13. The LL suffix is there
    // because the numbers are beyond the range of a 32-bit int.
    const LabelContent book = bookLabel(Symbology::Ean13, 1000000000000LL, "", "", "");
    EXPECT_EQ(LabelPrinter(sheet, Symbology::Ean13).refusal({book}),
              "Номер 1000000000000 слишком длинный для EAN-13");
    // A card's code begins with a 2, which leaves 11 digits for the number: this one has 12 and is
    // refused, while 99999999999 below just fits.
    const LabelContent card = readerCard(Symbology::Ean13, 100000000000LL, "", "", "", "");
    EXPECT_EQ(LabelPrinter(sheet, Symbology::Ean13).refusal({card}),
              "Номер 100000000000 слишком длинный для EAN-13");
    EXPECT_EQ(LabelPrinter(sheet, Symbology::Code128)
                  .refusal({bookLabel(Symbology::Code128, -5, "", "", "")}),
              "Номер -5 нельзя записать штрихкодом Code 128");
    EXPECT_TRUE(LabelPrinter(sheet, Symbology::Ean13)
                    .refusal({readerCard(Symbology::Ean13, 99999999999LL, "", "", "", "")})
                    .isEmpty());
}

TEST_F(LabelTest, TheLayoutSymbologyAndOutputAreRememberedAndThePreviewFollowsThem) {
    // The library's name is the shared setting: the window shows it and leaves it be.
    UserSettings::setLibraryName("Заводская библиотека");
    // The window from SetUp was built before the name was stored, so a new one is needed to see
    // it. The assignment destroys the old window, which is why LabelsForm is set again straight
    // away.
    window = std::make_unique<Labels>();
    LabelsForm = window.get();
    window->showFor(1, 0);
    EXPECT_EQ(window->LibraryNameBox->text(), "Заводская библиотека");
    EXPECT_EQ(UserSettings::libraryName(), "Заводская библиотека");
    window->SheetBox->setCurrentIndex(window->SheetBox->count() - 1);
    window->ColumnsBox->setValue(2);
    window->RowsBox->setValue(3);
    window->LabelWidthBox->setValue(80);
    window->LabelHeightBox->setValue(50);
    window->LeftMarginBox->setValue(12);
    window->TopMarginBox->setValue(15);
    window->GapXBox->setValue(4);
    window->GapYBox->setValue(2.5);
    window->SymbologyBox->setCurrentIndex(2);
    window->OutputChoice->clickItem(1);
    // Kept to compare with the next window's preview, which must come out the same pixel for pixel
    // from the remembered settings.
    const QImage custom = window->previewImage();

    // The new window is built before the assignment destroys the old one, so the settings must
    // have been stored by then; saving them only in the destructor would come too late for this
    // test.
    window = std::make_unique<Labels>();
    LabelsForm = window.get();
    EXPECT_EQ(window->SheetBox->currentIndex(), window->SheetBox->count() - 1);
    const SheetLayout sheet = window->layout();
    EXPECT_EQ(sheet.columns, 2);
    EXPECT_EQ(sheet.rows, 3);
    EXPECT_DOUBLE_EQ(sheet.labelWidth, 80);
    EXPECT_DOUBLE_EQ(sheet.labelHeight, 50);
    EXPECT_DOUBLE_EQ(sheet.left, 12);
    EXPECT_DOUBLE_EQ(sheet.top, 15);
    EXPECT_DOUBLE_EQ(sheet.gapX, 4);
    EXPECT_DOUBLE_EQ(sheet.gapY, 2.5);
    // With two columns, cell 3 is the second label of the second row, so each margin, measure and
    // gap counts once: 96 mm from the left, 67.5 mm from the top.
    EXPECT_DOUBLE_EQ(sheet.cell(3).left(), 12 + 80 + 4);
    EXPECT_DOUBLE_EQ(sheet.cell(3).top(), 15 + 50 + 2.5);
    EXPECT_EQ(window->SymbologyBox->currentIndex(), 2);
    EXPECT_EQ(window->OutputChoice->itemIndex(), 1);
    // The starting label can be any of the 2 × 3 cells.
    EXPECT_EQ(window->StartBox->maximum(), 6);

    window->showFor(1, 0);
    EXPECT_EQ(window->previewImage(), custom);
    window->SheetBox->setCurrentIndex(3); // a preset: its measures shown, not editable
    EXPECT_EQ(window->ColumnsBox->value(), 4);
    EXPECT_FALSE(window->ColumnsBox->isEnabled());
    EXPECT_NE(window->previewImage(), custom);
    // The output choice is remembered from one window to the next, so it is put back to the PDF
    // file.
    window->OutputChoice->clickItem(0);
}

// A book with a label shows in the preview: its first cell holds the barcode.
TEST_F(LabelTest, ThePreviewDrawsTheFirstPageAsItWillBePrinted) {
    BookRow book;
    book.number = 12;
    addBooks({book});
    chooseRange(1, 12, 12);
    choose(0, Symbology::Code128);
    // Taken with the start at the first label; the inequality below therefore shows that the
    // preview is drawn anew when the start changes.
    const QImage empty = window->previewImage();
    window->StartBox->setValue(4); // the second row's first label
    const QImage preview = window->previewImage();
    EXPECT_NE(preview, empty);
    // The preview shows the whole page, so its height stands for 297 mm and gives the pixels per
    // millimetre.
    const double scale = preview.height() / 297.0;
    // Counts the dark pixels of a cell. The box is drawn in by 2 pixels on each side so that lines
    // along the cell's edge do not count.
    const auto darkIn = [&](const QRectF& mm) {
        const QRect box =
            QRectF(mm.topLeft() * scale, mm.size() * scale).toRect().adjusted(2, 2, -2, -2);
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(preview.pixel(x, y)) < 100;
        return dark;
    };
    const SheetLayout sheet = sheetPresets()[0];
    // Start 4 on three columns is cell 3. The cell left empty before it and the one after it must
    // both stay blank, so the single label appears once and in its place.
    EXPECT_EQ(darkIn(sheet.cell(0)), 0);
    EXPECT_GT(darkIn(sheet.cell(3)), 100);
    EXPECT_EQ(darkIn(sheet.cell(4)), 0);
}

// The printer path is the PDF path's drawing: a printer writing PDF gets the
// same sheet at 100 %.
TEST_F(LabelTest, ThePrinterGetsTheSheetAtFullSize) {
    QList<BookRow> books;
    for (int number = 1; number <= 3; ++number) {
        BookRow book;
        book.number = number;
        books << book;
    }
    addBooks(books);
    chooseRange(1, 1, 3);
    choose(3, Symbology::Code128);
    // Has to follow choose(), which selects the PDF output itself.
    window->OutputChoice->clickItem(1);
    QPrinter& device = printer().device();
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(QDir::current().absoluteFilePath("printed.pdf"));
    // Recorded after the switch to PDF and compared before the switch back, so that only the print
    // lies between the two readings.
    const QPageLayout before = device.pageLayout();
    const bool fullPage = device.fullPage();
    window->PrintButton->click();
    // The print dialog's lists print on the printer as they did.
    EXPECT_TRUE(device.pageLayout().isEquivalentTo(before));
    EXPECT_EQ(device.fullPage(), fullPage);
    // The printer is set back before the first ASSERT below, because a failed ASSERT leaves the
    // test at once and the device would keep writing PDF.
    device.setOutputFileName({});
    device.setOutputFormat(QPrinter::NativeFormat);
    window->OutputChoice->clickItem(0);
    ASSERT_EQ(script->messages, QStringList());
    EXPECT_TRUE(script->viewed.isEmpty());
    const QImage image = page("printed.pdf", 1);
    ASSERT_NEAR(image.width(), 210 / 25.4 * Dpi, 2);
    const SheetLayout sheet = sheetPresets()[3];
    QList<QImage> cells;
    for (int i = 0; i < 4; ++i)
        cells << image.copy(pixels(sheet.cell(i)));
    // Three books on a sheet of four columns: the fourth cell must hold nothing.
    EXPECT_EQ(decoded(cells), (QStringList{"1", "2", "3", ""}));
    const LabelContent first = bookLabel(Symbology::Code128, 1, "", "", "");
    const QRectF area = LabelPrinter(sheet, Symbology::Code128).barcodeArea(sheet.cell(0), first);
    const QRectF bars = barsOf(encodeBarcode(Symbology::Code128, "1"), area);
    const QRectF found = darkBox(image, area.adjusted(-Tolerance, -0.4, Tolerance, 0.4));
    // Comparing both edges catches a shift as well as a change of scale, such as a page shrunk to
    // fit the printer's margins.
    EXPECT_NEAR(found.left(), bars.left(), Tolerance);
    EXPECT_NEAR(found.right(), bars.right(), Tolerance);
}

} // namespace
