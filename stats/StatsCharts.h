#pragma once

#include <QString>

#include "stats/ChartData.h"

class QWidget;

// The statistics window's charts come from the chart module
// libhuevex-stats.so in the program's folder, loaded on the first chart:
// linking Qt Charts into the game itself would load it (and OpenGL) at every
// start. Without the module the window shows its figures and a note instead
// of the charts.
namespace stats {

// The module's file name, beside the program.
QString ChartModuleFileName();

// A chart view for plot as a child of parent, or nullptr when the module
// cannot be loaded; *why then says why in Japanese (with the path). The
// module is loaded once and stays loaded.
QWidget *MakeChart(const stats::ChartData &plot, QWidget *parent, QString *why = nullptr);

// Tests hand in the module's function directly (they link the module);
// nullptr goes back to loading it from the program's folder.
void setChartMakerForTest(HvxStatsMakeChartFn maker);

} // namespace stats
