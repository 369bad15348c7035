#pragma once
#include "toolkit/Form.h"
#include "zclient/CatalogueSearch.h"
#include "zclient/CatalogueServers.h"
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The window "Поиск в каталогах": copy cataloguing from library catalogue
// servers. The librarian keeps a list of servers (catalogues.conf in the start
// folder), searches them all at once by ISBN, title, author or any word, reads
// a found record whole and takes it: the window hands the book's values to
// whoever opened it (the book window inserts them as a new book). Nothing is
// stored here but the server list.
class Catalogues : public Form {
    Q_OBJECT
public:
    using BookValues = std::vector<std::pair<QString, QVariant>>;

    explicit Catalogues(QWidget* parent = nullptr);

    // "Взять": the values of the chosen record, by DBOOK column.
    std::function<void(const BookValues&)> onTake;
    // A scanned ISBN the catalogue has already: show that book instead.
    std::function<void(int number)> onShowBook;

    CatalogueSearch search;

    QTableWidget* ServerList;
    QLineEdit* ServerName;
    QLineEdit* ServerAddress;
    QComboBox* ServerFormat;
    QComboBox* ServerCharset;
    QPushButton* AddServer;
    QPushButton* ChangeServer;
    QPushButton* DeleteServer;
    QPushButton* MoveServerUp;
    QPushButton* MoveServerDown;
    QComboBox* SearchKind;
    QLineEdit* SearchText;
    QPushButton* FindButton;
    QLabel* FoundCount;
    QTableWidget* ResultList;
    QPlainTextEdit* RecordView;
    QPushButton* TakeButton;
    QPushButton* CloseButton;

    // Handlers.
    void FormActivate();
    void FindClick();
    void TakeClick();
    void ResultListSelect();
    void ServerListSelect();
    void AddServerClick();
    void ChangeServerClick();
    void DeleteServerClick();
    void MoveServerClick(int step);

private:
    void buildServerPanel();
    void buildSearchPanel();
    void connectHandlers();
    QString configFile() const;
    void showServers();
    void saveServers();
    CatalogueServer typedServer() const;
    bool storable(const CatalogueServer& server) const;
    bool offerBookInCatalogue(const QString& isbn);
    void showServerState(int server);
    void showFound();

    QList<CatalogueServer> m_servers;
    size_t m_shown = 0; // found records already in the result list
};
