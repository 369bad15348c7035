#pragma once
#include <QDate>
#include <QObject>
#include <QString>

class DBGrid;
class Dataset;
class QLabel;

// Marks the overdue loans of a grid of open loans: their rows in dark red
// with the tool tip "просрочено на N дн.", and the count after the heading
// above the grid. Follows the grid's dataset by itself: the loan period and
// today's date are taken each time the dataset opens, so marking costs a
// look at the dates of the rows shown and nothing more.
class OverdueMarks : public QObject {
    Q_OBJECT
public:
    OverdueMarks(DBGrid* grid, QLabel* heading, const QString& dateField);

private:
    void datasetOpenedOrClosed();
    void count();
    int daysOverdue(int row) const;
    QVariant rowRole(int row, int role) const;

    DBGrid* m_grid;
    QLabel* m_heading;
    QString m_headingText;
    QString m_dateField;
    Dataset* m_dataset = nullptr;
    int m_dateColumn = -1;
    int m_period = 0;
    QDate m_today;
    int m_count = 0;
};
