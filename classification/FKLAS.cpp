#include "classification/FKLAS.h"
#include "data/DAT.h"
#include "data/Server.h"
#include "data/Transaction.h"
#include "text/TextFile.h"
#include "toolkit/Controls.h"
#include "toolkit/DataControls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "toolkit/TreeView.h"
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TKLAS* KLAS = nullptr;

namespace {

const QColor Teal(0, 128, 128);
const QString ExpandAll = "Раскрыть все";
const QString CollapseAll = "Скрыть все";
const QString NewNodeName = "TEXT";
const QString InsertAssignment = "INSERT INTO CLASB VALUES(:N1, :N2, :N3)";

// A statement on CLASB through the shared query: the classification as N,
// the positions and amounts as integers.
void executeOnClasb(const QString& sql, const QString& classification,
                    const QList<QPair<QString, int>>& integers) {
    Query* q = DataM->QLB;
    q->close();
    q->setSql(sql);
    q->paramByName("N").setAsString(classification);
    for (const auto& [name, value] : integers)
        q->paramByName(name).setAsInteger(value);
    q->execSQL();
}

// Rows of the nodes at positions first to last (given as they were) go,
// and the rows after them move up by the number of nodes gone.
void removePositions(const QString& classification, int first, int last) {
    executeOnClasb("DELETE FROM CLASB WHERE NAMEK=:N AND KOD BETWEEN :K1 AND :K2", classification,
                   {{"K1", first}, {"K2", last}});
    executeOnClasb("UPDATE CLASB SET KOD=KOD-:K WHERE NAMEK=:N AND KOD>:L", classification,
                   {{"K", last - first + 1}, {"L", last}});
}

// Rows at the position of a new node and after it move down by one.
void openPosition(const QString& classification, int position) {
    executeOnClasb("UPDATE CLASB SET KOD=KOD+1 WHERE NAMEK=:N AND KOD>=:K", classification,
                   {{"K", position}});
}

} // namespace

TKLAS::TKLAS(QWidget* parent) : Form(parent) {
    setObjectName("KLAS");
    setWindowTitle("KLAS");
    setFrameless(true);
    resize(776, 527);
    // The controls are placed for a small dialog font.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    QK = new Query(this);
    QK->setObjectName("QK");
    QK->setDatabaseName("DAT");
    DataSource1 = new DataSource(QK, this);
    DataSource1->setObjectName("DataSource1");
    DataSource2 = new DataSource(DataM->QLB, this);
    DataSource2->setObjectName("DataSource2");

    buildButtonBar();
    Splitter2 = ::create<QSplitter>(this, "Splitter2", Qt::Vertical);
    buildMiddlePanel();
    buildBookPanel();
    Splitter2->setChildrenCollapsible(false);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({324, 527 - 324});
    StatusBar1 = ::create<StatusBar>(this, "StatusBar1");
    StatusBar1->setPanelCount(1);
    StatusBar1->setPanelWidth(0, 50);

    auto* layout = new QVBoxLayout(this);
    // The window takes the work area it is given, however small: what does
    // not fit is cut off rather than widening the window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Pk1);
    layout->addWidget(Splitter2, 1);
    layout->addWidget(StatusBar1);

    buildPopupMenu();
    connectHandlers();
    FormCreate();
}

TKLAS::~TKLAS() {
    if (KLAS == this)
        KLAS = nullptr;
}

void TKLAS::buildButtonBar() {
    Pk1 = ::create<Panel>(this, "Pk1");
    Pk1->setColor(Teal);
    Pk1->setFixedHeight(41);
    btn1 = createButton(Pk1, "btn1", "Выбор классификации");
    btn1->setFlat(true);
    btn1->setMinimumHeight(27);
    SpeedButton1 = ::create<SpeedButton>(Pk1, "SpeedButton1");
    SpeedButton1->setText("Редакция");
    SpeedButton1->setToolTip("Режим редактирования");
    SpeedButton1->setGroupIndex(1);
    SpeedButton1->setAllowAllUp(true);
    SpeedButton1->setFixedHeight(27);
    BitBtn3 = createButton(Pk1, "BitBtn3", ExpandAll);
    BitBtn5 = createButton(Pk1, "BitBtn5", "Изменить", {}, false);
    BitBtn6 = createButton(Pk1, "BitBtn6", "Удалить", {}, false);
    BitBtn8 = createButton(Pk1, "BitBtn8", "Удалить вложения", {}, false);
    BitBtn7 = createButton(Pk1, "BitBtn7", "Вставить", {}, false);
    BitBtn9 = createButton(Pk1, "BitBtn9", "Добавить", {}, false);
    BitBtn4 = createButton(Pk1, "BitBtn4", "Сохранить", "Сохранить классификацию", false);
    BitBtn1 = createButton(Pk1, "BitBtn1", "Закрыть", "Закрыть форму");

    // Ten buttons share the bar of the window's least width: each as wide as
    // its caption (the longer caption for BitBtn3) in a smaller font, below
    // the style's usual least width of a button.
    QFont barFont = font();
    barFont.setPixelSize(10);
    Pk1->setFont(barFont);
    const QFontMetrics metrics(barFont);
    const auto fitCaption = [&](QWidget* button, const QString& caption) {
        button->setFixedWidth(metrics.horizontalAdvance(caption) + 10);
    };
    for (QPushButton* button :
         {btn1, BitBtn5, BitBtn6, BitBtn8, BitBtn7, BitBtn9, BitBtn4, BitBtn1})
        fitCaption(button, button->text());
    fitCaption(SpeedButton1, SpeedButton1->text());
    fitCaption(BitBtn3, ExpandAll);
    btn1->setFixedWidth(btn1->width() + 12); // a flat button keeps a wider margin

    auto* layout = new QHBoxLayout(Pk1);
    layout->setContentsMargins(4, 7, 4, 7);
    layout->setSpacing(3);
    for (QWidget* control : std::initializer_list<QWidget*>{
             btn1, SpeedButton1, BitBtn3, BitBtn5, BitBtn6, BitBtn8, BitBtn7, BitBtn9, BitBtn4})
        layout->addWidget(control);
    layout->addStretch(1);
    layout->addWidget(BitBtn1);
}

void TKLAS::buildMiddlePanel() {
    Pk2 = ::create<Panel>(Splitter2, "Pk2");
    Splitter1 = ::create<QSplitter>(Pk2, "Splitter1", Qt::Horizontal);
    TrV = ::create<TreeView>(Splitter1, "TrV");
    TrV->setEnabled(false);
    TrV->setReadOnly(true);
    TrV->setAllColumnsShowFocus(true);
    TrV->setIndentation(19);
    TrV->setNameRule(headingName);

    DBGrid1 = ::create<DBGrid>(Splitter1, "DBGrid1");
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    const Qt::Alignment centred = Qt::AlignCenter;
    DBGrid1->addColumn(
        {.field = "Numberb", .title = "Номер", .width = 45, .titleAlignment = centred});
    DBGrid1->addColumn({.field = "Codd", .title = "Код", .width = 50, .titleAlignment = centred});
    DBGrid1->addColumn(
        {.field = "Nameb", .title = "Название книги", .width = 205, .titleAlignment = centred});
    DBGrid1->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: purple; color: white; font-weight: bold; }");
    DBGrid1->setDataSource(DataSource1);

    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({435, 776 - 435});
    auto* layout = new QVBoxLayout(Pk2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);
}

void TKLAS::buildBookPanel() {
    KGroupBox2 = ::create<QGroupBox>(Splitter2, "KGroupBox2", " Книга ");
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(2);
    int column = 0;
    const auto place = [&](QWidget* input, const QString& caption, int row, int span) {
        fields->addWidget(createCaption(KGroupBox2, caption, input, 0, 0), row * 2, column, 1,
                          span);
        fields->addWidget(input, row * 2 + 1, column, 1, span);
        column += span;
    };
    const auto display = [&](DBEdit*& box, const QString& name, const QString& field,
                             const QString& caption, int row, int span) {
        box = ::create<DBEdit>(KGroupBox2, name);
        box->setReadOnly(true);
        box->setDataField(field);
        place(box, caption, row, span);
    };

    SpinEdit3 = ::create<SpinEdit>(KGroupBox2, "SpinEdit3");
    SpinEdit3->setBounds(1, 9999999);
    SpinEdit3->setMaxLength(7);
    SpinEdit3->setValue(1);
    place(SpinEdit3, "Номер", 0, 1);
    BitBtn13 =
        createButton(KGroupBox2, "BitBtn13", "Поиск", "Поиск книги при редактировании", false);
    fields->addWidget(BitBtn13, 1, column++);
    display(DBEdit7, "DBEdit7", "codd", "Код", 0, 1);
    display(DBEdit1, "DBEdit1", "Nameb", "Название книги", 0, 3);
    column = 0;
    display(DBEdit2, "DBEdit2", "Pablicy", "Издательство", 1, 3);
    display(DBEdit3, "DBEdit3", "Avtor", "Автор", 1, 3);
    column = 0;
    display(DBEdit4, "DBEdit4", "Yearb", "Год", 2, 1);
    display(DBEdit5, "DBEdit5", "DATAW", "Дата", 2, 1);
    display(DBEdit6, "DBEdit6", "Numberg", "Выдача", 2, 1);
    for (int c = 0; c < 6; ++c)
        fields->setColumnStretch(c, 1);
    // A taller panel grows below the fields, not between a caption and its field.
    fields->setRowStretch(fields->rowCount(), 1);
    showBooksOf(DataSource1);

    gb1 = ::create<Panel>(KGroupBox2, "gb1");
    gb1->setColor(Teal);
    BitBtn2 = createButton(gb1, "BitBtn2", "Присвоить книгу");
    BitBtn11 = createButton(gb1, "BitBtn11", "Присвоить массив");
    BitBtn10 = createButton(gb1, "BitBtn10", "Отменить присвоение");
    BitBtn12 = createButton(gb1, "BitBtn12", "Отменить массив");
    auto* buttons = new QVBoxLayout(gb1);
    buttons->setContentsMargins(6, 4, 6, 4);
    buttons->setSpacing(2);
    for (QPushButton* button : {BitBtn2, BitBtn11, BitBtn10, BitBtn12})
        buttons->addWidget(button);
    buttons->addStretch(1);
    gb1->hide();

    auto* layout = new QHBoxLayout(KGroupBox2);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->addLayout(fields, 1);
    layout->addWidget(gb1);
}

void TKLAS::buildPopupMenu() {
    addPopupItem("N2", "Редакция", Qt::Key_F4, [this] { N2Click(); });
    // "Выбор" starts the choice of a classification, as "Выбор классификации" does.
    addPopupItem("N1", "Выбор", Qt::Key_F5, [this] { btn1Click(); });
    addPopupItem("N3", "Закрыть", Qt::Key_F9, [this] { BitBtn1Click(); });
}

void TKLAS::connectHandlers() {
    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    onEvent(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    onEvent(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    onEvent(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    onEvent(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    onEvent(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    onEvent(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    onEvent(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    onEvent(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    onEvent(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    onEvent(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    onEvent(TrV, &TreeView::changed, this, [this] { TrVChange(); });
    onEvent(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
    onEvent(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    onEvent(BitBtn11, &QPushButton::clicked, this, [this] { BitBtn11Click(); });
    onEvent(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    onEvent(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
}

// The file dialogs start in the folder clas beside the data directory.
void TKLAS::FormCreate() {
    const QString dataFolder = DataPath.mid(1); // DataPath is "'" + start folder + "/dat/"
    m_folder = dataFolder.left(dataFolder.size() - QString("dat/").size()) + "clas";
}

void TKLAS::FormActivate() {
    unload();
    TreeModified = false;
    SpeedButton1->setChecked(false);
    showViewMode();
    SpeedButton1->setEnabled(EditAllowed == 1);
    setBounds(WorkArea.Left, WorkArea.Top, WorkArea.Width, WorkArea.Height);
}

// A file that cannot be read leaves nothing loaded: no part of it can be
// written over the file later, and nothing can be filed under its name.
void TKLAS::btn1Click() {
    const QString path = dialogs().openFile(fileDialog("Классификация|*.lbr"));
    if (path.isEmpty())
        return;
    writeBackIfModified();
    unload();
    Headings headings;
    try {
        headings = readClassification(path);
    } catch (...) {
        SpeedButton1->setChecked(false);
        showViewMode();
        throw;
    }
    const QFileInfo file(path);
    ClassificationName = file.fileName();
    m_loadedFile = file.absoluteFilePath();
    fillTree(*TrV, headings);
    TrV->setEnabled(true);
    TrV->setFocus();
    TrV->setSelected(TrV->topLevelItem(0));
    if (SpeedButton1->isChecked())
        holdLock();
}

FileDialogOptions TKLAS::fileDialog(const QString& filter) const {
    FileDialogOptions options;
    options.filter = filter;
    options.initialDir = m_folder;
    return options;
}

bool TKLAS::loaded() const {
    return !m_loadedFile.isEmpty();
}

void TKLAS::unload() {
    giveBackLock();
    QK->close();
    TrV->clearNodes();
    TrV->setEnabled(false);
    ClassificationName.clear();
    m_loadedFile.clear();
}

// The tree of the classification loaded is written back to its own file
// when an edit since the last write set TreeModified.
void TKLAS::writeBackIfModified() {
    if (!loaded() || !TreeModified)
        return;
    writeClassification(m_loadedFile, headingsOf(*TrV));
    TreeModified = false;
}

// On a server: the loaded classification's lock, taken unless held. The tree
// is read again from the file, which the lock's last holder wrote back before
// giving it up, so no edit starts from a tree older than the file. Without
// the lock the edit mode goes off.
void TKLAS::holdLock() {
    Database* database = DataM->Database1;
    if (m_lock || !loaded() || !database->onServer())
        return;
    try {
        auto lock = std::make_unique<Server::ClassificationLock>(database->serverConnection(),
                                                                 ClassificationName);
        const Headings current = readClassification(m_loadedFile);
        if (current != headingsOf(*TrV)) {
            fillTree(*TrV, current);
            TrV->setSelected(TrV->topLevelItem(0));
        }
        m_lock = std::move(lock);
    } catch (...) {
        SpeedButton1->setChecked(false);
        showViewMode();
        throw;
    }
}

// The selected node of the loaded tree, for an edit of it, the lock held;
// nullptr when nothing is loaded or selected.
QTreeWidgetItem* TKLAS::nodeToEdit() {
    if (!loaded())
        return nullptr;
    holdLock();
    return TrV->selected();
}

// The edits go back to the file before another workstation may take the lock.
void TKLAS::giveBackLock() {
    if (!m_lock)
        return;
    writeBackIfModified();
    m_lock.reset();
}

// The switch stays up while no classification is loaded.
void TKLAS::SpeedButton1Click() {
    if (!TrV->isEnabled()) {
        SpeedButton1->setChecked(false);
        return;
    }
    if (SpeedButton1->isChecked()) {
        holdLock();
        setEditMode(true);
    } else {
        setEditMode(false);
        giveBackLock();
    }
    TrV->setFocus();
}

void TKLAS::N2Click() {
    if (!SpeedButton1->isEnabled())
        return;
    SpeedButton1->setChecked(!SpeedButton1->isChecked());
    SpeedButton1Click();
}

void TKLAS::showViewMode() {
    setEditMode(false);
}

void TKLAS::setEditMode(bool edit) {
    if (!edit)
        SpinEdit3->setValue(0);
    showBooksOf(edit ? DataSource2 : DataSource1);
    for (QPushButton* button : {BitBtn13, BitBtn6, BitBtn7, BitBtn8, BitBtn9, BitBtn4, BitBtn5})
        button->setEnabled(edit);
    gb1->setVisible(edit);
    TrV->setReadOnly(!edit);
}

void TKLAS::showBooksOf(DataSource* source) {
    for (DBEdit* box : {DBEdit7, DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6})
        box->setDataSource(source);
}

void TKLAS::BitBtn3Click() {
    if (!TrV->isEnabled())
        return;
    if (BitBtn3->text() == ExpandAll) {
        TrV->expandAll();
        BitBtn3->setText(CollapseAll);
    } else {
        TrV->collapseAll();
        BitBtn3->setText(ExpandAll);
    }
    TrV->setFocus();
}

int TKLAS::selectedPosition() const {
    return TrV->absoluteIndex(TrV->selected());
}

void TKLAS::BitBtn5Click() {
    QTreeWidgetItem* node = nodeToEdit();
    if (!node)
        return;
    TreeModified = true;
    TrV->editNode(node);
}

// With no node selected (an empty classification) the new node becomes the
// last root heading, so a classification can be built from an empty file.
void TKLAS::BitBtn9Click() {
    if (!loaded())
        return;
    holdLock();
    QTreeWidgetItem* node = TrV->selected();
    storeInsertion(node ? selectedPosition() : TrV->nodeCount(), depthOf(node));
    TrV->insertBefore(node, NewNodeName);
    TrV->setFocus();
}

void TKLAS::BitBtn7Click() {
    QTreeWidgetItem* node = nodeToEdit();
    if (!node)
        return;
    storeInsertion(selectedPosition() + TrV->descendantCount(node) + 1, depthOf(node) + 1);
    TrV->addChild(node, NewNodeName);
    TrV->setFocus();
}

void TKLAS::BitBtn6Click() {
    QTreeWidgetItem* node = nodeToEdit();
    if (!node)
        return;
    const int s = selectedPosition();
    const int d = TrV->descendantCount(node);
    if (!dialogs().confirm("Хотите удалить?"))
        return;
    storeRemoval(s, s + d);
    // The tree moves the selection while the node is still in it; the list
    // follows the selection once the node is gone.
    TrV->deleteNode(node);
    ShowNodeBooks();
    TrV->setFocus();
}

void TKLAS::BitBtn8Click() {
    QTreeWidgetItem* node = nodeToEdit();
    if (!node)
        return;
    const int s = selectedPosition();
    const int d = TrV->descendantCount(node);
    if (!dialogs().confirm("Хотите удалить?") || d == 0)
        return;
    storeRemoval(s + 1, s + d);
    TrV->deleteChildren(node);
    TrV->setFocus();
}

int TKLAS::depthOf(const QTreeWidgetItem* node) {
    int depth = 0;
    for (const QTreeWidgetItem* at = node ? node->parent() : nullptr; at; at = at->parent())
        ++depth;
    return depth;
}

void TKLAS::storeInsertion(int position, int depth) {
    const Headings before = headingsOf(*TrV);
    Headings after = before;
    after.insert(position, {depth, NewNodeName});
    storeStructuralEdit([&] { openPosition(ClassificationName, position); }, before, after);
}

void TKLAS::storeRemoval(int first, int last) {
    const Headings before = headingsOf(*TrV);
    Headings after = before;
    after.remove(first, last - first + 1);
    storeStructuralEdit([&] { removePositions(ClassificationName, first, last); }, before, after);
}

// The renumbering and the file are stored together: a failure of either
// leaves both, and the tree, as they were. Should the commit fail after the
// file was replaced, the file is put back. Only a stored edit marks the tree
// modified: a refused one leaves nothing to write back.
void TKLAS::storeStructuralEdit(const std::function<void()>& renumber, const Headings& before,
                                const Headings& after) {
    Transaction transaction(DataM->Database1);
    renumber();
    writeClassification(m_loadedFile, after);
    try {
        transaction.commit();
    } catch (...) {
        writeClassification(m_loadedFile, before);
        throw;
    }
    TreeModified = true;
}

void TKLAS::BitBtn4Click() {
    if (!loaded())
        return;
    const QString path = dialogs().saveFile(fileDialog("Класификация|*.lbr"));
    if (path.isEmpty())
        return;
    writeClassification(path, headingsOf(*TrV));
}

// A modified tree goes back to the file it was read from, wherever the
// current folder is by now.
void TKLAS::BitBtn1Click() {
    DataM->QLB->close();
    QK->close();
    if (!writtenBackOrLeftUnsaved())
        return;
    giveBackLock();
    close();
    TrV->setEnabled(false);
}

// A tree that cannot be written back (a folder that cannot be written) would
// keep the window from ever closing: the user chooses between closing
// without it and staying with it.
bool TKLAS::writtenBackOrLeftUnsaved() {
    try {
        writeBackIfModified();
    } catch (const FileError& error) {
        if (!dialogs().confirm(error.message() +
                               "\n\nИзменения классификации не сохранены. Закрыть без сохранения?"))
            return false;
        TreeModified = false;
    }
    return true;
}

void TKLAS::TrVChange() {
    ShowNodeBooks();
}

void TKLAS::ShowNodeBooks() {
    QK->close();
    if (!loaded() || !TrV->selected())
        return;
    QK->setSql("SELECT * FROM DBOOK WHERE NUMBERB IN (SELECT NUMBERB FROM CLASB WHERE "
               "NAMEK=:P1 AND KOD=:P2) ORDER BY DATAW DESC");
    QK->paramByName("P1").setAsString(ClassificationName);
    QK->paramByName("P2").setAsInteger(selectedPosition());
    QK->open();
}

void TKLAS::BitBtn13Click() {
    if (!SpeedButton1->isChecked())
        return;
    if (SpinEdit3->text().isEmpty()) {
        SpinEdit3->setText("0");
        return;
    }
    Query* q = DataM->QLB;
    q->close();
    q->setSql("select * from DBOOK where numberB=:n");
    q->paramByName("n").setAsInteger(SpinEdit3->value());
    q->open();
}

void TKLAS::BitBtn2Click() {
    if (!loaded() || !TrV->selected())
        return;
    Query* q = DataM->QLB;
    q->close();
    q->setSql(InsertAssignment);
    q->paramByName("N1").setAsString(ClassificationName);
    q->paramByName("N2").setAsInteger(SpinEdit3->value());
    q->paramByName("N3").setAsInteger(selectedPosition());
    q->execSQL();
    ShowNodeBooks();
}

// The book entries of the service list, repeated ones included, each filed
// once more under the node: one prepared statement, one transaction.
void TKLAS::BitBtn11Click() {
    if (!loaded() || !TrV->selected())
        return;
    const int position = selectedPosition();
    Query* list = DataM->Qd;
    list->close();
    list->setSql("SELECT NUMBER FROM " + DataPath + "dLIST.db" + "'" + " WHERE typ=1");
    list->open();
    Query* q = DataM->QLB;
    q->close();
    q->setSql(InsertAssignment);
    q->prepare();
    for (; !list->eof(); list->next()) {
        q->paramByName("N1").setAsString(ClassificationName);
        q->paramByName("N2").setAsInteger(list->fieldByName("NUMBER").asInteger());
        q->paramByName("N3").setAsInteger(position);
        q->execSQL();
    }
    q->unprepare();
    list->close();
    ShowNodeBooks();
}

void TKLAS::BitBtn10Click() {
    if (!loaded() || !TrV->selected())
        return;
    const int book = QK->active() && !QK->isEmpty() ? QK->fieldByName("NUMBERB").asInteger() : 0;
    Query* q = DataM->QLB;
    q->close();
    q->setSql("DELETE FROM CLASB WHERE NAMEK=:N1 AND NUMBERB=:N2 AND KOD=:N3");
    q->paramByName("N1").setAsString(ClassificationName);
    q->paramByName("N2").setAsInteger(book);
    q->paramByName("N3").setAsInteger(selectedPosition());
    q->execSQL();
    ShowNodeBooks();
}

void TKLAS::BitBtn12Click() {
    if (!loaded() || !TrV->selected())
        return;
    Query* q = DataM->QLB;
    q->close();
    q->setSql("DELETE FROM CLASB WHERE NAMEK=:N1 AND KOD=:N3");
    q->paramByName("N1").setAsString(ClassificationName);
    q->paramByName("N3").setAsInteger(selectedPosition());
    q->execSQL();
    ShowNodeBooks();
}
