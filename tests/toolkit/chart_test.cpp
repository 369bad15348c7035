/*
 * Tests a chart series bound to a query, from table rows to plotted points and axis ranges. Rows
 * go in through a separate query; opening, refreshing or closing the bound one makes the series
 * fill or empty itself. The points are then turned back into days for comparison, and the axes are
 * read from the chart. Plotted times are local midnights, so expectations are built with
 * startOfDay() or dayValue() in the zone of the moment.
 */
#include "ToolkitTest.h"
#include "data/Database.h"
#include "data/Query.h"
#include "toolkit/DBChart.h"
#include "toolkit/RunTime.h"
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QWidget>
#include <ctime>

namespace {

struct DayPoint {
    QDate day;
    double y;
    // Compares y exactly, which works because the values are small whole counts.
    bool operator==(const DayPoint&) const = default;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as DayPoint.
void PrintTo(const DayPoint& point, std::ostream* out) {
    *out << point.day.toString(Qt::ISODate).toStdString() << ": " << point.y;
}

// A database of its own with a table of counts per day, shown on a chart
// whose one series is bound to a query over that table.
class ChartTest : public ToolkitTest {
protected:
    // If the folder check fails, GoogleTest skips the test body but still runs TearDown(), which
    // therefore does not touch chart or series: they are still null then.
    void SetUp() override {
        ToolkitTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        database.setDatabaseName("CHARTTEST");
        database.setStartFolder(folder.path());
        database.setTables(
            {TableDef{"TDAYS", {{"DAY", FieldType::Date}, {"N", FieldType::Integer}}, {}}});
        database.open();
        counts.setDatabaseName("CHARTTEST");
        counts.setSql("select N, DAY from TDAYS");
        chart = new DBChart(&window);
        series = chart->addPointSeries("Series1");
        series->setXField("DAY");
        series->setYField("N");
        series->setDataSet(&counts);
    }
    void TearDown() override {
        counts.close();
        ToolkitTest::TearDown();
    }

    // An invalid day or a null n is stored as NULL. The insert has a query of its own, so the
    // bound one is not disturbed.
    void addDay(const QDate& day, const QVariant& n) {
        Query insert;
        insert.setDatabaseName("CHARTTEST");
        insert.setSql("insert into TDAYS(DAY, N) values(:d, :n)");
        if (day.isValid())
            insert.paramByName("d").setAsDate(day);
        else
            insert.paramByName("d").clear();
        if (n.isNull())
            insert.paramByName("n").clear();
        else
            insert.paramByName("n").setAsInteger(n.toInt());
        insert.execSQL();
    }

    // x is in milliseconds since 1970. It is converted in the local zone, so the day comes out
    // right only while the zone is the one the series was filled in.
    QList<DayPoint> points() const {
        QList<DayPoint> result;
        for (const QPointF& point : series->points())
            result << DayPoint{QDateTime::fromMSecsSinceEpoch(qint64(point.x())).date(), point.y()};
        return result;
    }

    // Members are destroyed in reverse order: the window first, then the query, the database and
    // last the folder holding its files. Reordering them could leave one using something already
    // gone.
    QTemporaryDir folder;
    Database database;
    Query counts;
    QWidget window;
    DBChart* chart = nullptr;
    PointSeries* series = nullptr;
};

TEST_F(ChartTest, SeriesHoldsEveryRowWhileOpenInAscendingDaysAndNothingWhileClosed) {
    // The days go in unsorted and the query has no "order by", so the ascending order must come
    // from the series.
    addDay(QDate(2024, 3, 5), 4);
    addDay(QDate(2024, 3, 1), 2);
    addDay(QDate(2024, 3, 3), 7);
    EXPECT_TRUE(points().isEmpty());
    counts.open();
    EXPECT_EQ(
        points(),
        (QList<DayPoint>{{QDate(2024, 3, 1), 2}, {QDate(2024, 3, 3), 7}, {QDate(2024, 3, 5), 4}}));
    // The cursor is not moved by the filling.
    EXPECT_EQ(counts.recNo(), 0);
    counts.close();
    EXPECT_TRUE(points().isEmpty());
}

TEST_F(ChartTest, RowsWithoutADayOrAValueGiveNoPoint) {
    addDay(QDate(2024, 3, 1), 2);
    // One row lacks the day and the next lacks the value; each must be left out rather than drawn
    // at zero.
    addDay(QDate(), 5);
    addDay(QDate(2024, 3, 2), QVariant());
    counts.open();
    EXPECT_EQ(points(), (QList<DayPoint>{{QDate(2024, 3, 1), 2}}));
}

TEST_F(ChartTest, RefreshedDatasetIsDrawnAnew) {
    addDay(QDate(2024, 3, 1), 2);
    counts.open();
    // The new day is earlier than the one already drawn, so appending it would give the wrong
    // order.
    addDay(QDate(2024, 2, 28), 1);
    counts.refresh();
    EXPECT_EQ(points(), (QList<DayPoint>{{QDate(2024, 2, 28), 1}, {QDate(2024, 3, 1), 2}}));
}

TEST_F(ChartTest, FieldsMissingFromTheDatasetDrawNothing) {
    addDay(QDate(2024, 3, 1), 2);
    // The query returns no field M. Naming the right field while the dataset is open fills the
    // series at once, without reopening.
    series->setYField("M");
    counts.open();
    EXPECT_TRUE(points().isEmpty());
    series->setYField("N");
    EXPECT_EQ(points().size(), 1);
}

// The zone the process runs in, set for the test and put back after it.
class ZoneScope {
public:
    // The old value is saved before the body overwrites it. m_had is kept apart because qgetenv
    // gives an empty result both for an unset variable and for an empty one.
    explicit ZoneScope(const QByteArray& zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_zone(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library take up the new TZ, which it may otherwise not notice after a mere
        // change of the environment.
        tzset();
    }
    ~ZoneScope() {
        if (m_had)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool m_had;
    QByteArray m_zone;
};

TEST_F(ChartTest, PointsOfADayFollowAChangeOfTheTimeZone) {
    const QDate day(2024, 3, 1);
    addDay(day, 2);
    QList<qreal> xs;
    // UTC comes round again after Tokyo to show that no value from the earlier zone is kept. Each
    // pass restores the zone at its end.
    for (const QByteArray zone : {"UTC", "Asia/Tokyo", "UTC"}) {
        ZoneScope scope(zone);
        // Reopening refills the series, so its points are computed in the zone just set.
        counts.close();
        counts.open();
        ASSERT_EQ(series->count(), 1);
        EXPECT_EQ(series->at(0).x(), PointSeries::dayValue(day)) << zone.constData();
        xs << series->at(0).x();
    }
    EXPECT_EQ(xs[0] - xs[1], 9 * 3600 * 1000.0); // Tokyo's midnight comes nine hours earlier
    EXPECT_EQ(xs[2], xs[0]);
}

// ticks counts the marks, one more than the steps: 21 days in 3 steps of 7 have 4. As 2024 is a
// leap year, the day before 1 March is 29 February.
struct ScaleCase {
    QDate first, last;
    QDate min, max;
    int ticks;
};

TEST_F(ChartTest, DateAxisRunsInWholeDaysFromTheDayBeforeTheFirstPoint) {
    const QList<ScaleCase> cases = {
        // 21 days in 2 to 6 steps: 3 steps of 7 fit exactly.
        {QDate(2024, 3, 1), QDate(2024, 3, 20), QDate(2024, 2, 29), QDate(2024, 3, 21), 4},
        // 32 days: 4 steps of 8.
        {QDate(2024, 3, 1), QDate(2024, 3, 31), QDate(2024, 2, 29), QDate(2024, 4, 1), 5},
        // 3 days: a step a day.
        {QDate(2024, 3, 1), QDate(2024, 3, 2), QDate(2024, 2, 29), QDate(2024, 3, 3), 4},
        // A single day: the days on either side.
        {QDate(2024, 3, 1), QDate(2024, 3, 1), QDate(2024, 2, 29), QDate(2024, 3, 2), 3},
        // 31 days, a prime: 4 steps of 8 and 2 of 16 overrun by a day; the more steps.
        {QDate(2024, 3, 1), QDate(2024, 3, 30), QDate(2024, 2, 29), QDate(2024, 4, 1), 5},
    };
    for (const ScaleCase& c : cases) {
        // The cases share their first day, so the last day names the one that failed.
        SCOPED_TRACE(c.last.toString(Qt::ISODate).toStdString());
        // Each case starts from an empty series and table, else the rows of the case before would
        // widen the range.
        counts.close();
        Query clear;
        clear.setDatabaseName("CHARTTEST");
        clear.setSql("delete from TDAYS");
        clear.execSQL();
        addDay(c.first, 1);
        addDay(c.last, 2);
        counts.open();
        EXPECT_EQ(chart->xAxis()->min(), c.min.startOfDay());
        EXPECT_EQ(chart->xAxis()->max(), c.max.startOfDay());
        EXPECT_EQ(chart->xAxis()->tickCount(), c.ticks);
    }
}

TEST_F(ChartTest, ValueAxisRunsFromZeroToAStepAboveTheLargestValue) {
    // The largest value is 9 and the axis ends at 10, so the highest point stays clear of the top
    // edge.
    addDay(QDate(2024, 3, 1), 2);
    addDay(QDate(2024, 3, 20), 9);
    counts.open();
    const QValueAxis* y = chart->yAxis();
    EXPECT_EQ(y->min(), 0);
    EXPECT_GT(y->max(), 9);
    EXPECT_EQ(y->max(), 10);
}

TEST_F(ChartTest, EmptiedSeriesLeavesTheAxesWhereTheyWere) {
    addDay(QDate(2024, 3, 1), 2);
    addDay(QDate(2024, 3, 31), 9);
    counts.open();
    // Closing removes the points but keeps the last range, 29 February to 1 April, instead of
    // going back to the range of an undrawn chart.
    counts.close();
    EXPECT_EQ(chart->xAxis()->min(), QDate(2024, 2, 29).startOfDay());
    EXPECT_EQ(chart->xAxis()->max(), QDate(2024, 4, 1).startOfDay());
    EXPECT_EQ(chart->yAxis()->max(), 10);
}

TEST_F(ChartTest, ChartNotDrawnYetShowsTheDaysAroundTodayAndZeroToOne) {
    // The dataset has not been opened, so these are the starting ranges: two days centred on
    // today, and 0 to 1.
    EXPECT_EQ(chart->xAxis()->min(), today().addDays(-1).startOfDay());
    EXPECT_EQ(chart->xAxis()->max(), today().addDays(1).startOfDay());
    EXPECT_EQ(chart->yAxis()->min(), 0);
    EXPECT_EQ(chart->yAxis()->max(), 1);
}

TEST_F(ChartTest, SeriesIsFoundByNameUnderTheWindowAndLeftOutOfTheLegend) {
    // The name given to addPointSeries becomes the object name, by which the window finds the
    // series among its children.
    EXPECT_EQ(window.findChild<PointSeries*>("Series1"), series);
    EXPECT_EQ(chart->chart()->series(), QList<QAbstractSeries*>{series});
    for (const QLegendMarker* marker : chart->chart()->legend()->markers(series))
        EXPECT_FALSE(marker->isVisible());
    EXPECT_FALSE(series->pointLabelsVisible());
    EXPECT_TRUE(chart->chart()->title().isEmpty());
    EXPECT_EQ(series->attachedAxes(), (QList<QAbstractAxis*>{chart->xAxis(), chart->yAxis()}));
}

TEST_F(ChartTest, DatasetDestroyedLeavesTheSeriesEmpty) {
    // A query of its own, held by pointer, so that it can be destroyed while the series is still
    // bound to it.
    auto other = std::make_unique<Query>();
    other->setDatabaseName("CHARTTEST");
    other->setSql("select N, DAY from TDAYS");
    addDay(QDate(2024, 3, 1), 2);
    series->setDataSet(other.get());
    other->open();
    EXPECT_EQ(points().size(), 1);
    other.reset();
    // Setting the field makes the series look at its dataset again; a pointer still held to the
    // destroyed query would be used here.
    series->setXField("DAY");
    EXPECT_TRUE(points().isEmpty());
}

} // namespace
