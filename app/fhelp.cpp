/*
 * Shows the built-in instructions in a read-only text box above a single close button. The text is
 * compiled in as an array of lines, which helpText joins and the constructor puts into Memo1 once.
 * FormHelp points to the window the main menu shows; closing ends that showing, and the destructor
 * clears the pointer.
 */
#include "app/fhelp.h"
#include "app/Decor.h"
#include "toolkit/Handlers.h"
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

// Filled by CreateForm in createApplicationWindows; the main window's N5Click dereferences it
// without a check, so it must be set before the menu is used.
TFormHelp* FormHelp = nullptr;

namespace {

// Two lines end in a blank on purpose: the text is shown as written.
const char* const helpLines[] = {
    "Основные функции по работе с программой:",
    "",
    "1. Поиск данных книг в базе осуществляется по следующим параметрам:",
    "   - по интервалу номеров книг,",
    "   - по коду книги,",
    "   - по части строки названия книги,",
    "   - по части строки авторов книги,",
    "   - по интервалу годов издания,",
    "   - по части строки издательства,",
    "   - по интервалу дат поступления.",
    "",
    "2. Поиск данных читателя в базе осуществляется по следующим параметрам:",
    "   - по интервалу номеров читателей,",
    "   - по коду читателя,",
    "   - по части строки ФИО,",
    "   - по части строки места работы,",
    "   - по части строки должности,",
    "   - по интервалу дат поступления,",
    "   - по номерам выданных книг,",
    "   - по номеру телефона.",
    "",
    "3. Поиск данных выдач / приемки книг в базе осуществляется по следующим параметрам:",
    "   - по интервалу номеров выдач / приемок книг,",
    "   - по интервалу номеров читателей, бравших книги,",
    "   - по интервалу номеров выданных книг,",
    "   - по периоду дат выдач книг,",
    "   - по периоду дат приемки книг.",
    "",
    "",
    "Для выполнения поиска необходимо задать параметр поиска и нажать кнопку \"ПОИСК\".",
    "При желании можно произвести дополнительный поиск в уже выбранном массиве данных.",
    "Для этого отметьте метку \"Поиск в Архиве\", задайте параметры поиска и нажмите кнопку "
    "\"ПОИСК\".",
    "",
    "Для просмотра данных в табличном представлении нажмите кнопку \"Таблица/Форма\"  или клавишу ",
    "F7.",
    "",
    "4. Для редактирования записей выберите в меню \"Хранилище данных\" нужную вам форму.",
    "   Нажмите кнопку \"Редакция\" (F4). Для вставки данных используйте кнопку '+' внизу экрана, ",
    "  для удаления кнопку \"-\".",
    "",
    "",
    "5. Для работы с классификацией книг выберите меню \"Хранилище данных / Классификация\".",
    "Выберите нужную вам классификацию и нажмите клавишу \"Enter\" или кнопку \"Ввод\".",
    "",
    "",
    "6. Для изменения структуры классификации истпользуйте кнопки \"Добавить\", \"Изменить\", "
    "\"Удалить\",",
    "\"Вставить\".",
    "",
    "7. Для закрытия форм ввода и поиска используйте клавишу \"F9\"  или кнопку \"Закрыть\".",
    "",
    "8. Для выдачи или премки книг выберите меню \"Прием/Выдача\".",
    "",
    "9. Служебный список читателей и книг служит для печати и при обработке классификации.",
};

} // namespace

// Each array entry becomes one line, and an empty entry a blank line. Adjacent literals without a
// comma between them form one entry, so a comma added or lost there changes the line breaks. Being
// static, it gives the text without a window. The literals are read as UTF-8, so the source must
// be compiled that way.
QString TFormHelp::helpText() {
    QStringList lines;
    for (const char* line : helpLines)
        lines << QString::fromUtf8(line);
    return lines.join('\n');
}

TFormHelp::TFormHelp(QWidget* parent) : Form(parent) {
    setObjectName("FormHelp");
    setWindowTitle("Инструкция по использованию программы");
    // A sizeable frame whose title bar carries no buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(pixelFont({"MS Sans Serif", "DejaVu Sans"}, 11));
    setBounds(118, 109, 616, 375);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFont(pixelFont({"Arial", "Liberation Sans", "DejaVu Sans"}, 12));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The entries carry their own line breaks; a line wider than the box is reached by scrolling
    // sideways instead of being folded.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setBackgroundRole(QPalette::ToolTipBase);
    QPalette palette = Memo1->palette();
    // The text area is filled with Base, so the tooltip background is copied into that role, and
    // its matching text colour into Text, to keep the pair readable under any system theme.
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    Memo1->setPalette(palette);
    Memo1->setPlainText(helpText());
    // Takes the title set above, so setWindowTitle has to come first.
    Memo1->setAccessibleName(windowTitle());

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    // With the panel's height fixed, Memo1 takes up whatever height the window gains or loses.
    Panel1->setFixedHeight(32);
    BitBtn1 = new QPushButton("Закрыть", Panel1);
    BitBtn1->setObjectName("BitBtn1");
    // Starts from the button's own font, so just weight and underline change, and not the family
    // or size.
    QFont buttonFont = BitBtn1->font();
    buttonFont.setBold(true);
    buttonFont.setUnderline(true);
    BitBtn1->setFont(buttonFont);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(4, 2, 4, 2);
    // Equal stretches on both sides keep the button centred at its natural width.
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1);
    layout->addWidget(Panel1);

    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TFormHelp::~TFormHelp() {
    // Clears the pointer only if it means this window, so destroying another instance leaves the
    // registered one reachable.
    if (FormHelp == this)
        FormHelp = nullptr;
}

// The title bar has no close box, so this button is the window's own visible way out. The same
// object is shown again on the next call for help.
void TFormHelp::BitBtn1Click() {
    close();
}
