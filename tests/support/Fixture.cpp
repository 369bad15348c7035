#include "Fixture.h"
#include "data/DAT.h"
#include "data/Query.h"
#include <QDir>

namespace {

// Empty text and invalid dates are stored as empty (NULL), as a user leaving
// a field blank would.
void setText(Param& param, const QString& text) {
    if (text.isEmpty())
        param.setValue(QVariant(), FieldType::Text);
    else
        param.setAsString(text);
}

// Runs one prepared insert over all rows inside the batch transaction.
template <typename Row, typename Bind>
void insertRows(const QString& sql, const QList<Row>& rows, Bind bind) {
    Query insert;
    insert.setDatabaseName(DataM->Database1->databaseName());
    insert.setSql(sql);
    insert.prepare();
    try {
        for (const Row& row : rows) {
            bind(insert, row);
            insert.execSQL();
        }
    } catch (...) {
        insert.unprepare();
        throw;
    }
    insert.unprepare();
}

} // namespace

void addBooks(const QList<BookRow>& rows) {
    insertRows("insert into DBOOK(NUMBERB, NAMEB, AVTOR, YEARB, PABLICY, VOLUME, CODD, DATAW, "
               "LANG, PRIMAB1, NUMBERG, ANNOT, PEREPL, KOD2, KODM) values(:NUM, :NAM, :AVT, "
               ":YER, :PAB, :VOL, :COD, :DAT, :LAN, :PRIM, :LOAN, :ANN, :PER, :KOD2, :KODM)",
               rows, [](Query& q, const BookRow& row) {
                   q.paramByName("NUM").setAsInteger(row.number);
                   setText(q.paramByName("NAM"), row.title);
                   setText(q.paramByName("AVT"), row.author);
                   q.paramByName("YER").setAsInteger(row.year);
                   setText(q.paramByName("PAB"), row.publisher);
                   q.paramByName("VOL").setAsInteger(row.volume);
                   setText(q.paramByName("COD"), row.code);
                   q.paramByName("DAT").setAsDate(row.entered);
                   setText(q.paramByName("LAN"), row.lang);
                   setText(q.paramByName("PRIM"), row.note);
                   q.paramByName("LOAN").setAsInteger(row.loan);
                   setText(q.paramByName("ANN"), row.annotation);
                   setText(q.paramByName("PER"), row.binding);
                   setText(q.paramByName("KOD2"), row.specialCode);
                   setText(q.paramByName("KODM"), row.placeCode);
               });
}

void addReaders(const QList<ReaderRow>& rows) {
    insertRows("insert into DPEOPL(NUMBERP, TABNUMBER, NAMEP, YEARP, SEX, JOB, OCCUPATION, "
               "TELEPHON1, TELEPHON2, ADRESS, PRIMAP, DATAW) values(:NUM, :TAB, :NAM, :YER, "
               ":SEX, :JOB, :OCC, :TEL1, :TEL2, :ADR, :PRIM, :DAT)",
               rows, [](Query& q, const ReaderRow& row) {
                   q.paramByName("NUM").setAsInteger(row.number);
                   setText(q.paramByName("TAB"), row.tabNumber);
                   setText(q.paramByName("NAM"), row.name);
                   q.paramByName("YER").setAsInteger(row.year);
                   setText(q.paramByName("SEX"), row.sex);
                   setText(q.paramByName("JOB"), row.job);
                   setText(q.paramByName("OCC"), row.post);
                   setText(q.paramByName("TEL1"), row.phone1);
                   setText(q.paramByName("TEL2"), row.phone2);
                   setText(q.paramByName("ADR"), row.address);
                   setText(q.paramByName("PRIM"), row.note);
                   q.paramByName("DAT").setAsDate(row.entered);
               });
}

void addLoans(const QList<LoanRow>& rows) {
    insertRows("insert into DGIVE(NUMBERG, NUMBERB, NUMBERP, DATAG, DATAT, STATUS, PRIMAG) "
               "values(:NUMG, :NUMB, :NUMP, :ISSUED, :RETURNED, :STAT, :PRIM)",
               rows, [](Query& q, const LoanRow& row) {
                   q.paramByName("NUMG").setAsInteger(row.number);
                   q.paramByName("NUMB").setAsInteger(row.book);
                   q.paramByName("NUMP").setAsInteger(row.reader);
                   q.paramByName("ISSUED").setAsDate(row.issued);
                   q.paramByName("RETURNED").setAsDate(row.returned);
                   q.paramByName("STAT").setAsBoolean(row.open);
                   setText(q.paramByName("PRIM"), row.note);
               });
}

QVariant scalar(const QString& sql) {
    Query query;
    query.setDatabaseName(DataM->Database1->databaseName());
    query.setSql(sql);
    query.open();
    if (query.fieldCount() == 0 || query.isEmpty())
        return {};
    return query.field(0).value();
}

// Each library starts as a fresh program run would: the shared values zero
// or empty, the data module created in the new start folder.
TestLibrary::TestLibrary() : m_previousFolder(QDir::currentPath()) {
    QDir::setCurrent(m_dir.path());
    AttrKind = 0;
    WorkArea = TWorkArea();
    EditAllowed = 0;
    PrintKind = 0;
    try {
        DataM = new TDataM;
    } catch (...) {
        QDir::setCurrent(m_previousFolder);
        throw;
    }
}

TestLibrary::~TestLibrary() {
    delete DataM;
    DataM = nullptr;
    QDir::setCurrent(m_previousFolder);
}

QString TestLibrary::folder() const {
    return m_dir.path();
}
