#pragma once
#include "toolkit/Form.h"
#include <QDate>
#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class OverdueLoansModel;
class RadioGroup;
class SpinEdit;
class StatusBar;
struct OverdueLoan;

// The overdue loans: the readers who keep books past the loan period (a
// setting of the user), for all readers or one place of work. The list can
// be printed, saved for a spreadsheet, and turned into reminder letters.
class Debtors : public Form {
    Q_OBJECT
public:
    explicit Debtors(QWidget* parent = nullptr);
    ~Debtors() override;

    SpinEdit* PeriodBox;        // "Срок выдачи, дней"
    QComboBox* JobBox;          // "все читатели" or one place of work
    QLineEdit* LibraryName;     // "Название библиотеки"
    QPushButton* ShowButton;    // "Показать"
    QTableView* DebtorsGrid;    // the overdue loans
    QPushButton* PrintButton;   // "Печать списка"
    QPushButton* TableButton;   // "В таблицу"
    QPushButton* LettersButton; // "Напоминания"
    RadioGroup* OutputChoice;   // where the letters go: "файл", "Принтер"
    QPushButton* CloseButton;   // "Закрыть"
    StatusBar* StatusBar1;

    void FormActivate();
    void ShowButtonClick();
    void PrintButtonClick();
    void TableButtonClick();
    void LettersButtonClick();
    void CloseButtonClick();

    OverdueLoansModel* model() const { return m_model; }

private:
    void buildSettings();
    void buildButtons();
    void fillPlacesOfWork();
    // The rows as the grid shows them, in its order.
    const QList<OverdueLoan>& shownLoans() const;

    OverdueLoansModel* m_model;
    QDate m_listDate; // the day the list shown was made for
    int m_listPeriod = 0;
};

extern Debtors* debtors;
