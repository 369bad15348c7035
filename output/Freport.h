#pragma once
#include "toolkit/Dialogs.h"
#include "toolkit/Form.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class CheckListBox;
class DBGrid;
class Panel;
class SpeedButton;
class StringGrid;
class LineReader;

// Which list the report designer works on: 1 the books, 2 the readers of the
// service list. Set by the report items of the main menu.
extern int ListKind;

// The report designer: a column layout over the books or readers of the
// service list that the menu loaded into the data module's QLIST, held in the
// window's controls (title, three options, one grid column per report
// column), saved to and opened from layout files, and turned into a text
// report in the current folder that the text viewer shows.
class TReport : public Form {
    Q_OBJECT
public:
    explicit TReport(QWidget* parent = nullptr);
    ~TReport() override;

    Panel* Panel1;
    QPushButton* BitBtn5;  // "Открыть макет"
    QPushButton* BitBtn6;  // "Сохранить макет"
    QPushButton* BitBtn3;  // "Добавить поле"
    QPushButton* BitBtn4;  // "Убрать поле"
    QPushButton* BitBtn12; // "Просмотр / печать отчета"
    QPushButton* BitBtn1;  // "Закрыть"
    QFrame* Bevel1;
    QLabel* Label1;
    QLineEdit* Edit1; // report title
    // Row 0 field names, row 1 column titles, row 2 a sample value; widths in pixels.
    StringGrid* StringGrid1;
    Panel* Panel2;
    SpeedButton* SpeedButton1; // "Служебные параметры"
    DBGrid* DBGrid1;           // the list in QLIST
    CheckListBox* CheckListBox1; // "Дата", "Порядковый №", "Итоговая строка"
    FileDialogOptions OpenDialog1;
    FileDialogOptions SaveDialog1;

    void FormCreate();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void DBGrid1TitleClick(const QString& field);
    void SpeedButton1Click();
    void BitBtn6Click();
    void BitBtn5Click();
    void BitBtn12Click();

private:
    void buildButtonPanel();
    void buildTitleRow();
    void buildLayoutGrid();
    void buildListPanel();
    void connectHandlers();
    void appendColumn(int width);
    void readLayout(LineReader& file);
    QString titleLine() const;
    QString headerLine() const;
};

extern TReport* Report;
