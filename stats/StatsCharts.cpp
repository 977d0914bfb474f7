/*
 * Makes chart widgets through a separately loaded library. The first MakeChart() call without a
 * test maker loads the module, finds its two entry points and compares versions; later calls reuse
 * that result. A failure gives nullptr and a message for the user in *why, when why is given.
 */
#include "stats/StatsCharts.h"

#include <QLibrary>

#include "platform/Paths.h"
#include "platform/Trace.h"

namespace stats {

namespace {

HvxStatsMakeChartFn g_testMaker = nullptr;

struct Loaded {
    QLibrary *library = nullptr; // kept for the life of the program
    HvxStatsMakeChartFn make = nullptr;
    QString why;
};

Loaded LoadModule()
{
    Loaded result;
    // The two parts are joined as they are, so the folder has to end with a separator.
    const QString path = ProgramFolder() + ChartModuleFileName();
    platform::traceEvent("stats-module-begin");
    // Never unloaded: the chart views it made live on in the window, and a
    // second window uses it again.
    auto *lib = new QLibrary(path);
    result.library = lib;
    if (!lib->load()) {
        result.why = QStringLiteral("グラフ部品 %1 を読み込めませんでした（%2）。").arg(path, lib->errorString());
        platform::traceEvent("stats-module-end");
        return result;
    }
    auto api = reinterpret_cast<HvxStatsChartsApiFn>(lib->resolve("hvx_stats_charts_api"));
    auto make = reinterpret_cast<HvxStatsMakeChartFn>(lib->resolve("hvx_stats_make_chart"));
    // A library without both functions is refused before api() is called through a null pointer.
    if (!api || !make)
        result.why = QStringLiteral("グラフ部品 %1 は、このゲームのものではありません。").arg(path);
    else if (api() != stats::ApiVersion)
        result.why = QStringLiteral("グラフ部品 %1 は、このゲームと版が合いません。").arg(path);
    else
        result.make = make;
    platform::traceEvent("stats-module-end");
    return result;
}

const Loaded &Module()
{
    // The static runs the load once, even if threads arrive together. A failed load is kept as
    // well: it is not tried again until the program restarts.
    static const Loaded loaded = LoadModule();
    return loaded;
}

} // namespace

QString ChartModuleFileName()
{
    return QStringLiteral("libhuevex-stats.so");
}

QWidget *MakeChart(const stats::ChartData &plot, QWidget *parent, QString *why)
{
    // A test maker takes precedence, and the module is then not loaded at all.
    HvxStatsMakeChartFn make = g_testMaker;
    if (!make) {
        const Loaded &m = Module();
        if (!m.make) {
            if (why)
                *why = m.why;
            return nullptr;
        }
        make = m.make;
    }
    QWidget *w = make(stats::ApiVersion, &plot, parent);
    if (!w && why)
        *why = QStringLiteral("グラフを作れませんでした。");
    return w;
}

// Passing nullptr brings the real module back.
void setChartMakerForTest(HvxStatsMakeChartFn maker)
{
    g_testMaker = maker;
}

} // namespace stats
