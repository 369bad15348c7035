#pragma once
#include "toolkit/Form.h"

class DBGrid;
class Panel;
class QPushButton;
class SpeedButton;

// The attribute dictionary: defines the attributes (DKPRZB) given to books
// and to readers, one kind listed at a time. Shown modally from the main
// menu; every showing starts on the book attributes.
class TSPRAV : public Form {
    Q_OBJECT
public:
    explicit TSPRAV(QWidget* parent = nullptr);
    ~TSPRAV() override;

    // Handlers.
    void FormActivate();
    void FormClose();
    void btn1Click();
    void SpeedButton1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn1Click();

    Panel* Panel1;
    QPushButton* btn1; // the kind switch; its caption names the kind listed
    SpeedButton* SpeedButton1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn1;
    DBGrid* DBGSPR;

private:
    void buildToolBar();
    void listKind(int kind);
};

extern TSPRAV* SPRAV;
