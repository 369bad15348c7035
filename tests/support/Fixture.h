#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

// Rows for filling the library's tables fast, in tests and benchmarks alike.
struct BookRow {
    int number = 0;
    QString title;
    QString author;
    int year = 0;
    QString publisher;
    int volume = 0;
    QString code;
    QDate entered; // DATAW; invalid: stored empty
    QString lang;
    QString note;
    int loan = 0; // NUMBERG
    QString annotation;
    QString binding;
    QString specialCode; // KOD2
    QString placeCode;   // KODM
};

struct ReaderRow {
    int number = 0;
    QString tabNumber;
    QString name;
    int year = 0;
    QString sex;
    QString job;
    QString post;
    QString phone1;
    QString phone2;
    QString address;
    QString note;
    QDate entered;
};

struct LoanRow {
    int number = 0;
    int book = 0;
    int reader = 0;
    QDate issued;
    QDate returned; // invalid: empty
    bool open = true;
    QString note;
};

// A loan still out, or one returned on the day given.
LoanRow loan(int number, int book, int reader, const QDate& issued, const QDate& returned = {},
             const QString& note = {});

// A row of the service list DLIST.
struct ListRow {
    int kind = 1; // TYP: 1 book, 2 reader
    int number = 0;
    QString code; // KOD
    QString name; // NAME
};

class Param;
class TestServerDatabase;

// Sets a text parameter; empty text is stored as empty (NULL), as a user
// leaving a field blank would.
void setTextParam(Param& param, const QString& text);

// Inserts the rows in one transaction each call, through the data layer.
void addBooks(const QList<BookRow>& rows);
void addReaders(const QList<ReaderRow>& rows);
void addLoans(const QList<LoanRow>& rows);
void addListRows(const QList<ListRow>& rows);

// First column of the first row of a statement run through DataM->Qd-like
// scratch query of its own (does not disturb the data module's datasets).
QVariant scalar(const QString& sql);
// scalar() as a whole number, for counts.
int count(const QString& sql);
// Runs a statement that returns no rows through a scratch query of its own,
// as another program on the same folder would make the write.
void execute(const QString& sql);

// A fresh temporary start folder made the process's current folder, with the
// data module created in it (DataM set, tables created in ./dat, or when
// testing on the server in a fresh database named by ORNA_DATABASE). The
// destructor destroys the data module, restores the current folder and removes
// the temporary folder.
class TestLibrary {
public:
    TestLibrary();
    ~TestLibrary();
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;
    QString folder() const;

private:
    QTemporaryDir m_dir;
    QString m_previousFolder;
    std::unique_ptr<TestServerDatabase> m_server; // testing on the server: the library's tables
};
