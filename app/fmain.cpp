/*
 * Builds the main window, a decorated client panel under a menu, and opens the program's other
 * windows from the menu items. The constructor makes the panel, then the menu, then connects each
 * item to its handler, an order the connections depend on. Handlers pass what a window needs
 * through shared globals (WorkArea, EditAllowed, ListKind and the query DataM->QLIST), so these
 * are set before the window is shown. Showing is modal: a handler gets control back only when its
 * window closes. Windows made at start-up are placed directly, while the book, reader and
 * classification windows may not exist until ShowChildForm creates them.
 */
#include "app/fmain.h"
#include "app/CopyCataloguing.h"
#include "app/Decor.h"
#include "app/fhelp.h"
#include "app/usys.h"
#include "catalogue/FBOOK.h"
#include "catalogue/FSPRAV.h"
#include "catalogue/fpeopl.h"
#include "classification/FKLAS.h"
#include "import/inputf.h"
#include "lending/Debtors.h"
#include "lending/FGIV.h"
#include "lending/FGIVE.h"
#include "output/Freport.h"
#include "output/Labels.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/RunTime.h"
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

// Filled by CreateForm at start-up and cleared again by the destructor.
Tmain* fmain::main = nullptr;

namespace {

constexpr int borderStrip = 8;

// The later families stand in where the first is not installed; the font is bold in each case.
QFont bookman(int pixels) {
    return pixelFont({"Bookman Old Style", "URW Bookman", "DejaVu Serif"}, pixels, true);
}

QAction* addItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

// The action that shows the menu in its bar or parent menu is a separate object, so it gets the
// name too. The menu belongs to the parent given here: adding it to a bar or another menu later
// does not change its owner.
QMenu* addMenu(QWidget* parent, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

} // namespace

Tmain::Tmain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle(" Кравун");
    // A title bar without close box: only minimising is allowed (Qt adds the system menu
    // hint itself, as window managers want it for a minimise button).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint);
    setFont(pixelFont({"Arial", "Liberation Sans", "DejaVu Sans"}, 12));
    buildClient();
    buildMenu();
    connectHandlers();
}

// The check keeps the destruction of another instance from clearing the reference to the
// registered window.
Tmain::~Tmain() {
    if (fmain::main == this)
        fmain::main = nullptr;
}

// The widgets are created as children of GradP1 and then stacked by its layout. The two stretches
// share the spare height equally, which keeps the picture midway between the motto above and the
// alphabets below.
void Tmain::buildClient() {
    GradP1 = new GradientPanel(teal, Qt::black, 7);
    GradP1->setObjectName("GradP1");

    auto* motto = new ShadowLabel("Книги хранят память человечества ...", bookman(32), silver,
                                  palette().color(QPalette::ButtonText), GradP1);
    auto* cyrillic =
        new ShadowLabel("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", bookman(24), teal, silver, GradP1);
    auto* latin = new ShadowLabel("ABCDEFGHIJKLMNOPQRSTUVWXYZ", bookman(24), teal, silver, GradP1);
    auto* picture = new BookPicture(GradP1);
    motto->setObjectName("Motto");
    cyrillic->setObjectName("CyrillicAlphabet");
    latin->setObjectName("LatinAlphabet");
    picture->setObjectName("Picture");

    auto* layout = new QVBoxLayout(GradP1);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->addWidget(motto, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(cyrillic, 0, Qt::AlignHCenter);
    layout->addWidget(latin, 0, Qt::AlignHCenter);

    // The border widget takes GradP1 in, so GradP1's position is counted from the client area's
    // corner; workAreaBounds relies on that.
    setCentralWidget(new BorderedClient(borderStrip, GradP1));
}

// Items appear in the order in which they are added, so moving a line here moves the item on the
// screen.
void Tmain::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    N1 = addMenu(this, "N1", "Хранилище данных");
    N7 = addItem(N1, "N7", "Книги");
    N9 = addItem(N1, "N9", "Читатели");
    N10 = addItem(N1, "N10", "Классификация");
    N16 = addMenu(this, "N16", "Справочники");
    N17 = addItem(N16, "N17", "Признаки");
    // Added at this point so that the submenu stands between N10 and N18.
    N1->addMenu(N16);
    N18 = addItem(N1, "N18", "Импорт данных");
    bar->addMenu(N1);

    N11 = addMenu(this, "N11", "Поиск");
    N12 = addItem(N11, "N12", "Книги");
    N14 = addItem(N11, "N14", "Читатели");
    N15 = addItem(N11, "N15", "Классификация");
    N8 = addItem(N11, "N8", "Выдача");
    bar->addMenu(N11);

    // A plain action on the bar, with no menu beneath it: one click triggers it. N5 and N6 are
    // made the same way.
    N2 = bar->addAction("Прием/Выдача");
    N2->setObjectName("N2");

    N3 = addMenu(this, "N3", "Отчеты");
    N19 = addItem(N3, "N19", "Книги");
    N20 = addItem(N3, "N20", "Читатели");
    bar->addMenu(N3);

    // Services beyond the registers: copy cataloguing, overdue books, labels.
    ServiceMenu = addMenu(this, "ServiceMenu", "Сервис");
    CataloguesItem = addItem(ServiceMenu, "CataloguesItem", "Поиск в каталогах");
    LabelsItem = addItem(ServiceMenu, "LabelsItem", "Этикетки");
    DebtorsItem = addItem(ServiceMenu, "DebtorsItem", "Задолжники");
    bar->addMenu(ServiceMenu);

    N4 = addMenu(this, "N4", "Настройки");
    N13 = addItem(N4, "N13", "Принтер");
    bar->addMenu(N4);

    N5 = bar->addAction("Справка");
    N5->setObjectName("N5");
    N6 = bar->addAction("Выход");
    N6->setObjectName("N6");
    // The key triggers the same action as a click, so it asks for confirmation too.
    N6->setShortcut(Qt::Key_F9);
}

void Tmain::connectHandlers() {
    onEvent(N7, &QAction::triggered, this, [this] { N7Click(); });
    onEvent(N9, &QAction::triggered, this, [this] { N9Click(); });
    onEvent(N10, &QAction::triggered, this, [this] { N10Click(); });
    onEvent(N12, &QAction::triggered, this, [this] { N12Click(); });
    onEvent(N14, &QAction::triggered, this, [this] { N14Click(); });
    onEvent(N15, &QAction::triggered, this, [this] { N15Click(); });
    onEvent(N17, &QAction::triggered, this, [this] { N17Click(); });
    onEvent(N18, &QAction::triggered, this, [this] { N18Click(); });
    onEvent(N8, &QAction::triggered, this, [this] { N8Click(); });
    onEvent(N2, &QAction::triggered, this, [this] { N2Click(); });
    onEvent(N19, &QAction::triggered, this, [this] { N19Click(); });
    onEvent(N20, &QAction::triggered, this, [this] { N20Click(); });
    onEvent(N13, &QAction::triggered, this, [this] { N13Click(); });
    onEvent(N5, &QAction::triggered, this, [this] { N5Click(); });
    onEvent(N6, &QAction::triggered, this, [this] { N6Click(); });
    onEvent(CataloguesItem, &QAction::triggered, this,
            [this] { CopyCataloguing::openFromMenu(*this); });
    // Sets the callback behind the book window's own button. It belongs to the TBOOK class, not to
    // an instance, so it can be set before any book window exists.
    CopyCataloguing::install(*this);
    onEvent(LabelsItem, &QAction::triggered, this, [this] { LabelsItemClick(); });
    onEvent(DebtorsItem, &QAction::triggered, this, [this] { DebtorsItemClick(); });
}

TWorkArea Tmain::workAreaBounds() const {
    // GradP1 lies in the client widget, so its geometry is relative to the client area.
    const QRect panel = GradP1->geometry();
    // Top comes out as a screen position when the client area reaches the bottom of the screen and
    // the strips above and below the panel are equal. On a screen 1080 high, with 52 taken by
    // title and menu, the client is 1028 and the panel 1012 at offset 8: 1080 - 1012 - 8 = 60,
    // which is 52 + 8.
    return {.Left = panel.left(),
            .Top = screenHeight() - panel.height() - panel.top(),
            .Height = panel.height(),
            .Width = panel.width()};
}

// Used before ShowChildForm, where the window may still have to be created and so cannot be placed
// from here.
void Tmain::SaveWorkArea() {
    WorkArea = workAreaBounds();
}

// Measures the panel anew instead of reading WorkArea, so it is right even when SaveWorkArea has
// not run since the last resize.
void Tmain::placeOnWorkArea(Form& window) const {
    const TWorkArea area = workAreaBounds();
    window.setBounds(area.Left, area.Top, area.Width, area.Height);
}

// Opens the book window for editing. N12Click opens the same window with EditAllowed at 0, so both
// set the flag on every click: it would otherwise keep the value of the previous one. Copy
// cataloguing also calls this handler when it needs a book window.
void Tmain::N7Click() {
    SaveWorkArea();
    EditAllowed = 1;
    ShowChildForm(BOOK, 0);
}

void Tmain::N9Click() {
    SaveWorkArea();
    EditAllowed = 1;
    ShowChildForm(peopl, 0);
}

void Tmain::N10Click() {
    SaveWorkArea();
    EditAllowed = 1;
    ShowChildForm(KLAS, 0);
}

void Tmain::N12Click() {
    SaveWorkArea();
    EditAllowed = 0;
    ShowChildForm(BOOK, 0);
}

void Tmain::N14Click() {
    SaveWorkArea();
    EditAllowed = 0;
    ShowChildForm(peopl, 0);
}

void Tmain::N15Click() {
    SaveWorkArea();
    EditAllowed = 0;
    ShowChildForm(KLAS, 0);
}

// The dictionary stands at its own place.
void Tmain::N17Click() {
    dialogs().showModal(*SPRAV);
}

void Tmain::N18Click() {
    placeOnWorkArea(*finp);
    dialogs().showModal(*finp);
}

void Tmain::N8Click() {
    placeOnWorkArea(*GIV);
    dialogs().showModal(*GIV);
}

void Tmain::N2Click() {
    placeOnWorkArea(*GIVE);
    dialogs().showModal(*GIVE);
}

// The query is closed before its text is replaced and opened again before the window appears, so
// the designer starts on the new selection. ListKind is set first and has to match the table
// selected: 1 for books, 2 for readers.
void Tmain::showReport(int kind, const QString& selection) {
    ListKind = kind;
    DataM->QLIST->close();
    DataM->QLIST->setSql(selection);
    DataM->QLIST->open();
    placeOnWorkArea(*Report);
    dialogs().showModal(*Report);
}

// Selects the books whose numbers stand in dLIST with TYP=1. The numbers are only tested for
// membership, so a book listed twice still comes out once.
void Tmain::N19Click() {
    showReport(1, "SELECT * FROM dBOOK WHERE NUMBERB IN (SELECT distinct NUMBER FROM " + DataPath +
                      "dLIST.db" + "'" + "WHERE TYP=1)");
}

// The same for readers: TYP=2 picks their numbers from the shared list, which keeps a book with an
// equal number out.
void Tmain::N20Click() {
    showReport(2, "SELECT * FROM dPEOPL WHERE NUMBERP IN (SELECT distinct NUMBER FROM " + DataPath +
                      "dLIST.db" + "'" + "WHERE TYP=2)");
}

void Tmain::N13Click() {
    dialogs().printerSetup();
}

void Tmain::N5Click() {
    dialogs().showModal(*FormHelp);
}

void Tmain::N6Click() {
    // The loop ends at once; the windows are destroyed after it, without closing one by one.
    if (dialogs().confirm("Хотите выйти?"))
        QCoreApplication::exit(0);
}

// From the menu there is no current record: the service list or a range, of
// the kind chosen last.
void Tmain::LabelsItemClick() {
    LabelsForm->showFor(0, 0);
}

// Created on first use and placed over the work area, as the desk is.
void Tmain::DebtorsItemClick() {
    // CreateForm also registers the window for destruction at the end of the program. It must run
    // before the placing below, which needs an existing window; later clicks reuse the same one.
    if (!debtors)
        CreateForm(debtors);
    placeOnWorkArea(*debtors);
    dialogs().showModal(*debtors);
}
