#pragma once
#include "data/DataSource.h"
#include "data/Database.h"
#include "data/Query.h"
#include <QObject>
#include <QString>

// Bounds at which the book, reader and classification windows place themselves.
struct TWorkArea {
    int Left = 0;
    int Top = 0;
    int Height = 0;
    int Width = 0;
};

// The values windows pass to one another. All start zero or empty.
extern QString DataPath; // "'" + start folder + "/dat/": prefix of quoted table paths
extern int AttrKind;     // kind given to new dictionary rows: 1 books, 2 readers
extern TWorkArea WorkArea;
extern int EditAllowed; // 1 from the storage menu, 0 from the search menu
extern int PrintKind;   // 1 books, 2 readers of the service list, 3 loans in QLB

// The eight tables of the data directory with their columns in table order.
const QList<TableDef>& libraryTables();

// The data module: the database object and the datasets several windows
// share. Created once, second at start-up, in the start folder (the process's
// current folder at that moment), which it fixes for DataPath and for relative
// table paths. No dataset is open at creation.
class TDataM : public QObject {
    Q_OBJECT
public:
    explicit TDataM(QObject* parent = nullptr);
    ~TDataM() override;

    Database* Database1; // database name "WERT", alias "DAT"
    Query* QLB;          // live, no statement
    DataSource* DQLB;
    Query* Qd;   // scratch query for short statements
    Table* TSPR; // table DKPRZB; new rows get TYP = AttrKind
    DataSource* DTSPR;
    Query* QLIST;
    DataSource* DSLIST;
    Query* BQ; // attributes of the current book; master: the book window's DBQ
    DataSource* DBQ;
    Query* PQ; // attributes of the current reader; master: the reader window's DPQ
    DataSource* DPQ;
    Query* QB; // live: open loans of the reader at the desk
    DataSource* DQB;
    Query* Qgraf;
    DataSource* DGRAF; // over QLB, for the loan search grid

    void DataModuleCreate();
    void TSPRNewRecord(Dataset& dataSet);

private:
    Query* makeQuery(const QString& name);
    DataSource* makeSource(const QString& name, Dataset* dataset);
};

extern TDataM* DataM;
