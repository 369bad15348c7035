#pragma once
#include "import/MarcMapping.h"
#include "toolkit/Form.h"
#include <QDate>
#include <QStringList>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class DataSource;
class Field;
class Param;
class DBGrid;
class Panel;
class StatusBar;
class StringGrid;
class Table;

// The import window: appends the records of a foreign table (our own .db, a
// Paradox .db, a dBase .dbf or a file of MARC records) to DBOOK. The mapping grid tells for each of
// twelve book columns which foreign field feeds it; the mapping lives as long
// as the window. The import runs through the data module's Qd in one
// transaction, committed at the end, at an error and when the user cancels
// it in the progress dialog, so a stop keeps the records imported before it
// and a killed program leaves nothing half written.
class Tfinp : public Form {
    Q_OBJECT
public:
    explicit Tfinp(QWidget* parent = nullptr);
    ~Tfinp() override;

    Panel* Panel1;
    QPushButton* BitBtn2;   // "Открыть"
    QPushButton* BitBtn3;   // "Импортировать данные"
    QPushButton* BitBtn1;   // "Закрыть"
    QComboBox* CodePageBox; // code page of the foreign table's texts
    Table* Table1;
    DataSource* DataSource1;
    DBGrid* DBGrid1;
    Panel* Panel2;
    QLabel* Label1; // "Структура базы данных книг:"
    StringGrid* StringGrid1;
    StatusBar* StatusBar1;

    // Imports of more records than this show the progress dialog.
    static constexpr int ProgressThreshold = 5000;
    // Milliseconds at least between two updates of the progress dialog.
    int progressInterval = 250;

    void FormCreate();
    void BitBtn2Click();
    void DBGrid1TitleClick(const QString& field);
    void BitBtn3Click();
    void BitBtn1Click();
    void CodePageBoxChange();

private:
    void buildTopBar();
    void buildStructurePanel();
    void connectHandlers();
    void showCodePages();
    bool marcOpen() const;
    void fillUsualMapping();
    struct ImportCounts {
        int done = 0;
        int cut = 0; // records with a value cut at its column's width
        bool marc = false;
    };
    static QString closingMessage(const ImportCounts& counts);
    void fitNumberColumn();
    // The statement's parameters and the fields feeding them during an import.
    struct RowParams {
        Param* number = nullptr;
        Param* date = nullptr;
        Param* columns[12] = {};
        QString mapped[12];
        const Field* fields[12] = {};
        bool resolved = false;
        QDate today;
        bool marc = false;
        std::unique_ptr<MarcCell> cells[12];
        std::vector<const Field*> cellFields[12];
        ImportCounts* counts = nullptr;
    };
    void importRecords(ImportCounts& counts);
    void setRowParams(RowParams& params, int number);
    void resolveFields(RowParams& params);
    bool setFromMarc(RowParams& params, int i);

    QStringList m_filledMapping; // what the last MARC file filled the mapping with
};

extern Tfinp* finp;
