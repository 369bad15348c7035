#pragma once
#include "catalogue/CatalogueForm.h"

// The reader window: the catalogue of DPEOPL. Numbers new readers, refuses
// to delete a reader who holds books, and makes the clearance slip of a
// reader who leaves the works.
class Tpeopl : public CatalogueForm {
    Q_OBJECT
public:
    explicit Tpeopl(QWidget* parent = nullptr);
    ~Tpeopl() override;

    // Handlers.
    void FormDestroy();
    void PQAfterInsert(Dataset& dataSet);
    void PQBeforeDelete(Dataset& dataSet);
    void ClearanceSlipClick();

    Query* const PQ;       // the found readers, always live
    DataSource* const DPQ; // master of the data module's attributes of the current reader

    DBEdit* DBEdit1;
    DBEdit* DBEdit2;
    DBEdit* DBEdit3;
    DBEdit* DBEdit4;
    DBEdit* DBEdit5;
    DBEdit* DBEdit6;
    DBEdit* DBEdit7;
    DBEdit* DBEdit8;
    DBEdit* DBEdit9;
    DBEdit* DBEdit10;
    DBMemo* DBMemo1;
    QPushButton* ClearanceSlipButton; // "Обходной лист"

private:
    void buildRecordFields();
    void buildTableColumns();
    void buildClearanceSlip();
};

extern Tpeopl* peopl;
