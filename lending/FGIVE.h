#pragma once
#include "toolkit/Form.h"
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class Panel;
class SpeedButton;
class SpinEdit;
class StaticText;
class StatusBar;
class DBGrid;
class DBEdit;

// The issue and return desk: the one window that writes loans (DGIVE) and
// moves a book's loan mark (DBOOK.NUMBERG). Works in issue or return mode, or
// in none, as the two latching buttons at the top leave it. Its statements run
// through the data module's scratch query QLB; the current reader's open loans
// are shown through QB.
class TGIVE : public Form {
    Q_OBJECT
public:
    explicit TGIVE(QWidget* parent = nullptr);
    ~TGIVE() override;

    Panel* Panel1;
    SpeedButton* SpeedButton1; // "Выдача"
    SpeedButton* SpeedButton2; // "Прием"
    QPushButton* BitBtn1;      // "Закрыть"

    QSplitter* Splitter1;
    Panel* Panel2;
    SpinEdit* SpinEdit1; // reader number
    QPushButton* BitBtn4;
    StaticText* StaticText5; // TABNUMBER
    StaticText* StaticText6; // NAMEP
    StaticText* StaticText7; // JOB
    StaticText* StaticText8; // OCCUPATION
    SpinEdit* SpinEdit3;     // book number
    QPushButton* BitBtn5;
    StaticText* StaticText9;  // CODD
    StaticText* StaticText10; // NAMEB
    StaticText* StaticText11; // AVTOR
    QPushButton* BitBtn2;     // "Выдать"
    QPushButton* BitBtn3;     // "Принять"
    QLineEdit* Edit6;         // note for the next loan

    Panel* Panel3;
    DBGrid* DBGrid1;
    DBEdit* DBEdit1; // NUMBERG of the selected loan
    DBEdit* DBEdit2; // DATAG
    DBEdit* DBEdit3; // PRIMAG

    StatusBar* StatusBar1;

    void FormActivate();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn1Click();
    void ReaderNumberEnter(const QString& input);
    void BookNumberEnter(const QString& input);
    void N2Click();
    void N1Click();
    void N8Click();
    void N9Click();

private:
    void buildTopBar();
    void buildReaderSection();
    void buildBookSection();
    void buildLoanPanel();
    void buildPopupMenu();
    void connectHandlers();

    void ShowReaderLoans();
    bool selectLoanOfBook(int bookNumber);
    void focusIfEnabled(QWidget* control);
    void findBorrower();
    void findBookOnShelf();
    bool exactlyOneReader();
    int storeLoan(QString& refusal);
    bool closeLoan(int loanNumber, int bookNumber);
    void clearReaderBoxes();
    void clearBookBoxes();
    bool takeScan(SpinEdit* box, const QString& input, bool readerBox);
    void noteShownBeforeScan(SpinEdit* box);
    void refuseScan(SpinEdit* box, const QString& refusal);
    QList<StaticText*> shownBoxes() const;

    // What the left panel showed when a scan began, so that a refused scan
    // leaves the desk as it was.
    struct ShownBeforeScan {
        bool taken = false;
        QString number;
        QStringList boxes;
    } m_beforeScan;
};

extern TGIVE* GIVE;
