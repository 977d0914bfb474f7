#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

// A chart described in plain Qt values. The statistics window fills these in
// and the chart module (libhuevex-stats.so, loaded on first use so that the
// game itself never loads Qt Charts at start-up) turns them into a chart view.
// Both sides are built from this header; ApiVersion changes whenever its
// layout does, so a module left over from another build is refused.
namespace stats {

inline constexpr int ApiVersion = 2;

enum class SeriesKind {
    Points, // one marker per point
    Line,   // the points joined in order
};

enum class Marker {
    Circle, // filled circle
    Cross,  // an x, for marks that must stand out from filled circles
    Triangle, // pointing up: a figure beyond the top of its axis
};

struct SeriesData {
    QString name;                  // in the legend
    SeriesKind kind = SeriesKind::Points;
    QColor colour;
    Marker marker = Marker::Circle;
    qreal size = 7.0;              // marker size (points) or pen width (line)
    bool dashed = false;           // lines only
    bool pointsVisible = false;    // lines only: a small dot on each point as well
    bool inLegend = true;
    QList<QPointF> points;
};

struct AxisData {
    QString title;
    double min = 0.0;
    double max = 1.0;
    int ticks = 5;                 // tick lines including both ends
    // With an interval above 0: tick lines at anchor + k * interval inside
    // min..max instead (so that an axis can run past its first and last
    // labels); `ticks` is then unused.
    double tickAnchor = 0.0;
    double tickInterval = 0.0;
    QString labelFormat = QStringLiteral("%d"); // printf-style, as QValueAxis takes it
};

struct ChartData {
    QString objectName;            // of the chart view, for tests and style
    QString title;
    QFont font;                    // labels, legend and title
    AxisData x;
    AxisData y;
    QList<SeriesData> series;
    bool legend = true;
};

} // namespace stats

// The module's entry points (extern "C", found by name with QLibrary):
//   int hvx_stats_charts_api();   returns the ApiVersion it was built with
//   QWidget *hvx_stats_make_chart(int api, const stats::ChartData *plot, QWidget *parent);
//     a QChartView child of parent drawing plot; nullptr when api differs.
extern "C" {
using HvxStatsChartsApiFn = int (*)();
using HvxStatsMakeChartFn = class QWidget *(*)(int api, const stats::ChartData *plot, class QWidget *parent);
}
