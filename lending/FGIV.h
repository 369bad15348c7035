#pragma once
#include "toolkit/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class DatePicker;
class DBChart;
class DBGrid;
class Panel;
class PointSeries;
class RadioGroup;
class SpinEdit;
class StatusBar;
class TabControl;

// The loan search and the daily loan chart. The search lists loans of DGIVE
// by one criterion (loan, book or reader number range, issue or return date
// range, a fragment of the note), all of them or only the open ones; the
// result stays in the data module's scratch query QLB, which the grid shows
// through DGRAF and the print dialog prints. The chart draws the number of
// issues or of returns per day of a period from the data module's Qgraf.
class TGIV : public Form {
    Q_OBJECT
public:
    explicit TGIV(QWidget* parent = nullptr);
    ~TGIV() override;

    Panel* Panel2;
    QLabel* StaticText1;
    TabControl* BTabControl1; // "Номер", "Книга", "Читатель", "Дата выдачи", ...
    SpinEdit* BSpinEdit3; // lower bound of a number range
    SpinEdit* BSpinEdit4; // upper bound
    DatePicker* BDateTimePicker3;
    DatePicker* BDateTimePicker4;
    QLineEdit* BEdit5; // fragment of the note
    QPushButton* BBitBtn3;
    RadioGroup* RadioG; // 0 "весь период": all loans; 1 "этот момент": open ones

    QLabel* StaticText2;
    TabControl* TabC; // 0 issues per day, 1 returns per day
    DatePicker* Dat1; // first day of the chart's period
    DatePicker* Dat2; // last day
    QPushButton* BitBtn2;

    Panel* Panel3;
    Panel* Panel1;
    QPushButton* BitBtn12; // "Печать списка"
    QPushButton* BitBtn1;  // "Закрыть"
    QSplitter* Splitter1;
    DBGrid* DBGrid1;
    DBChart* DBCh;
    PointSeries* Series1;

    StatusBar* StatusBar1;

    void FormActivate();
    void FormClose();
    void BTabControl1Change();
    void BBitBtn3Click();
    void BitBtn12Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void buildSearchControls();
    void buildChartControls();
    void buildListPanel();
    void buildPopupMenu();
    void connectHandlers();

    bool boundsInOrder() const;
    void setSearchStatement();
};

extern TGIV* GIV;
