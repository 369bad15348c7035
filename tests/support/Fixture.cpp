/*
 * Fills the library's tables with test rows and provides the throwaway library they live in. A
 * TestLibrary has to exist first: it moves the process into a temporary folder and creates the
 * global data module, from which the helpers here take their database name. The adders share one
 * insert routine and differ only in their statement and in how a row is bound to it. Single values
 * are read, and single statements run, through a query made for that one call. As the data module
 * and the current folder are global, only one library can be in use at a time.
 */
#include "Fixture.h"
#include "data/DAT.h"
#include "data/Query.h"
#include "support/TestBackend.h"
#include <QDir>

// A null value carries no type of its own, so the parameter is told that it is text.
void setTextParam(Param& param, const QString& text) {
    if (text.isEmpty())
        param.setValue(QVariant(), FieldType::Text);
    else
        param.setAsString(text);
}

namespace {

// Runs one prepared insert over all rows inside the batch transaction; should
// a row fail, the rows before it stay stored.
template <typename Row, typename Bind>
void insertRows(const QString& sql, const QList<Row>& rows, Bind bind) {
    // One prepared query serves all the rows, so bind has to set each parameter again for every
    // row.
    Query insert;
    insert.setDatabaseName(DataM->Database1->databaseName());
    insert.setSql(sql);
    insert.prepare();
    for (const Row& row : rows) {
        bind(insert, row);
        insert.execSQL();
    }
    insert.unprepare();
}

} // namespace

// Several parameters are named differently from their columns, such as :COD for CODD and :LOAN for
// NUMBERG; the names in the statement and in the binding must be changed together.
void addBooks(const QList<BookRow>& rows) {
    insertRows("insert into DBOOK(NUMBERB, NAMEB, AVTOR, YEARB, PABLICY, VOLUME, CODD, DATAW, "
               "LANG, PRIMAB1, NUMBERG, ANNOT, PEREPL, KOD2, KODM) values(:NUM, :NAM, :AVT, "
               ":YER, :PAB, :VOL, :COD, :DAT, :LAN, :PRIM, :LOAN, :ANN, :PER, :KOD2, :KODM)",
               rows, [](Query& q, const BookRow& row) {
                   q.paramByName("NUM").setAsInteger(row.number);
                   setTextParam(q.paramByName("NAM"), row.title);
                   setTextParam(q.paramByName("AVT"), row.author);
                   // Numbers have no empty form here: a year left at its default is stored as 0,
                   // whereas an empty text becomes NULL.
                   q.paramByName("YER").setAsInteger(row.year);
                   setTextParam(q.paramByName("PAB"), row.publisher);
                   q.paramByName("VOL").setAsInteger(row.volume);
                   setTextParam(q.paramByName("COD"), row.code);
                   q.paramByName("DAT").setAsDate(row.entered);
                   setTextParam(q.paramByName("LAN"), row.lang);
                   setTextParam(q.paramByName("PRIM"), row.note);
                   // Stored as given, without a look at DGIVE. A book marked with loan 5 needs a
                   // loan row numbered 5 from addLoans to be consistent.
                   q.paramByName("LOAN").setAsInteger(row.loan);
                   setTextParam(q.paramByName("ANN"), row.annotation);
                   setTextParam(q.paramByName("PER"), row.binding);
                   setTextParam(q.paramByName("KOD2"), row.specialCode);
                   setTextParam(q.paramByName("KODM"), row.placeCode);
               });
}

// The job goes to JOB and the post to OCCUPATION; the note ends up in PRIMAP.
void addReaders(const QList<ReaderRow>& rows) {
    insertRows("insert into DPEOPL(NUMBERP, TABNUMBER, NAMEP, YEARP, SEX, JOB, OCCUPATION, "
               "TELEPHON1, TELEPHON2, ADRESS, PRIMAP, DATAW) values(:NUM, :TAB, :NAM, :YER, "
               ":SEX, :JOB, :OCC, :TEL1, :TEL2, :ADR, :PRIM, :DAT)",
               rows, [](Query& q, const ReaderRow& row) {
                   q.paramByName("NUM").setAsInteger(row.number);
                   setTextParam(q.paramByName("TAB"), row.tabNumber);
                   setTextParam(q.paramByName("NAM"), row.name);
                   q.paramByName("YER").setAsInteger(row.year);
                   setTextParam(q.paramByName("SEX"), row.sex);
                   setTextParam(q.paramByName("JOB"), row.job);
                   setTextParam(q.paramByName("OCC"), row.post);
                   setTextParam(q.paramByName("TEL1"), row.phone1);
                   setTextParam(q.paramByName("TEL2"), row.phone2);
                   setTextParam(q.paramByName("ADR"), row.address);
                   setTextParam(q.paramByName("PRIM"), row.note);
                   q.paramByName("DAT").setAsDate(row.entered);
               });
}

// Leaves DBOOK alone, so for an open loan the caller also sets the book's loan number.
void addLoans(const QList<LoanRow>& rows) {
    insertRows("insert into DGIVE(NUMBERG, NUMBERB, NUMBERP, DATAG, DATAT, STATUS, PRIMAG) "
               "values(:NUMG, :NUMB, :NUMP, :ISSUED, :RETURNED, :STAT, :PRIM)",
               rows, [](Query& q, const LoanRow& row) {
                   q.paramByName("NUMG").setAsInteger(row.number);
                   q.paramByName("NUMB").setAsInteger(row.book);
                   q.paramByName("NUMP").setAsInteger(row.reader);
                   q.paramByName("ISSUED").setAsDate(row.issued);
                   q.paramByName("RETURNED").setAsDate(row.returned);
                   // Written independently of the return date; rows built with loan() have the two
                   // in step.
                   q.paramByName("STAT").setAsBoolean(row.open);
                   setTextParam(q.paramByName("PRIM"), row.note);
               });
}

void addListRows(const QList<ListRow>& rows) {
    insertRows("insert into DLIST(TYP, NUMBER, KOD, NAME) values(:TYP, :NUM, :KOD, :NAM)", rows,
               [](Query& q, const ListRow& row) {
                   q.paramByName("TYP").setAsInteger(row.kind);
                   q.paramByName("NUM").setAsInteger(row.number);
                   setTextParam(q.paramByName("KOD"), row.code);
                   setTextParam(q.paramByName("NAM"), row.name);
               });
}

// Gives an invalid QVariant when the statement yields no columns or no rows.
QVariant scalar(const QString& sql) {
    Query query;
    query.setDatabaseName(DataM->Database1->databaseName());
    query.setSql(sql);
    query.open();
    if (query.fieldCount() == 0 || query.isEmpty())
        return {};
    return query.field(0).value();
}

LoanRow loan(int number, int book, int reader, const QDate& issued, const QDate& returned,
             const QString& note) {
    LoanRow row;
    row.number = number;
    row.book = book;
    row.reader = reader;
    row.issued = issued;
    row.returned = returned;
    // Any valid return date closes the loan, and without one it is open.
    row.open = !returned.isValid();
    row.note = note;
    return row;
}

// No row, NULL and text that is not a number all come out as 0, so a 0 does not prove that the
// statement found anything.
int count(const QString& sql) {
    return scalar(sql).toInt();
}

void execute(const QString& sql) {
    Query query;
    query.setDatabaseName(DataM->Database1->databaseName());
    query.setSql(sql);
    query.execSQL();
}

// Each library starts as a fresh program run would: the shared values zero
// or empty, the data module created in the new start folder.
TestLibrary::TestLibrary() : m_previousFolder(QDir::currentPath()) {
    // Must come before the data module is created, because its files belong in the new folder.
    QDir::setCurrent(m_dir.path());
    AttrKind = 0;
    WorkArea = TWorkArea();
    EditAllowed = 0;
    PrintKind = 0;
    try {
        if (testingOnServer()) {
            m_server = std::make_unique<TestServerDatabase>();
            // Set before the data module is built, so that it is created in the fresh database.
            qputenv("ORNA_DATABASE", m_server->conninfo().toUtf8());
        }
        DataM = new TDataM;
    } catch (...) {
        // The destructor does not run when a constructor throws, so the environment and the
        // current folder are put back here. The temporary folder and the server database are
        // members and clean up after themselves.
        qunsetenv("ORNA_DATABASE");
        QDir::setCurrent(m_previousFolder);
        throw;
    }
}

TestLibrary::~TestLibrary() {
    // The data module goes first, while its folder and server database still exist: the members
    // are destroyed only after this body, when the process has also left the folder.
    delete DataM;
    DataM = nullptr;
    qunsetenv("ORNA_DATABASE");
    QDir::setCurrent(m_previousFolder);
}

QString TestLibrary::folder() const {
    return m_dir.path();
}
