/*
 * Keeps the loan period in the user settings and does the date arithmetic that decides whether a
 * loan is overdue.
 */
#include "lending/LoanPeriod.h"
#include "toolkit/UserSettings.h"
#include <algorithm>

namespace {
const QString PeriodKey = QStringLiteral("lending/loanPeriod");
}

namespace LoanPeriod {

int days() {
    bool number = false;
    const int stored = UserSettings::value(PeriodKey, Default).toInt(&number);
    return number ? std::clamp(stored, Minimum, Maximum) : Default;
}

// Clamped on saving as on reading, so 0 is stored as 1.
void setDays(int days) {
    UserSettings::setValue(PeriodKey, std::clamp(days, Minimum, Maximum));
}

int daysOnLoan(const QDate& issued, const QDate& today) {
    return int(issued.daysTo(today));
}

int daysOverdue(const QDate& issued, const QDate& today, int period) {
    if (!issued.isValid())
        return 0;
    return std::max(0, daysOnLoan(issued, today) - period);
}

QDate firstDayInTime(const QDate& today, int period) {
    // With a period of 30 and today 31 March this gives 1 March: a loan of that day has been out
    // exactly 30 days and is still in time.
    return today.addDays(-period);
}

} // namespace LoanPeriod
