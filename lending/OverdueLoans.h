#pragma once
#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Query;

// One open loan kept past the loan period, with its reader and its book.
struct OverdueLoan {
    int reader = 0;
    QString tabNumber;
    QString name;
    QString job;
    QString post;
    int book = 0;
    QString code;
    QString title;
    QString authors;
    QDate issued;
    int daysOnLoan = 0;
    int daysOverdue = 0;
};

// The statement of the overdue loans: open loans issued before :D, with
// their readers and books (a loan whose reader or book row is missing is
// still listed), the longest kept first; with a place of work, only the
// readers of that place (:J).
QString overdueLoansStatement(bool onePlace);

// Runs the statement in the query and reads its rows. job: "" for every reader.
QList<OverdueLoan> readOverdueLoans(Query& query, int period, const QDate& today,
                                    const QString& job);

// The readers' places of work, each once, sorted without regard to case.
QStringList placesOfWork(Query& query);

// How many readers the loans belong to.
int readerCount(const QList<OverdueLoan>& loans);

// The overdue loans as a grid: one row a loan, the columns below. Values are
// numbers, dates and texts; a title click sorts by that column (stably, so
// the order before stays among equal values).
class OverdueLoansModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Reader,
        TabNumber,
        Name,
        Job,
        Post,
        Book,
        Code,
        Title,
        Issued,
        DaysOnLoan,
        DaysOverdue,
        ColumnCount
    };

    explicit OverdueLoansModel(QObject* parent = nullptr);

    void setLoans(QList<OverdueLoan> loans);
    const QList<OverdueLoan>& loans() const { return m_loans; }
    static QString title(int column);
    // The value of a cell: an int, a QDate or a QString.
    static QVariant value(const OverdueLoan& loan, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QList<OverdueLoan> m_loans;
};
