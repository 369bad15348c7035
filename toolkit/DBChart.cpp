#include "toolkit/DBChart.h"
#include "toolkit/RunTime.h"
#include <QDateTimeAxis>
#include <QHash>
#include <QLegendMarker>
#include <QLocale>
#include <QTimeZone>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

constexpr int mostSteps = 6;

// The X of the days drawn, kept from one fill to the next: every conversion
// of a local midnight has the C library look the time zone up again, which
// costs more than the rest of the point, and the same days are drawn again
// and again. They are taken anew when the system's time zone changes.
class DayValues {
public:
    void followZone() {
        const QByteArray zone = QTimeZone::systemTimeZoneId();
        if (zone == m_zone)
            return;
        m_zone = zone;
        m_values.clear();
    }

    qreal of(const QDate& day) {
        const qint64 julian = day.toJulianDay();
        auto value = m_values.constFind(julian);
        if (value == m_values.cend())
            value = m_values.insert(julian, PointSeries::dayValue(day));
        return *value;
    }

private:
    QByteArray m_zone;
    QHash<qint64, qreal> m_values;
};

DayValues& dayValues() {
    static DayValues values;
    return values;
}

// X of a field value; false when it is no date.
bool xValue(const QVariant& value, qreal& x) {
    if (value.typeId() == QMetaType::QDate) {
        const QDate day = value.toDate();
        if (!day.isValid())
            return false;
        x = dayValues().of(day);
        return true;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        x = qreal(moment.toMSecsSinceEpoch());
        return moment.isValid();
    }
    return false;
}

// 1, 2 or 5 times a power of ten, at least 1, that splits 0..top into at most five steps.
qreal niceStep(qreal top) {
    const qreal raw = top / 5;
    if (raw <= 1)
        return 1;
    const qreal magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const qreal factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= raw)
            return factor * magnitude;
    return 10 * magnitude;
}

// Whole days from the day before the first point to at least the day after
// the last, in equal steps of whole days, so that every tick falls on a
// midnight and is labelled with its day. Of 2 to 6 steps, those that overrun
// the last day the least, the most steps among them.
struct DayScale {
    QDate start;
    int step = 1;
    int steps = 1;
};

DayScale dayScale(const QDate& first, const QDate& last) {
    const int span = int(first.daysTo(last)) + 2;
    DayScale best{first.addDays(-1), span, 1};
    int overrun = span;
    for (int steps = std::min(mostSteps, span); steps >= 2; --steps) {
        const int step = (span + steps - 1) / steps;
        if (step * steps - span < overrun) {
            best = {first.addDays(-1), step, steps};
            overrun = step * steps - span;
        }
    }
    return best;
}

QDate dayOf(qreal x) {
    return QDateTime::fromMSecsSinceEpoch(qint64(x)).date();
}

} // namespace

// --- PointSeries

PointSeries::PointSeries(QObject* parent) : QScatterSeries(parent) {}

qreal PointSeries::dayValue(const QDate& day) {
    return qreal(day.startOfDay().toMSecsSinceEpoch());
}

void PointSeries::setDataSet(Dataset* dataset) {
    disconnect(m_connection);
    m_dataset = dataset;
    if (dataset)
        m_connection = connect(dataset, &Dataset::dataChange, this, [this] { fill(); });
    fill();
}

void PointSeries::setXField(const QString& field) {
    m_xField = field;
    fill();
}

void PointSeries::setYField(const QString& field) {
    m_yField = field;
    fill();
}

// Values are read by row without moving the dataset's cursor.
void PointSeries::fill() {
    QList<QPointF> points;
    if (m_dataset && m_dataset->active()) {
        const int xColumn = m_dataset->fieldIndex(m_xField);
        const int yColumn = m_dataset->fieldIndex(m_yField);
        const int rows = xColumn < 0 || yColumn < 0 ? 0 : m_dataset->recordCount();
        points.reserve(rows);
        dayValues().followZone();
        for (int row = 0; row < rows; ++row) {
            qreal x = 0;
            const QVariant y = m_dataset->valueAt(row, yColumn);
            if (xValue(m_dataset->valueAt(row, xColumn), x) && !y.isNull())
                points << QPointF(x, y.toDouble());
        }
        std::stable_sort(points.begin(), points.end(),
                         [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    }
    // Moving the axes costs a layout of the chart; an empty series needs none.
    if (!points.isEmpty())
        emit refilling(points);
    replace(points);
}

// --- DBChart

DBChart::DBChart(QWidget* parent) : QChartView(parent) {
    auto* chart = new QChart;
    chart->setParent(this);
    chart->setTitle(QString());
    chart->setPlotAreaBackgroundVisible(false);
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    setChart(chart);

    m_xAxis = new QDateTimeAxis;
    m_xAxis->setFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    m_yAxis = new QValueAxis;
    m_yAxis->setTickType(QValueAxis::TicksDynamic);
    m_yAxis->setTickAnchor(0);
    m_yAxis->setLabelFormat("%i");
    chart->addAxis(m_xAxis, Qt::AlignBottom);
    chart->addAxis(m_yAxis, Qt::AlignLeft);
    fitAxes(nullptr, {});
}

PointSeries* DBChart::addPointSeries(const QString& objectName) {
    auto* series = new PointSeries;
    series->setObjectName(objectName);
    series->setPointLabelsVisible(false);
    chart()->addSeries(series);
    series->attachAxis(m_xAxis);
    series->attachAxis(m_yAxis);
    for (QLegendMarker* marker : chart()->legend()->markers(series))
        marker->setVisible(false);
    connect(series, &PointSeries::refilling, this,
            [this, series](const QList<QPointF>& points) { fitAxes(series, points); });
    return series;
}

void DBChart::fitAxes(const QAbstractSeries* refilled, const QList<QPointF>& incoming) {
    qreal first = 0;
    qreal last = 0;
    qreal top = 0;
    bool any = false;
    for (QAbstractSeries* series : chart()->series())
        for (const QPointF& point :
             series == refilled ? incoming : static_cast<QXYSeries*>(series)->points()) {
            first = any ? std::min(first, point.x()) : point.x();
            last = any ? std::max(last, point.x()) : point.x();
            top = std::max(top, point.y());
            any = true;
        }
    const DayScale days = any ? dayScale(dayOf(first), dayOf(last)) : dayScale(today(), today());
    m_xAxis->setTickCount(days.steps + 1);
    m_xAxis->setRange(days.start.startOfDay(),
                      days.start.addDays(qint64(days.step) * days.steps).startOfDay());
    // One step above the largest value keeps the highest point inside the plot.
    const qreal step = niceStep(top);
    m_yAxis->setTickInterval(step);
    m_yAxis->setRange(0, (std::floor(top / step) + 1) * step);
}
