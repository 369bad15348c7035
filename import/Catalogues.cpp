/*
 * Runs a window in which a server list is edited and searched, with the table rows standing for
 * positions in m_servers and in the search's results. Each edit changes m_servers first, then
 * saves it and redraws the table from it. A search checks the term, clears the old results and
 * starts; each serverFinished signal then updates that server's state and appends the records that
 * have arrived since the last one. Choosing a result shows its text, and taking it closes the
 * window before the book's values go to the onTake callback.
 */
#include "import/Catalogues.h"
#include "data/DAT.h"
#include "import/MarcMapping.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Handlers.h"
#include "zclient/Isbn.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is that of the values in showServers; the state is column 4, which FindClick and
// showServerState address by number.
const QStringList ServerColumns{"Название", "Адрес", "Формат", "Кодировка", "Состояние"};
const QStringList ResultColumns{"Название", "Автора", "Год", "Издательство", "ISBN", "Сервер"};
// FindClick casts the chosen index straight to CatalogueSearch::Kind, so the order here must
// follow that enum's values.
const QStringList Kinds{"ISBN", "Название", "Автор", "Любое слово"};

QTableWidget* createTable(QWidget* parent, const QString& name, const QStringList& titles) {
    auto* table = ::create<QTableWidget>(parent, name);
    table->setColumnCount(int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The row must exist already, by setRowCount or insertRow. The table owns the items and deletes
// one that is replaced.
void setRow(QTableWidget* table, int row, const QStringList& values) {
    for (int c = 0; c < values.size(); ++c)
        table->setItem(row, c, new QTableWidgetItem(values[c]));
}

// A tab would split the server's line in the file.
QString oneValue(const QString& text) {
    // Works on a copy, as replace changes its string in place. Tabs become spaces before trimming,
    // so a tab at either end goes too: "\tA\tB " gives "A B".
    return QString(text).replace('\t', ' ').trimmed();
}

} // namespace

// The order matters: buildSearchPanel lays out the widgets that buildServerPanel creates, and
// connectHandlers needs the widgets of both.
Catalogues::Catalogues(QWidget* parent) : Form(parent) {
    setObjectName("Catalogues");
    setWindowTitle("Поиск в каталогах");
    resize(900, 640);
    buildServerPanel();
    buildSearchPanel();
    addPopupItem("CloseItem", "Закрыть", Qt::Key_F9, [this] { close(); });
    connectHandlers();
}

void Catalogues::buildServerPanel() {
    ServerList = createTable(this, "ServerList", ServerColumns);
    ServerName = ::create<QLineEdit>(this, "ServerName");
    ServerName->setPlaceholderText("Название");
    ServerAddress = ::create<QLineEdit>(this, "ServerAddress");
    ServerAddress->setPlaceholderText("хост:порт/база или http://…");
    ServerFormat = ::create<QComboBox>(this, "ServerFormat");
    ServerFormat->addItems(CatalogueServers::formats());
    ServerCharset = ::create<QComboBox>(this, "ServerCharset");
    ServerCharset->addItems(CatalogueServers::characterSets());
    // Only the caption changes. Index 0 means no fixed character set: typedServer stores it as an
    // empty string and ServerListSelect turns an empty string back into index 0.
    ServerCharset->setItemText(0, "из записи");
    AddServer = ::create<QPushButton>(this, "AddServer", "Добавить");
    ChangeServer = ::create<QPushButton>(this, "ChangeServer", "Изменить");
    DeleteServer = ::create<QPushButton>(this, "DeleteServer", "Удалить");
    MoveServerUp = ::create<QPushButton>(this, "MoveServerUp", "Вверх");
    MoveServerDown = ::create<QPushButton>(this, "MoveServerDown", "Вниз");
}

void Catalogues::buildSearchPanel() {
    SearchKind = ::create<QComboBox>(this, "SearchKind");
    SearchKind->addItems(Kinds);
    SearchText = ::create<QLineEdit>(this, "SearchText");
    FindButton = ::create<QPushButton>(this, "FindButton", "Найти");
    FoundCount = ::create<QLabel>(this, "FoundCount", "");
    ResultList = createTable(this, "ResultList", ResultColumns);
    RecordView = ::create<QPlainTextEdit>(this, "RecordView");
    RecordView->setReadOnly(true);
    RecordView->setFont(QFont("DejaVu Sans Mono", 9));
    TakeButton = ::create<QPushButton>(this, "TakeButton", "Взять");
    CloseButton = ::create<QPushButton>(this, "CloseButton", "Закрыть");

    auto* edit = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{ServerName, ServerAddress, ServerFormat,
                                                      ServerCharset, AddServer, ChangeServer,
                                                      DeleteServer, MoveServerUp, MoveServerDown})
        edit->addWidget(w);
    // The indices follow the loop above: 0 is ServerName and 1 is ServerAddress, which share the
    // spare width 2 to 3.
    edit->setStretch(0, 2);
    edit->setStretch(1, 3);
    auto* find = new QHBoxLayout;
    find->addWidget(SearchKind);
    find->addWidget(SearchText, 1);
    find->addWidget(FindButton);
    find->addWidget(FoundCount);
    auto* below = new QHBoxLayout;
    below->addWidget(ResultList, 3);
    below->addWidget(RecordView, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(TakeButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ServerList, 1);
    layout->addLayout(edit);
    layout->addLayout(find);
    layout->addLayout(below, 3);
    layout->addLayout(buttons);
}

void Catalogues::connectHandlers() {
    onEvent(this, &Form::activated, this, [this] { FormActivate(); });
    // A search left running would fill a closed window.
    onEvent(this, &Form::closed, this, [this] { search.cancel(); });
    onEvent(FindButton, &QPushButton::clicked, this, [this] { FindClick(); });
    onEvent(SearchText, &QLineEdit::returnPressed, this, [this] { FindClick(); });
    onEvent(TakeButton, &QPushButton::clicked, this, [this] { TakeClick(); });
    onEvent(CloseButton, &QPushButton::clicked, this, [this] { close(); });
    onEvent(ResultList, &QTableWidget::itemSelectionChanged, this, [this] { ResultListSelect(); });
    // Selecting a row from code fires this as well, so the edit fields follow the selectRow calls
    // made after adding, changing or moving a server.
    onEvent(ServerList, &QTableWidget::itemSelectionChanged, this, [this] { ServerListSelect(); });
    onEvent(AddServer, &QPushButton::clicked, this, [this] { AddServerClick(); });
    onEvent(ChangeServer, &QPushButton::clicked, this, [this] { ChangeServerClick(); });
    onEvent(DeleteServer, &QPushButton::clicked, this, [this] { DeleteServerClick(); });
    onEvent(MoveServerUp, &QPushButton::clicked, this, [this] { MoveServerClick(-1); });
    onEvent(MoveServerDown, &QPushButton::clicked, this, [this] { MoveServerClick(1); });
    onEvent(&search, &CatalogueSearch::serverFinished, this,
            [this](int server) { showServerState(server); });
}

QString Catalogues::configFile() const {
    return CatalogueServers::fileIn(DataM->Database1->startFolder());
}

// The list is read anew at each opening: another workstation may have changed it.
void Catalogues::FormActivate() {
    // load throws FileError for a file it cannot accept; m_servers and the table then keep what
    // they held.
    m_servers = CatalogueServers::load(configFile());
    showServers();
    SearchText->setFocus();
}

// Row k shows m_servers[k], which lets the handlers use the current row as an index into the list.
// The state column is blanked, so states from an earlier search disappear on each redraw.
void Catalogues::showServers() {
    ServerList->setRowCount(int(m_servers.size()));
    for (int row = 0; row < m_servers.size(); ++row) {
        const CatalogueServer& s = m_servers[row];
        setRow(ServerList, row, {s.name, s.address, s.format, s.characterSet, QString()});
    }
}

// Callers change m_servers before this call and select a row after it, because an added server has
// no table row until showServers has run.
void Catalogues::saveServers() {
    CatalogueServers::save(configFile(), m_servers);
    showServers();
}

CatalogueServer Catalogues::typedServer() const {
    // The caption at index 0 is not a character set's name, so it must not reach the file.
    return {oneValue(ServerName->text()), oneValue(ServerAddress->text()),
            ServerFormat->currentText(),
            ServerCharset->currentIndex() == 0 ? QString() : ServerCharset->currentText()};
}

void Catalogues::ServerListSelect() {
    const int row = ServerList->currentRow();
    if (row < 0 || row >= m_servers.size())
        return;
    const CatalogueServer& s = m_servers[row];
    ServerName->setText(s.name);
    ServerAddress->setText(s.address);
    ServerFormat->setCurrentText(s.format);
    ServerCharset->setCurrentIndex(
        s.characterSet.isEmpty() ? 0 : ServerCharset->findText(s.characterSet));
}

// Whether the typed server can be stored, saying why not: a name that begins
// with "#" would be read back from the file as a comment and lost.
bool Catalogues::storable(const CatalogueServer& server) const {
    // The texts come trimmed from typedServer, so a name made only of spaces counts as empty.
    if (server.name.isEmpty() || server.address.isEmpty()) {
        dialogs().message("Укажите название и адрес сервера");
        return false;
    }
    if (server.name.startsWith('#')) {
        dialogs().message("Название сервера не может начинаться с «#»");
        return false;
    }
    return true;
}

void Catalogues::AddServerClick() {
    const CatalogueServer server = typedServer();
    if (!storable(server))
        return;
    m_servers.push_back(server);
    saveServers();
    ServerList->selectRow(int(m_servers.size()) - 1);
}

void Catalogues::ChangeServerClick() {
    const int row = ServerList->currentRow();
    const CatalogueServer server = typedServer();
    // The row is tested before storable, so with no server chosen the click does nothing and shows
    // no message.
    if (row < 0 || row >= m_servers.size() || !storable(server))
        return;
    m_servers[row] = server;
    saveServers();
    ServerList->selectRow(row);
}

void Catalogues::DeleteServerClick() {
    const int row = ServerList->currentRow();
    if (row < 0 || row >= m_servers.size())
        return;
    // The name is read here, before removeAt shifts the later servers into this row.
    if (!dialogs().confirm("Удалить сервер «" + m_servers[row].name + "» из списка?"))
        return;
    m_servers.removeAt(row);
    saveServers();
}

void Catalogues::MoveServerClick(int step) {
    const int row = ServerList->currentRow();
    const int to = row + step;
    // Both ends need a test. Row 0 moved up gives -1, and row 2 of 3 moved down gives 3; with no
    // row chosen, row is -1 and a step of 1 would give a valid-looking 0.
    if (row < 0 || row >= m_servers.size() || to < 0 || to >= m_servers.size())
        return;
    m_servers.swapItemsAt(row, to);
    saveServers();
    ServerList->selectRow(to);
}

// A book of the catalogue whose code is the ISBN in either form, hyphens aside.
bool Catalogues::offerBookInCatalogue(const QString& isbn) {
    const Isbn::Forms forms = Isbn::forms(isbn);
    Query& qd = *DataM->Qd;
    qd.setSql("select numberb from dbook where replace(replace(codd, '-', ''), ' ', '') in "
              "(:i10, :i13) order by numberb");
    // Without a 10-digit form the 13-digit one is bound twice; an empty value here would match
    // books whose codd is blank.
    qd.paramByName("i10").setAsString(forms.isbn10.isEmpty() ? forms.isbn13 : forms.isbn10);
    qd.paramByName("i13").setAsString(forms.isbn13);
    qd.open();
    // Zero stands for no match; with several copies of the ISBN the lowest numberb is taken. The
    // number is read out and the shared query closed before the dialog opens.
    const int number = qd.isEmpty() ? 0 : qd.fieldByName("numberb").asInteger();
    qd.close();
    if (number == 0)
        return false;
    if (!dialogs().confirm(QString("Книга с ISBN %1 уже есть в каталоге (номер %2). Показать её?")
                               .arg(isbn.trimmed())
                               .arg(number)))
        return false;
    if (onShowBook) {
        close();
        onShowBook(number);
    }
    return true;
}

void Catalogues::FindClick() {
    const QString term = SearchText->text().trimmed();
    if (term.isEmpty()) {
        dialogs().message("Введите, что искать");
        return;
    }
    const auto kind = CatalogueSearch::Kind(SearchKind->currentIndex());
    if (kind == CatalogueSearch::Kind::Isbn) {
        switch (Isbn::check(term)) {
        case Isbn::Check::NotIsbn:
            dialogs().message("«" + term + "» не является ISBN");
            return;
        case Isbn::Check::WrongCheckDigit:
            dialogs().message("Неверная контрольная цифра ISBN «" + term + "»");
            return;
        case Isbn::Check::Valid:
            break;
        }
        // This comes before the test for an empty server list, so a book already held is offered
        // even when no server is set up.
        if (offerBookInCatalogue(term))
            return;
    }
    if (m_servers.isEmpty()) {
        dialogs().message("Список серверов пуст: добавьте сервер");
        return;
    }
    ResultList->setRowCount(0);
    RecordView->clear();
    // m_shown must go back to zero together with the rows: left at 5, it would make showFound skip
    // the first five records of the new search.
    m_shown = 0;
    FoundCount->setText("Поиск…");
    // Set before start, so that a server's own state, once reported, is not overwritten by this
    // text.
    for (int row = 0; row < m_servers.size(); ++row)
        ServerList->setItem(row, 4, new QTableWidgetItem("поиск…"));
    search.start(m_servers, kind, term);
}

void Catalogues::showServerState(int server) {
    ServerList->setItem(server, 4, new QTableWidgetItem(search.states()[size_t(server)].status));
    showFound();
}

void Catalogues::showFound() {
    const std::vector<CatalogueSearch::Found>& found = search.found();
    // Appends only what is new: with m_shown at 3 and five records found, rows 3 and 4 are added.
    // Row k therefore matches found()[k], which ResultListSelect and TakeClick rely on, and the
    // user's selection stays put.
    for (; m_shown < found.size(); ++m_shown) {
        const CatalogueSearch::Found& f = found[m_shown];
        const MarcFile::Records& marc = f.marc;
        QHash<QString, QVariant> book;
        // front() needs at least one row in each found record. Columns the mapping does not give
        // read as empty text below, and as year 0, which is shown blank.
        for (const auto& [column, value] : MarcMapping::bookOf(marc.columns, marc.rows.front()))
            book.insert(column, value);
        const int year = book.value("YEARB").toInt();
        const int row = ResultList->rowCount();
        ResultList->insertRow(row);
        setRow(ResultList, row,
               {book.value("NAMEB").toString(), book.value("AVTOR").toString(),
                year ? QString::number(year) : QString(), book.value("PABLICY").toString(),
                book.value("CODD").toString(), m_servers[f.server].name});
    }
    // Adds up the hits each server state carries, not the rows listed, so the two numbers can
    // differ.
    int hits = 0;
    for (const CatalogueSearch::ServerState& state : search.states())
        hits += state.hits;
    FoundCount->setText(QString("Найдено: %1").arg(hits));
    // Picks the first record only while none is current, so answers from later servers do not move
    // the user's choice. Setting the cell also fills RecordView through ResultListSelect.
    if (ResultList->rowCount() > 0 && ResultList->currentRow() < 0)
        ResultList->setCurrentCell(0, 0);
}

void Catalogues::ResultListSelect() {
    const int row = ResultList->currentRow();
    if (row < 0 || size_t(row) >= search.found().size())
        return;
    RecordView->setPlainText(search.found()[size_t(row)].text);
}

void Catalogues::TakeClick() {
    const int row = ResultList->currentRow();
    if (row < 0 || size_t(row) >= search.found().size()) {
        dialogs().message("Выберите запись в списке найденных");
        return;
    }
    const MarcFile::Records& marc = search.found()[size_t(row)].marc;
    // Mapped again from the whole record, so the opener gets every mapped column and not just
    // those in the table. The copy is made before cancel and close, so onTake does not depend on
    // the search's results any more.
    const BookValues values = MarcMapping::bookOf(marc.columns, marc.rows.front());
    search.cancel();
    close();
    // The callback is optional, and calling an empty std::function would throw.
    if (onTake)
        onTake(values);
}
