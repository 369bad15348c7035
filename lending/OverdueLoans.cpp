/*
 * Finds the loans kept past the period and presents them as a sortable table. The statement is
 * built as text, run in a query the caller lends, and its rows are copied into plain structs, so
 * the list no longer depends on the query. The model holds such a list and reads every cell
 * through one function, which both display and sorting use. Sorting reorders the model's own list
 * and does not run the statement again.
 */
#include "lending/OverdueLoans.h"
#include "data/Query.h"
#include "lending/LoanPeriod.h"
#include "toolkit/RunTime.h"
#include <QSet>
#include <algorithm>

QString overdueLoansStatement(bool onePlace) {
    // The order of the columns is a contract with readOverdueLoans, which reads them by position,
    // 0 to 9. Reader and book numbers come from the loan row itself, so they are there even when a
    // join finds nothing.
    QString sql =
        "select G.NUMBERP, P.TABNUMBER, P.NAMEP, P.JOB, P.OCCUPATION, G.NUMBERB, B.CODD, "
        "B.NAMEB, B.AVTOR, G.DATAG from DGIVE G left join DPEOPL P on P.NUMBERP=G.NUMBERP "
        "left join DBOOK B on B.NUMBERB=G.NUMBERB where G.STATUS=TRUE and G.DATAG<:D";
    // A condition on the joined reader also drops loans whose reader row is missing; those appear
    // only in the list for all places.
    if (onePlace)
        sql += " and P.JOB=:J";
    return sql + " order by G.DATAG, G.NUMBERP, G.NUMBERB";
}

// Replaces the query's statement and leaves the query closed, so the caller must not be showing
// other rows through it.
QList<OverdueLoan> readOverdueLoans(Query& query, int period, const QDate& today,
                                    const QString& job) {
    query.setSql(overdueLoansStatement(!job.isEmpty()));
    // The statement compares with a strict "less than", which agrees with daysOverdue: each row
    // selected is at least one day late. With a period of 14 on the 20th, :D is the 6th; a loan of
    // the 5th is 15 days out and 1 overdue.
    query.paramByName("D").setAsDate(LoanPeriod::firstDayInTime(today, period));
    if (!job.isEmpty())
        query.paramByName("J").setAsString(job);
    query.open();
    QList<OverdueLoan> loans;
    loans.reserve(query.recordCount());
    const int rows = query.recordCount();
    for (int row = 0; row < rows; ++row) {
        const auto text = [&](int column) { return query.valueAt(row, column).toString(); };
        OverdueLoan loan;
        loan.reader = query.valueAt(row, 0).toInt();
        loan.tabNumber = text(1);
        loan.name = text(2);
        loan.job = text(3);
        loan.post = text(4);
        loan.book = query.valueAt(row, 5).toInt();
        loan.code = text(6);
        loan.title = text(7);
        loan.authors = text(8);
        loan.issued = query.valueAt(row, 9).toDate();
        loan.daysOnLoan = LoanPeriod::daysOnLoan(loan.issued, today);
        loan.daysOverdue = LoanPeriod::daysOverdue(loan.issued, today, period);
        loans.append(std::move(loan));
    }
    query.close();
    return loans;
}

QStringList placesOfWork(Query& query) {
    query.setSql("select distinct JOB from DPEOPL where JOB is not null");
    query.open();
    QStringList places;
    for (int row = 0; row < query.recordCount(); ++row) {
        const QString place = query.valueAt(row, 0).toString();
        // Blank places are left out, but the others keep their stored spelling, untrimmed, so that
        // a chosen place still equals P.JOB when it is passed on as the job.
        if (!place.trimmed().isEmpty())
            places.append(place);
    }
    query.close();
    std::sort(places.begin(), places.end(), [](const QString& a, const QString& b) {
        // Places that differ only in case fall back to the exact comparison, so they get a fixed
        // order rather than an arbitrary one.
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return places;
}

int readerCount(const QList<OverdueLoan>& loans) {
    // Loans of readers 5, 5 and 8 count as two readers.
    QSet<int> readers;
    for (const OverdueLoan& loan : loans)
        readers.insert(loan.reader);
    return int(readers.size());
}

OverdueLoansModel::OverdueLoansModel(QObject* parent) : QAbstractTableModel(parent) {}

void OverdueLoansModel::setLoans(QList<OverdueLoan> loans) {
    beginResetModel();
    m_loans = std::move(loans);
    endResetModel();
}

QString OverdueLoansModel::title(int column) {
    // Must follow the order of the Column enum. A column outside the list gives an empty title.
    static const QStringList titles{
        "Чит. №", "Таб. №",   "Фамилия Имя Отчество", "Место работы",  "Должность",      "Кн. №",
        "Код",    "Название", "Дата выдачи",          "Дней на руках", "Просрочено, дн."};
    return titles.value(column);
}

// The type returned matters: data() formats and aligns by it, and sort() compares by it. The
// authors have no column and are reached only through loans().
QVariant OverdueLoansModel::value(const OverdueLoan& loan, int column) {
    switch (column) {
    case Reader:
        return loan.reader;
    case TabNumber:
        return loan.tabNumber;
    case Name:
        return loan.name;
    case Job:
        return loan.job;
    case Post:
        return loan.post;
    case Book:
        return loan.book;
    case Code:
        return loan.code;
    case Title:
        return loan.title;
    case Issued:
        return loan.issued;
    case DaysOnLoan:
        return loan.daysOnLoan;
    case DaysOverdue:
        return loan.daysOverdue;
    default:
        return {};
    }
}

int OverdueLoansModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so any valid parent answers 0.
    return parent.isValid() ? 0 : int(m_loans.size());
}

int OverdueLoansModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OverdueLoansModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_loans.size())
        return {};
    const QVariant cell = value(m_loans[index.row()], index.column());
    if (role == Qt::DisplayRole) {
        // Numbers without the locale's group separator: "1205", as it is typed at the desk.
        if (cell.typeId() == QMetaType::Int)
            return QString::number(cell.toInt());
        if (cell.typeId() == QMetaType::QDate)
            return shortDate(cell.toDate());
        return cell;
    }
    if (role == Qt::TextAlignmentRole && cell.typeId() == QMetaType::Int)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant OverdueLoansModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return title(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

namespace {
// The type of the first value decides for both, which holds because sort() compares cells of one
// column. Numbers compare as numbers: 9 comes before 10, while as text "10" would come first.
bool lessThan(const QVariant& a, const QVariant& b) {
    if (a.typeId() == QMetaType::Int)
        return a.toInt() < b.toInt();
    if (a.typeId() == QMetaType::QDate)
        return a.toDate() < b.toDate();
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
}
} // namespace

void OverdueLoansModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    // Rows move under the views, so they are told to start afresh; a selection made before the
    // sort does not survive it.
    beginResetModel();
    std::stable_sort(m_loans.begin(), m_loans.end(),
                     [&](const OverdueLoan& a, const OverdueLoan& b) {
                         const QVariant x = value(a, column);
                         const QVariant y = value(b, column);
                         // Descending order swaps the arguments instead of negating the result. A
                         // negated "less" would be true for equal values, which std::stable_sort
                         // does not allow, and equal rows would lose their earlier order.
                         return order == Qt::AscendingOrder ? lessThan(x, y) : lessThan(y, x);
                     });
    endResetModel();
}
