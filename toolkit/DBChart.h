#pragma once
#include "data/Dataset.h"
#include <QChartView>
#include <QPointer>
#include <QScatterSeries>

class QDateTimeAxis;
class QValueAxis;

// A point series drawn from a dataset: X from a date (or date-time) field,
// Y from a number field, one point per row, ascending by X. It is filled
// from all rows whenever the dataset opens or its data change (a move of
// its cursor included: the dataset of a chart is not walked row by row with
// its controls enabled), and is empty while the dataset is closed. Rows whose X or Y is empty give
// no point. X values are the milliseconds since the epoch of the local start of the day (or the
// local date-time), as a date-time axis reads them.
class PointSeries : public QScatterSeries {
    Q_OBJECT
public:
    explicit PointSeries(QObject* parent = nullptr);

    void setDataSet(Dataset* dataset);
    Dataset* dataSet() const { return m_dataset; }
    void setXField(const QString& field);
    void setYField(const QString& field);

    // X of a day, as the series stores it.
    static qreal dayValue(const QDate& day);

signals:
    // Before the points are replaced by these, when there are any: the axes
    // can be fitted first, so that the markers are placed only once.
    void refilling(const QList<QPointF>& points);

private:
    void fill();

    QPointer<Dataset> m_dataset;
    QMetaObject::Connection m_connection;
    QString m_xField;
    QString m_yField;
};

// A chart of point series over a date-time X axis and a value Y axis, with
// no title and a plain plot area. The axes follow the points of every series
// whenever one is refilled, with a margin so that the points at the edges
// show whole: X from the day before the first point to a day after the last,
// ticked at midnights; Y from 0 to a step above the largest value. A chart
// not drawn yet shows the days around today and 0 to 1; a series emptied
// leaves the axes as they were, so that emptying and drawing the same period
// again moves no axis.
//
// The chart object is a child of the view, so the series can be found by
// their objectName under the window.
class DBChart : public QChartView {
    Q_OBJECT
public:
    explicit DBChart(QWidget* parent = nullptr);

    // Adds a series drawn on the chart's axes and left out of the legend.
    PointSeries* addPointSeries(const QString& objectName);
    QDateTimeAxis* xAxis() const { return m_xAxis; }
    QValueAxis* yAxis() const { return m_yAxis; }

private:
    // Fits the axes to the points of every series, with incoming in place of
    // the points of the series being refilled.
    void fitAxes(const QAbstractSeries* refilled, const QList<QPointF>& incoming);

    QDateTimeAxis* m_xAxis;
    QValueAxis* m_yAxis;
};
