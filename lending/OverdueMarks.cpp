/*
 * Colours the overdue rows of a grid and shows their number in the heading. Dataset signals drive
 * it: a state change looks up the date column, period and day again and then recounts, while a
 * change of the rows only recounts. The grid's model asks back for each row's colour and tool tip,
 * which are worked out on demand from the same cached values.
 */
#include "lending/OverdueMarks.h"
#include "data/Dataset.h"
#include "lending/LoanPeriod.h"
#include "toolkit/DataControls.h"
#include "toolkit/DatasetModel.h"
#include "toolkit/RunTime.h"
#include <QColor>
#include <QLabel>

namespace {
const QColor DarkRed(139, 0, 0);
}

// The grid becomes the parent and deletes this object with itself. The heading's text is
// remembered here as the base for the count, so it must be set beforehand.
OverdueMarks::OverdueMarks(DBGrid* grid, QLabel* heading, const QString& dateField)
    : QObject(grid), m_grid(grid), m_heading(heading), m_headingText(heading->text()),
      m_dateField(dateField) {
    m_dataset = grid->datasetModel()->dataset();
    if (m_dataset) {
        connect(m_dataset, &Dataset::stateChange, this, [this] { datasetOpenedOrClosed(); });
        // A change that names a single field is passed over; only a notice without a field leads
        // to a recount.
        connect(m_dataset, &Dataset::dataChange, this, [this](const Field* field) {
            if (!field)
                count();
        });
    }
    grid->datasetModel()->setRowRoles([this](int row, int role) { return rowRole(row, role); });
    // The dataset may already be open, in which case no signal would come for it.
    datasetOpenedOrClosed();
}

void OverdueMarks::datasetOpenedOrClosed() {
    // -1 means "no marks". It also stands when there is no dataset, so the checks of the column
    // elsewhere come before any use of m_dataset.
    m_dateColumn = -1;
    if (m_dataset && m_dataset->active()) {
        m_dateColumn = m_dataset->fieldIndex(m_dateField);
        m_period = LoanPeriod::days();
        m_today = today();
    }
    count();
}

// The rows may have changed (opened, refreshed): the count and the marks follow.
void OverdueMarks::count() {
    int overdue = 0;
    if (m_dateColumn >= 0 && m_dataset->active())
        for (int row = 0; row < m_dataset->recordCount(); ++row)
            if (daysOverdue(row) > 0)
                ++overdue;
    const bool changed = overdue != m_count;
    m_count = overdue;
    m_heading->setText(overdue > 0 ? QString("%1 (просрочено: %2)").arg(m_headingText).arg(overdue)
                                   : m_headingText);
    if (changed)
        m_grid->datasetModel()->rowRolesChanged();
}

int OverdueMarks::daysOverdue(int row) const {
    if (m_dateColumn < 0 || !m_dataset->active() || row >= m_dataset->recordCount())
        return 0;
    return LoanPeriod::daysOverdue(m_dataset->valueAt(row, m_dateColumn).toDate(), m_today,
                                   m_period);
}

QVariant OverdueMarks::rowRole(int row, int role) const {
    const int days = daysOverdue(row);
    if (days <= 0)
        return {};
    if (role == Qt::ForegroundRole)
        return DarkRed;
    if (role == Qt::ToolTipRole)
        return QString("просрочено на %1 дн.").arg(days);
    return {};
}
