#pragma once

#include <QtGlobal>

#include "stats/ChartData.h"

class QWidget;

// The chart module's entry points, for programs that link libhuevex-stats.so
// directly (the tests). The game finds them by name with QLibrary instead
// (stats/StatsCharts.h), so that Qt Charts is loaded only when a chart is
// first shown.
extern "C" {
Q_DECL_EXPORT int hvx_stats_charts_api();
Q_DECL_EXPORT QWidget *hvx_stats_make_chart(int api, const stats::ChartData *plot, QWidget *parent);
}
