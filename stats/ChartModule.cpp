// The chart module, libhuevex-stats.so: turns a stats::ChartData into a Qt
// Charts view. It depends on Qt alone (nothing of the game), so the game can
// load it on first use without exporting any of its own symbols.
#include "stats/ChartModule.h"

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>

namespace {

// A cross drawn into an image the size of the marker; the scatter series
// paints each marker (and its legend entry) with it as a brush.
QImage CrossImage(const QColor &colour, qreal size)
{
    // The image is at least 6 pixels wide: a size of 7.4 gives 7, a size of 3 gives 6.
    const int side = std::max(6, int(std::lround(size)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = 1.5;
    // The stroke is a fifth of the size but at least 1.6: size 7 gives 1.6, size 10 gives 2. The
    // round caps reach half a stroke past the line ends, so the 1.5 inset holds them inside the
    // image up to size 15.
    p.setPen(QPen(colour, std::max(1.6, size / 5.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(inset, inset), QPointF(side - inset, side - inset));
    p.drawLine(QPointF(inset, side - inset), QPointF(side - inset, inset));
    return image;
}

// The series returned has no owner until the caller adds it to a chart.
QAbstractSeries *MakeSeries(const stats::SeriesData &s)
{
    if (s.kind == stats::SeriesKind::Line) {
        auto *line = new QLineSeries;
        line->setName(s.name);
        QPen pen(s.colour, s.size, s.dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        line->setPen(pen);
        line->setPointsVisible(s.pointsVisible);
        // Dots are four pen widths across, at least 5: a pen of 2 gives 8, a pen of 1 gives 5.
        if (s.pointsVisible)
            line->setMarkerSize(std::max(5.0, s.size * 4.0));
        line->replace(s.points);
        return line;
    }
    auto *scatter = new QScatterSeries;
    scatter->setName(s.name);
    scatter->setMarkerSize(s.size);
    // The cross is an image painted as the brush of a square marker; the transparent pen hides the
    // square's outline.
    if (s.marker == stats::Marker::Cross) {
        scatter->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        scatter->setBrush(CrossImage(s.colour, s.size));
        scatter->setPen(QPen(Qt::transparent));
    } else if (s.marker == stats::Marker::Triangle) {
        scatter->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        scatter->setColor(s.colour);
        scatter->setBorderColor(s.colour.darker(125));
    } else {
        scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        scatter->setColor(s.colour);
        scatter->setBorderColor(s.colour.darker(125));
    }
    scatter->replace(s.points);
    return scatter;
}

QValueAxis *MakeAxis(const stats::AxisData &a, const QFont &font)
{
    auto *axis = new QValueAxis;
    axis->setRange(a.min, a.max);
    // With anchor 0, interval 5 and a range of -1 to 12, the ticks fall at 0, 5 and 10, not at the
    // ends of the axis.
    if (a.tickInterval > 0.0) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(a.tickAnchor);
        axis->setTickInterval(a.tickInterval);
    } else {
        // QValueAxis needs at least two ticks, one for each end. Five ticks over 0 to 1 lie 0.25
        // apart.
        axis->setTickCount(std::max(2, a.ticks));
    }
    axis->setLabelFormat(a.labelFormat);
    axis->setTitleText(a.title);
    QFont small = font;
    // pixelSize() is -1 for a font set in points, which is then used unchanged. Otherwise 12
    // becomes 11, and the result is never below 9.
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(9, small.pixelSize() - 1));
    axis->setLabelsFont(small);
    axis->setTitleFont(small);
    axis->setGridLineColor(QColor(0xE2, 0xE5, 0xEA));
    axis->setMinorGridLineVisible(false);
    return axis;
}

} // namespace

// C linkage keeps the name unmangled, so that QLibrary can find it. The number is the one compiled
// into this module, which the caller compares with its own.
extern "C" Q_DECL_EXPORT int hvx_stats_charts_api()
{
    return stats::ApiVersion;
}

extern "C" Q_DECL_EXPORT QWidget *hvx_stats_make_chart(int api, const stats::ChartData *plot, QWidget *parent)
{
    // The version is checked before plot is read, since another version may lay the structure out
    // differently.
    if (api != stats::ApiVersion || !plot)
        return nullptr;
    auto *chart = new QChart;
    // Applying a theme overwrites colours and fonts set earlier, so it comes before all other
    // styling.
    chart->setTheme(QChart::ChartThemeLight);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 2, 8, 2));
    chart->setFont(plot->font);
    if (!plot->title.isEmpty()) {
        QFont title = plot->font;
        title.setBold(true);
        chart->setTitleFont(title);
        chart->setTitle(plot->title);
    }
    chart->legend()->setVisible(plot->legend);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setFont(plot->font);
    // Each entry shows its series as the chart draws it: a dot, a cross, a
    // triangle, a short piece of a solid or dashed line.
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);

    QValueAxis *x = MakeAxis(plot->x, plot->font);
    QValueAxis *y = MakeAxis(plot->y, plot->font);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (const stats::SeriesData &s : plot->series) {
        QAbstractSeries *series = MakeSeries(s);
        // The chart takes ownership here. attachAxis() works only once both the series and the
        // axis belong to the same chart, hence the order.
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
        if (!s.inLegend) {
            // Legend markers are created when a series is added, so they can be hidden only after
            // addSeries().
            const QList<QLegendMarker *> markers = chart->legend()->markers(series);
            for (QLegendMarker *m : markers)
                m->setVisible(false);
        }
    }

    // The view owns the chart, and the chart its axes and series, so deleting the view frees them
    // all. Nothing points back into plot, which the caller may drop after the call.
    auto *view = new QChartView(chart, parent);
    view->setObjectName(plot->objectName);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setMinimumSize(240, 160);
    return view;
}
