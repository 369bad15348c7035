#include "data/DAT.h"
#include "data/Server.h"
#include <QDir>

QString DataPath;
int AttrKind = 0;
TWorkArea WorkArea;
int EditAllowed = 0;
int PrintKind = 0;
TDataM* DataM = nullptr;

namespace {

ColumnDef integer(const QString& name) {
    return {name, FieldType::Integer};
}
ColumnDef text(const QString& name) {
    return {name, FieldType::Text};
}
ColumnDef date(const QString& name) {
    return {name, FieldType::Date};
}
ColumnDef logical(const QString& name) {
    return {name, FieldType::Logical};
}
ColumnDef memo(const QString& name) {
    return {name, FieldType::Memo};
}

QList<TableDef> makeTables() {
    return {
        {"DBOOK",
         {integer("NUMBERB"), text("NAMEB"), text("AVTOR"), integer("YEARB"), text("PABLICY"),
          integer("VOLUME"), text("CODD"), date("DATAW"), text("LANG"), text("PRIMAB1"),
          integer("NUMBERG"), memo("ANNOT"), text("PEREPL"), text("KOD2"), text("KODM")},
         // No index on NUMBERG: most books share 0, and an index on it would lure the planner
         // away from NUMBERB in "NUMBERB=:n AND NUMBERG=0".
         {"NUMBERB"},
         {},
         {"NAMEB", "AVTOR", "PABLICY", "KOD2"}},
        {"DPEOPL",
         {integer("NUMBERP"), text("TABNUMBER"), text("NAMEP"), integer("YEARP"), text("SEX"),
          text("JOB"), text("OCCUPATION"), text("TELEPHON1"), text("TELEPHON2"), text("ADRESS"),
          memo("PRIMAP"), date("DATAW")},
         {"NUMBERP"},
         {},
         {"TABNUMBER", "NAMEP", "JOB", "OCCUPATION", "TELEPHON1"}},
        {"DGIVE",
         {integer("NUMBERG"), integer("NUMBERB"), integer("NUMBERP"), date("DATAG"), date("DATAT"),
          logical("STATUS"), text("PRIMAG")},
         // The loan search and the chart select loans by the day of issue or of return.
         {"NUMBERG", "NUMBERB", "NUMBERP", "DATAG", "DATAT"},
         {},
         {"PRIMAG"}},
        // The one key of the library: the table numbers its attributes itself, and
        // a code stays used while DPRZ still gives it to a record.
        {"DKPRZB",
         {{"KOD", FieldType::Integer, true}, text("TEXT"), integer("TYP")},
         {},
         {"DPRZ.KOD"}},
        {"DPRZ", {integer("KOD"), integer("NUMBER")}, {"KOD", "NUMBER"}},
        {"DLIST",
         {integer("TYP"), integer("NUMBER"), text("KOD"), text("NAME")},
         // TYP has two values; only NUMBER narrows a look-up.
         {"NUMBER"}},
        {"DARXB", {integer("KOD"), integer("NUMBER")}, {"KOD", "NUMBER"}},
        {"CLASB", {text("NAMEK"), integer("NUMBERB"), integer("KOD")}, {"NAMEK", "NUMBERB", "KOD"}},
    };
}

} // namespace

const QList<TableDef>& libraryTables() {
    static const QList<TableDef> tables = makeTables();
    return tables;
}

TDataM::TDataM(QObject* parent) : QObject(parent) {
    setObjectName("DataM");
    Database1 = new Database(this);
    Database1->setObjectName("Database1");
    Database1->setDatabaseName("WERT");
    Database1->setAliasName("DAT");
    Database1->setStartFolder(QDir::currentPath());
    Database1->setTables(libraryTables());

    QLB = makeQuery("QLB");
    QLB->setRequestLive(true);
    DQLB = makeSource("DQLB", QLB);

    Qd = makeQuery("Qd");

    TSPR = new Table(this);
    TSPR->setObjectName("TSPR");
    TSPR->setDatabaseName("WERT");
    TSPR->setTableName("DKPRZB.db");
    TSPR->onNewRecord = [this](Dataset& dataSet) { TSPRNewRecord(dataSet); };
    DTSPR = makeSource("DTSPR", TSPR);

    QLIST = makeQuery("QLIST");
    DSLIST = makeSource("DSLIST", QLIST);

    BQ = makeQuery("BQ");
    BQ->setSql(QStringList{"SELECT KOD, TEXT ", "FROM DKPRZB ",
                           "WHERE KOD IN (SELECT KOD FROM DPRZ ",
                           "WHERE  NUMBER=:numberb) AND TYP=1"});
    BQ->paramByName("Numberb").setValue(QVariant(), FieldType::Integer);
    DBQ = makeSource("DBQ", BQ);

    PQ = makeQuery("PQ");
    PQ->setSql(QStringList{"SELECT KOD, TEXT ", "FROM DKPRZB ",
                           "WHERE KOD IN (SELECT KOD FROM DPRZ ",
                           "WHERE  NUMBER=:NUMBERP) AND TYP=2"});
    PQ->paramByName("NUMBERP").setValue(QVariant(), FieldType::Integer);
    DPQ = makeSource("DPQ", PQ);

    QB = makeQuery("QB");
    QB->setRequestLive(true);
    DQB = makeSource("DQB", QB);

    Qgraf = makeQuery("Qgraf");
    Qgraf->setSql(QStringList{"select  COUNT(datag) M, DATAG dd from dGIVE ", " GROUP BY datag"});
    // The loan search grid shows QLB, not the chart's query.
    DGRAF = makeSource("DGRAF", QLB);

    DataModuleCreate();
}

TDataM::~TDataM() {
    // Datasets and data sources go before the database they use: reverse order of creation.
    const QObjectList owned = children();
    for (auto object = owned.crbegin(); object != owned.crend(); ++object)
        delete *object;
    if (DataM == this)
        DataM = nullptr;
}

Query* TDataM::makeQuery(const QString& name) {
    auto* query = new Query(this);
    query->setObjectName(name);
    query->setDatabaseName("WERT");
    return query;
}

DataSource* TDataM::makeSource(const QString& name, Dataset* dataset) {
    auto* source = new DataSource(dataset, this);
    source->setObjectName(name);
    return source;
}

void TDataM::DataModuleCreate() {
    const QString start = Database1->startFolder();
    DataPath = "'" + start + "/dat/";
    // The tables live on the server the setting names, else in the data
    // directory. Nothing is made before they are reached: a start that fails
    // leaves the folder as it was.
    if (const std::optional<QString> server = Server::setting(start))
        Database1->setServer(*server);
    Database1->open();
    // A fresh start folder gets the data directory with its empty tables, and
    // the folders of the classification trees and report layouts beside it.
    QDir folder(start);
    for (const char* name : {"clas", "rep"})
        folder.mkpath(name);
}

void TDataM::TSPRNewRecord(Dataset& dataSet) {
    dataSet.fieldByName("TYP").setAsInteger(AttrKind);
}
