#include "stats/StatsPlots.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace stats {

namespace {

const QColor &kCongruent = kCongruentColour;
const QColor &kIncongruent = kIncongruentColour;
const QColor kWrong(0xD3, 0x22, 0x22);
const QColor kScoreLine(0x9A, 0xA7, 0xB8);
const QColor kAverageLine(0x1F, 0x3B, 0x63);
const QColor kZeroLine(0x80, 0x80, 0x80);

// Lines show a dot on each game only while there are few enough to tell apart.
constexpr int kMostGamesWithDots = 60;

AxisData Axis(const QString &title, const NiceRange &r, const QString &format = QStringLiteral("%d"))
{
    AxisData a;
    a.title = title;
    a.min = r.min;
    a.max = r.max;
    a.ticks = r.ticks;
    a.labelFormat = format;
    return a;
}

SeriesData Line(const QString &name, const QColor &colour, qreal width)
{
    SeriesData s;
    s.name = name;
    s.kind = SeriesKind::Line;
    s.colour = colour;
    s.size = width;
    return s;
}

// The moving average of a line's points, at the same x.
QList<QPointF> Averaged(const QList<QPointF> &points, int window)
{
    std::vector<double> values;
    values.reserve(std::size_t(points.size()));
    for (const QPointF &p : points)
        values.push_back(p.y());
    const std::vector<double> averages = game::MovingAverage(values, window);
    QList<QPointF> out;
    out.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i)
        out.append(QPointF(points[i].x(), averages[std::size_t(i)]));
    return out;
}

} // namespace

NiceRange MakeNiceRange(double lo, double hi, int maxSteps)
{
    if (!std::isfinite(lo) || !std::isfinite(hi))
        lo = 0.0, hi = 1.0;
    if (hi < lo)
        std::swap(lo, hi);
    if (hi - lo < 1e-9)
        hi = lo + 1.0;
    const double rough = (hi - lo) / maxSteps;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10.0;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (magnitude * m >= rough) {
            step = magnitude * m;
            break;
        }
    }
    NiceRange r;
    r.min = std::floor(lo / step) * step;
    r.max = std::ceil(hi / step) * step;
    if (r.max <= r.min)
        r.max = r.min + step;
    r.ticks = int(std::lround((r.max - r.min) / step)) + 1;
    return r;
}

StatsPlots::StatsPlots(QFont font)
    : m_font(std::move(font))
{
}

int StatsPlots::averageWindow(qsizetype games)
{
    return std::clamp(int(games / 300) * 10, kRecentGames, 100);
}

ChartData StatsPlots::answerChart(const game::FinishedGame &game) const
{
    SeriesData congruent, incongruent, wrong;
    congruent.name = QStringLiteral("一致");
    congruent.colour = kCongruent;
    incongruent.name = QStringLiteral("不一致");
    incongruent.colour = kIncongruent;
    wrong.name = QStringLiteral("誤答");
    wrong.colour = kWrong;
    wrong.marker = Marker::Cross;
    wrong.size = 9.0;
    congruent.size = incongruent.size = 6.5;
    double highest = 0.0;
    for (const game::AnswerRecord &a : game.answers) {
        const QPointF p(double(a.sinceStartMs) / 1000.0, double(a.intervalMs));
        if (!a.right)
            wrong.points.append(p);
        else if (a.congruent())
            congruent.points.append(p);
        else
            incongruent.points.append(p);
        highest = std::max(highest, double(a.intervalMs));
    }
    ChartData plot;
    plot.objectName = QStringLiteral("AnswerChart");
    plot.title = QStringLiteral("回答ごとの反応時間");
    plot.font = m_font;
    NiceRange xr;
    xr.min = 0.0;
    xr.max = 300.0;
    xr.ticks = 7;
    plot.x = Axis(QStringLiteral("ゲーム開始からの時間（秒）"), xr);
    plot.y = Axis(QStringLiteral("反応時間（ms）"), MakeNiceRange(0.0, std::max(1000.0, highest * 1.05)));
    plot.series = {congruent, incongruent, wrong};
    return plot;
}

StatsPlots::ModePlots StatsPlots::modePlots(const QList<game::GameSummary> &games, qint32 mode) const
{
    ModePlots m;
    const auto played =
        std::count_if(games.cbegin(), games.cend(), [mode](const game::GameSummary &g) { return g.mode == mode; });
    m.window = averageWindow(played);
    m.history = game::ComputeModeHistory(games, mode, m.window);
    const game::ModeHistory &h = m.history;
    const QString averageName = QStringLiteral("移動平均（%1 ゲーム）").arg(m.window);

    SeriesData scores = Line(QStringLiteral("得点"), kScoreLine, 1.2);
    scores.pointsVisible = h.games <= kMostGamesWithDots;
    SeriesData average = Line(averageName, kAverageLine, 2.4);
    SeriesData interference = Line(QStringLiteral("干渉"), kIncongruent.lighter(125), 1.2);
    interference.pointsVisible = h.games <= kMostGamesWithDots;
    double lo = 0.0, hi = 0.0, ilo = 0.0, ihi = 0.0;
    // Game number on x: games played on one evening spread evenly.
    for (qsizetype i = 0; i < h.points.size(); ++i) {
        const game::ModePoint &p = h.points[i];
        const double n = double(i + 1);
        if (std::isfinite(p.score)) {
            scores.points.append(QPointF(n, p.score));
            average.points.append(QPointF(n, p.movingAverage));
            lo = std::min(lo, p.score);
            hi = std::max(hi, p.score);
        }
        if (p.interferenceMs && std::isfinite(*p.interferenceMs)) {
            interference.points.append(QPointF(n, *p.interferenceMs));
            ilo = std::min(ilo, *p.interferenceMs);
            ihi = std::max(ihi, *p.interferenceMs);
        }
    }
    const NiceRange xr = MakeNiceRange(0.0, std::max(h.games, 5), 8);

    m.score.objectName = QStringLiteral("ScoreChart%1").arg(mode);
    m.score.title = QStringLiteral("得点の推移");
    m.score.font = m_font;
    m.score.x = Axis(QStringLiteral("ゲーム（古い順）"), xr);
    m.score.y = Axis(QStringLiteral("得点"), MakeNiceRange(lo, std::max(hi, 10.0), 5));
    m.score.series = {scores, average};

    // The interference's average runs over the games that have one.
    SeriesData interferenceAverage = Line(averageName, kIncongruent.darker(140), 2.4);
    interferenceAverage.points = Averaged(interference.points, m.window);
    SeriesData zero = Line(QString(), kZeroLine, 1.0);
    zero.dashed = true;
    zero.inLegend = false;
    zero.points = {QPointF(xr.min, 0.0), QPointF(xr.max, 0.0)};
    m.interference.objectName = QStringLiteral("InterferenceChart%1").arg(mode);
    m.interference.title = QStringLiteral("干渉（不一致と一致の中央値の差）の推移");
    m.interference.font = m_font;
    m.interference.x = m.score.x;
    m.interference.y = Axis(QStringLiteral("ms"), MakeNiceRange(std::min(ilo, -50.0), std::max(ihi, 100.0), 5));
    m.interference.series = {zero, interference, interferenceAverage};
    return m;
}

} // namespace stats
