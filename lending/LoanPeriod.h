#pragma once
#include <QDate>

// How long a book may stay with a reader, and what makes a loan overdue. The
// period is the user's own setting (remembered between runs); days are
// calendar days of the local clock, counted on dates, so a change to or from
// summer time never adds or loses one.
namespace LoanPeriod {
constexpr int Minimum = 1;
constexpr int Maximum = 3650;
constexpr int Default = 30;

// The stored period, brought back into its bounds.
int days();
void setDays(int days);

// Calendar days from the issue to today: 0 on the day of issue, negative for
// an issue date in the future (a wrong clock).
int daysOnLoan(const QDate& issued, const QDate& today);
// Days past the period; 0 when the loan is not overdue.
int daysOverdue(const QDate& issued, const QDate& today, int period);
// Loans issued before this day are overdue today.
QDate firstDayInTime(const QDate& today, int period);
} // namespace LoanPeriod
