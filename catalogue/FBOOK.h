#pragma once
#include "catalogue/CatalogueForm.h"
#include <functional>
#include <utility>
#include <vector>

// The book window: the catalogue of DBOOK. Numbers new books, keeps a book on
// loan from being deleted or changed through the navigator and the table
// view, and shows who holds a book.
class TBOOK : public CatalogueForm {
    Q_OBJECT
public:
    explicit TBOOK(QWidget* parent = nullptr);
    ~TBOOK() override;

    // Handlers.
    void FormDestroy();
    void BQAfterInsert(Dataset& dataSet);
    void DBQDataChange();
    void SpeedButton4Click();
    void FromCatalogueClick();

    // Copy cataloguing: the window that searches catalogue servers, opened
    // by "Из каталога" or F11 in edit mode (set by the program's shell).
    static std::function<void(TBOOK&)> openCatalogues;
    // A book taken from a catalogue: a new record in insert mode, filled with
    // the values by DBOOK column, for the librarian to check and save.
    void insertBook(const std::vector<std::pair<QString, QVariant>>& values);
    // Shows the book of that number as the number search finds it.
    void showBook(int number);

    Query* const BQ;       // the found books; live as edit mode was at the last search
    DataSource* const DBQ; // master of the data module's attributes of the current book

    DBEdit* DBEdit2;
    DBEdit* DBEdit3;
    DBEdit* DBEdit4;
    DBEdit* DBEdit5;
    DBEdit* DBEdit6;
    DBEdit* DBEdit7;
    DBEdit* DBEdit8;
    DBEdit* DBEdit9;
    DBEdit* DBEdit10;
    DBEdit* DBEdit14;
    DBEdit* DBEdit12;
    DBEdit* DBEdit11;
    DBMemo* DBMemo1;
    SpeedButton* SpeedButton4;
    QPushButton* FromCatalogue; // "Из каталога", in edit mode
    QGroupBox* GroupBox2;
    StaticText* StaticText5;
    StaticText* StaticText4;
    StaticText* StaticText6;
    StaticText* StaticText3;

protected:
    void editModeSwitched(bool on) override;

private:
    void buildRecordFields();
    void buildHolderBox();
    void buildTableColumns();
    bool onLoan() const;
    void applyLoanRule();
};

extern TBOOK* BOOK;
