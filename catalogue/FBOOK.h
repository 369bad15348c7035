#pragma once
#include "catalogue/CatalogueForm.h"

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
