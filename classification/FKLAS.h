#pragma once
#include "classification/ClassificationFile.h"
#include "toolkit/Form.h"
#include <functional>
#include <memory>

struct FileDialogOptions;
namespace Server {
class ClassificationLock;
}

class QGroupBox;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;
class DBEdit;
class DBGrid;
class DataSource;
class Panel;
class Query;
class SpeedButton;
class SpinEdit;
class StatusBar;
class TreeView;

// The classification window: a tree of headings read from a classification
// file, edited with the assignments of books to headings (CLASB, by the
// heading's position number) kept attached, and the books filed under the
// selected heading. The loaded file is rewritten after every structural edit,
// in the same transaction that renumbers CLASB, so file and table agree.
//
// On a server several workstations share CLASB and the folder clas, and each
// holds its tree in memory: only one at a time may edit a classification.
// Its lock (by file name) is taken when the edit mode goes on with the
// classification loaded, or when it is loaded in the edit mode, and the tree
// is read again from the file then; it is given back, after the tree was
// written back, when the edit mode goes off, another classification is chosen
// or the window closes. While another workstation holds it the edit mode
// stays off with its message, and a structural edit is refused.
class TKLAS : public Form {
    Q_OBJECT
public:
    explicit TKLAS(QWidget* parent = nullptr);
    ~TKLAS() override;

    Panel* Pk1;
    QPushButton* btn1;         // "Выбор классификации"
    SpeedButton* SpeedButton1; // "Редакция"
    QPushButton* BitBtn3;      // "Раскрыть все" / "Скрыть все"
    QPushButton* BitBtn5;      // "Изменить"
    QPushButton* BitBtn6;      // "Удалить"
    QPushButton* BitBtn8;      // "Удалить вложения"
    QPushButton* BitBtn7;      // "Вставить"
    QPushButton* BitBtn9;      // "Добавить"
    QPushButton* BitBtn4;      // "Сохранить"
    QPushButton* BitBtn1;      // "Закрыть"

    QSplitter* Splitter2;
    Panel* Pk2;
    QSplitter* Splitter1;
    TreeView* TrV;
    DBGrid* DBGrid1;

    QGroupBox* KGroupBox2;
    SpinEdit* SpinEdit3;
    QPushButton* BitBtn13; // "Поиск"
    DBEdit* DBEdit7;       // codd
    DBEdit* DBEdit1;       // Nameb
    DBEdit* DBEdit2;       // Pablicy
    DBEdit* DBEdit3;       // Avtor
    DBEdit* DBEdit4;       // Yearb
    DBEdit* DBEdit5;       // DATAW
    DBEdit* DBEdit6;       // Numberg
    Panel* gb1;
    QPushButton* BitBtn2;  // "Присвоить книгу"
    QPushButton* BitBtn11; // "Присвоить массив"
    QPushButton* BitBtn10; // "Отменить присвоение"
    QPushButton* BitBtn12; // "Отменить массив"

    StatusBar* StatusBar1;

    Query* QK; // books of the selected node
    DataSource* DataSource1;
    DataSource* DataSource2; // over the data module's QLB

    // The loaded classification's file name without folder: CLASB.NAMEK.
    QString ClassificationName;
    bool TreeModified = false;

    void FormCreate();
    void FormActivate();
    void btn1Click();
    void SpeedButton1Click();
    void N2Click();
    void BitBtn3Click();
    void BitBtn5Click();
    void BitBtn9Click();
    void BitBtn7Click();
    void BitBtn6Click();
    void BitBtn8Click();
    void BitBtn4Click();
    void BitBtn1Click();
    void TrVChange();

    void ShowNodeBooks();
    void BitBtn13Click();
    void BitBtn2Click();
    void BitBtn11Click();
    void BitBtn10Click();
    void BitBtn12Click();

    // The full path of the loaded file; empty while nothing is loaded.
    QString loadedFile() const { return m_loadedFile; }

private:
    void buildButtonBar();
    void buildMiddlePanel();
    void buildBookPanel();
    void buildPopupMenu();
    void connectHandlers();

    FileDialogOptions fileDialog(const QString& filter) const;
    bool loaded() const;
    void unload();
    void showViewMode();
    void setEditMode(bool edit);
    void showBooksOf(DataSource* source);
    int selectedPosition() const;
    void writeBackIfModified();
    bool writtenBackOrLeftUnsaved(); // false: the user stays with the unsaved tree
    void holdLock();
    void giveBackLock();
    QTreeWidgetItem* nodeToEdit();
    static int depthOf(const QTreeWidgetItem* node); // 0 for a root heading or none
    // A new node "TEXT" at the position, or the nodes at positions first to
    // last removed: the rows of CLASB renumbered (those of removed nodes
    // deleted) and the tree file rewritten, stored together. The handler
    // changes the tree only after both are stored.
    void storeInsertion(int position, int depth);
    void storeRemoval(int first, int last);
    void storeStructuralEdit(const std::function<void()>& renumber, const Headings& before,
                             const Headings& after);

    QString m_folder;     // start folder of the file dialogs
    QString m_loadedFile; // full path of the loaded classification file
    std::unique_ptr<Server::ClassificationLock> m_lock; // on a server, while editing
};

extern TKLAS* KLAS;
