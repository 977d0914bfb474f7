/*
 * Turns recorded games into ChartData: series of points, axes, titles and colours, with nothing
 * drawn here. Small helpers pick round axis ranges from the figures and a margin, and the two
 * chart methods combine them with figures from game::FiguresOf and game::ComputeModeHistory.
 * answerChart settles the reaction-time range before it places an answer, because the range
 * decides which answers are cut. modePlots fixes the averaging window first, then gathers points
 * and their extremes in the same loops, so that the axes fit what is plotted. The font is the only
 * state kept between calls.
 */
#include "stats/StatsPlots.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace stats {

namespace {

// References, not copies, so the charts and the condition table share one definition of the two
// colours.
const QColor &kCongruent = kCongruentColour;
const QColor &kIncongruent = kIncongruentColour;
const QColor kWrong(0xD3, 0x22, 0x22);
const QColor kScoreLine(0x9A, 0xA7, 0xB8);
const QColor kAverageLine(0x1F, 0x3B, 0x63);
const QColor kZeroLine(0x80, 0x80, 0x80);
const QColor kCutMark(0x55, 0x55, 0x55);
const QColor kSequenceLine(0x2E, 0x8B, 0x57);
const QColor kPostErrorLine(0x8E, 0x44, 0xAD);

// Room above the slowest answer drawn on the reaction-time axis: the margin
// and a row for the cut marks between it and the top.
constexpr double kReactionHeadroom = kEdgeMargin + 0.02;

// Lines show a dot on each game only while there are few enough to tell apart.
constexpr int kMostGamesWithDots = 60;

// Takes over a range that is already rounded, so the tick count must belong to the same min and
// max. tickAnchor and tickInterval keep their defaults here; GameAxis sets those instead.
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

// An empty line series; the caller adds the points. For a line, size is the pen width, while for
// dots and crosses it is the marker size.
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
    // MovingAverage works on bare numbers, so the y values are taken out and put back by index.
    // This relies on it returning one average for each value, in the same order.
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

// The quantile q (0..1) of sorted figures, interpolated between neighbours.
double QuantileOfSorted(const std::vector<double> &sorted, double q)
{
    // The list must not be empty, or size() - 1 wraps round. For 400, 500, 600, 1000 and q = 0.25
    // the position is 0.75, a quarter short of the second value, which gives 475; q = 0.75 gives
    // position 2.25 and 700.
    const double at = q * double(sorted.size() - 1);
    const std::size_t below = std::size_t(std::floor(at));
    // At q = 1 there is no neighbour above, so the last value stands in for it.
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - double(below));
}

// A series of dots for each game's figure, drawn under its moving average.
SeriesData GameDots(const QColor &colour)
{
    SeriesData s;
    s.colour = colour;
    s.size = 5.0;
    s.inLegend = false;
    return s;
}

} // namespace

// Takes the rough step (hi - lo) / maxSteps up to the next round one, then moves both ends outward
// to multiples of it. For 0..1080 in 6 steps the rough step is 180, the magnitude 100 and the step
// 200, so the axis is 0..1200 with 7 ticks.
NiceRange MakeNiceRange(double lo, double hi, int maxSteps)
{
    // One unusable bound discards both, as half a range says nothing about the scale.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        lo = 0.0, hi = 1.0;
    if (hi < lo)
        std::swap(lo, hi);
    // A single value gets a width of 1; a width of zero would send log10 to minus infinity below.
    if (hi - lo < 1e-9)
        hi = lo + 1.0;
    const double rough = (hi - lo) / maxSteps;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    // Starts at the largest candidate, so that a step is set even if rounding makes the last
    // comparison in the loop fail.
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
    // Rounded, not truncated: the quotient may come out a hair under a whole number and lose the
    // last tick.
    r.ticks = int(std::lround((r.max - r.min) / step)) + 1;
    return r;
}

// Pads only the figures, not the kept bounds. Scores of 20..95 with 0..10 kept span 95, so the pad
// is 5.7 and the range becomes 0..100.7; in 5 steps that rounds to 0..125 by 25.
NiceRange PaddedRange(double dataLo, double dataHi, double keepLo, double keepHi, int maxSteps)
{
    double lo = std::min(keepLo, keepHi), hi = std::max(keepLo, keepHi);
    // Callers with no figures pass plus infinity and minus infinity, which fail this test and
    // leave the kept range alone.
    if (std::isfinite(dataLo) && std::isfinite(dataHi) && dataLo <= dataHi) {
        const double span = std::max(hi, dataHi) - std::min(lo, dataLo);
        // The span is zero only when the kept bounds and the figures are all one value; the pad is
        // then taken from that value's size, or from 1 if it is smaller.
        const double pad = kEdgeMargin * (span > 0.0 ? span : std::max(1.0, std::fabs(dataHi)));
        lo = std::min(lo, dataLo - pad);
        hi = std::max(hi, dataHi + pad);
    }
    return MakeNiceRange(lo, hi, maxSteps);
}

// Takes its own copy, because it filters and sorts the list while the caller's answers stay in
// order of time.
ReactionRange ChooseReactionRange(std::vector<double> intervalsMs)
{
    // Must come before the sort: NaN has no place in an ordering, and std::sort needs a consistent
    // one.
    std::erase_if(intervalsMs, [](double v) { return !std::isfinite(v); });
    std::sort(intervalsMs.begin(), intervalsMs.end());
    // With fewer than four answers the quartiles mean little, so nothing counts as far out.
    double fence = std::numeric_limits<double>::infinity();
    if (intervalsMs.size() >= 4) {
        const double q1 = QuantileOfSorted(intervalsMs, 0.25), q3 = QuantileOfSorted(intervalsMs, 0.75);
        // For 400, 500, 600, 1000 the quartiles are 475 and 700 and the median 550, so the fence
        // is max(1375, 1100) = 1375. Twice the median matters when the answers are nearly equal:
        // the interquartile range is then close to 0 and slightly slower answers would fall
        // outside.
        fence = std::max(q3 + 3.0 * (q3 - q1), 2.0 * QuantileOfSorted(intervalsMs, 0.5));
    }
    double bulkTop = 0.0;
    bool anyBeyond = false;
    for (double v : intervalsMs) {
        if (v > fence)
            anyBeyond = true;
        else
            bulkTop = std::max(bulkTop, v);
    }
    ReactionRange r;
    r.axis = MakeNiceRange(0.0, std::max(1000.0, bulkTop * (1.0 + kReactionHeadroom)));
    // Every answer that fits under the top with the margin is drawn where it
    // is; the cut ones sit between those and the top.
    r.cutAboveMs = anyBeyond ? r.axis.max / (1.0 + kReactionHeadroom) : std::numeric_limits<double>::infinity();
    r.cutAtMs = r.axis.max * (1.0 - kEdgeMargin / 2.0);
    return r;
}

// Tries steps 1, 2, 5, 10, 20 and so on until games / step is at most 8. For 45 games 5 still
// gives 9, so the step is 10 and the ticks fall on 10, 20, 30, 40.
AxisData GameAxis(int games)
{
    const int n = std::max(games, 1);
    double step = 1.0;
    // The inner break leaves only the inner loop; the outer condition then sees the accepted step
    // and ends as well.
    for (double magnitude = 1.0; n / step > 8.0; magnitude *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            step = m * magnitude;
            if (n / step <= 8.0)
                break;
        }
    }
    AxisData a;
    // Under a whole game before the first, so that no "0" tick shows.
    const double pad = std::max(0.5, kEdgeMargin * n);
    // The left pad is capped at 0.9, so the axis starts at 0.1 or later, while the right one grows
    // with the number of games: 45 games give 0.1..47.7.
    a.min = 1.0 - std::min(pad, 0.9);
    a.max = double(n) + pad;
    a.tickAnchor = step;
    a.tickInterval = step;
    a.ticks = 0;
    a.labelFormat = QStringLiteral("%d");
    return a;
}

StatsPlots::StatsPlots(QFont font)
    : m_font(std::move(font))
{
}

int StatsPlots::averageWindow(qsizetype games)
{
    // Whole-number division makes the window move in tens: 599 games give 10, 600 give 20, and
    // 3000 or more give 100. No games at all are clamped up to 10.
    return std::clamp(int(games / 300) * 10, kRecentGames, 100);
}

// Goes through the answers twice: first for the intervals and the last time, then, with the range
// known, to sort each answer into exactly one series.
ChartData StatsPlots::answerChart(const game::FinishedGame &game) const
{
    SeriesData congruent, incongruent, wrong, cut;
    congruent.name = QStringLiteral("一致");
    congruent.colour = kCongruent;
    incongruent.name = QStringLiteral("不一致");
    incongruent.colour = kIncongruent;
    wrong.name = QStringLiteral("誤答");
    wrong.colour = kWrong;
    wrong.marker = Marker::Cross;
    wrong.size = 9.0;
    congruent.size = incongruent.size = 6.5;
    cut.name = QStringLiteral("範囲外（上端）");
    cut.colour = kCutMark;
    cut.marker = Marker::Triangle;
    cut.size = 9.0;

    std::vector<double> intervals;
    intervals.reserve(game.answers.size());
    double lastSecond = 0.0;
    for (const game::AnswerRecord &a : game.answers) {
        intervals.push_back(double(a.intervalMs));
        lastSecond = std::max(lastSecond, double(a.sinceStartMs) / 1000.0);
    }
    const ReactionRange range = ChooseReactionRange(intervals);
    for (const game::AnswerRecord &a : game.answers) {
        const double x = double(a.sinceStartMs) / 1000.0;
        // The order of these tests matters. A cut answer becomes a triangle even if it was wrong,
        // and a wrong one is a cross whatever its condition, so the two condition series hold
        // right answers only.
        if (double(a.intervalMs) > range.cutAboveMs)
            cut.points.append(QPointF(x, range.cutAtMs));
        else if (!a.right)
            wrong.points.append(QPointF(x, double(a.intervalMs)));
        else if (a.congruent())
            congruent.points.append(QPointF(x, double(a.intervalMs)));
        else
            incongruent.points.append(QPointF(x, double(a.intervalMs)));
    }

    // Five minutes with a margin at both ends, ticks every 50 s from 0.
    AxisData x;
    x.title = QStringLiteral("ゲーム開始からの時間（秒）");
    const double seconds = std::max(300.0, lastSecond);
    // The margin is a third of kEdgeMargin, 2 % at each end: a game of 300 s runs from -6 to 306.
    x.min = -kEdgeMargin / 3.0 * seconds;
    x.max = seconds * (1.0 + kEdgeMargin / 3.0);
    x.tickAnchor = 0.0;
    x.tickInterval = 50.0;

    // Each condition's median across the whole game, over the answers.
    const common::StroopFigures stats = game::FiguresOf(game.answers);
    // Reads x.min and x.max by reference, so the axis must be finished before the first call.
    // Without a finite median the line keeps its name but has no points.
    auto medianLine = [&](const QString &name, const QColor &colour, const std::optional<double> &median) {
        SeriesData line = Line(name, colour, 2.0);
        line.dashed = true;
        if (median && std::isfinite(*median))
            line.points = {QPointF(x.min, *median), QPointF(x.max, *median)};
        return line;
    };

    ChartData plot;
    plot.objectName = QStringLiteral("AnswerChart");
    plot.title = QStringLiteral("回答ごとの反応時間");
    plot.font = m_font;
    plot.x = x;
    plot.y = Axis(QStringLiteral("反応時間（ms）"), range.axis);
    plot.series = {congruent,
                   incongruent,
                   wrong,
                   medianLine(QStringLiteral("一致の中央値"), kCongruent.darker(135), stats.congruent.medianMs),
                   medianLine(QStringLiteral("不一致の中央値"), kIncongruent.darker(135), stats.incongruent.medianMs)};
    // Added last and only when used, so a game without cut answers does not list the series.
    if (!cut.points.isEmpty())
        plot.series.append(cut);
    return plot;
}

StatsPlots::ModePlots StatsPlots::modePlots(const QList<game::GameSummary> &games, qint32 mode) const
{
    ModePlots m;
    // The window depends on how many games this mode has, not on the length of the whole list, and
    // ComputeModeHistory needs it.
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
    constexpr double kNone = std::numeric_limits<double>::infinity();
    // Each pair starts inverted, so the first figure replaces both ends, and a pair that stays
    // inverted tells PaddedRange there was none.
    double lo = kNone, hi = -kNone, ilo = kNone, ihi = -kNone;
    // Game number on x: games played on one evening spread evenly.
    for (qsizetype i = 0; i < h.points.size(); ++i) {
        const game::ModePoint &p = h.points[i];
        const double n = double(i + 1);
        if (std::isfinite(p.score)) {
            scores.points.append(QPointF(n, p.score));
            // The average comes ready from the history; only the scores themselves stretch the
            // axis.
            average.points.append(QPointF(n, p.movingAverage));
            lo = std::min(lo, p.score);
            hi = std::max(hi, p.score);
        }
        // A game without a figure is skipped but keeps its number, so the later points stay in
        // line with the score chart.
        if (p.interferenceMs && std::isfinite(*p.interferenceMs)) {
            interference.points.append(QPointF(n, *p.interferenceMs));
            ilo = std::min(ilo, *p.interferenceMs);
            ihi = std::max(ihi, *p.interferenceMs);
        }
    }
    AxisData gameAxis = GameAxis(h.games);
    gameAxis.title = QStringLiteral("ゲーム（古い順）");

    m.score.objectName = QStringLiteral("ScoreChart%1").arg(mode);
    m.score.title = QStringLiteral("得点の推移");
    m.score.font = m_font;
    m.score.x = gameAxis;
    m.score.y = Axis(QStringLiteral("得点"), PaddedRange(lo, hi, 0.0, 10.0, 5));
    m.score.series = {scores, average};

    // The interference's average runs over the games that have one.
    SeriesData interferenceAverage = Line(averageName, kIncongruent.darker(140), 2.4);
    // The window counts figures, not games: where some games have none, an average over 10 figures
    // reaches back over more than 10 games.
    interferenceAverage.points = Averaged(interference.points, m.window);
    SeriesData zero = Line(QString(), kZeroLine, 1.0);
    zero.dashed = true;
    zero.inLegend = false;
    // Runs from edge to edge of gameAxis, which the interference and sequence charts both use, so
    // one series serves both.
    zero.points = {QPointF(gameAxis.min, 0.0), QPointF(gameAxis.max, 0.0)};
    m.interference.objectName = QStringLiteral("InterferenceChart%1").arg(mode);
    m.interference.title = QStringLiteral("干渉（不一致と一致の中央値の差）の推移");
    m.interference.font = m_font;
    m.interference.x = m.score.x;
    // Keeps -50..100 in view, so that small differences are not blown up to the full height. With
    // no figures the axis is exactly that, in steps of 50.
    m.interference.y = Axis(QStringLiteral("ms"), PaddedRange(ilo, ihi, -50.0, 100.0, 5));
    m.interference.series = {zero, interference, interferenceAverage};

    // The two sequence measures: each game's figure as a dot, the moving
    // average over the games that have one as a line.
    SeriesData sequenceDots = GameDots(kSequenceLine.lighter(150));
    SeriesData postErrorDots = GameDots(kPostErrorLine.lighter(150));
    double slo = kNone, shi = -kNone;
    for (qsizetype i = 0; i < h.points.size(); ++i) {
        const game::ModePoint &p = h.points[i];
        const double n = double(i + 1);
        // Pairs each figure with a pointer to its series, so the append reaches the series outside
        // the loop and not a copy. Both measures share slo and shi because they share one axis.
        for (const auto &[figure, dots] : {std::pair{p.sequenceEffectMs, &sequenceDots},
                                           std::pair{p.postErrorSlowingMs, &postErrorDots}}) {
            if (figure && std::isfinite(*figure)) {
                dots->points.append(QPointF(n, *figure));
                slo = std::min(slo, *figure);
                shi = std::max(shi, *figure);
            }
        }
    }
    SeriesData sequenceAverage = Line(QStringLiteral("一致系列効果"), kSequenceLine, 2.4);
    sequenceAverage.points = Averaged(sequenceDots.points, m.window);
    SeriesData postErrorAverage = Line(QStringLiteral("エラー後減速"), kPostErrorLine, 2.4);
    postErrorAverage.points = Averaged(postErrorDots.points, m.window);
    m.sequence.objectName = QStringLiteral("SequenceChart%1").arg(mode);
    m.sequence.title = QStringLiteral("一致系列効果とエラー後減速の推移");
    m.sequence.font = m_font;
    m.sequence.x = gameAxis;
    m.sequence.y = Axis(QStringLiteral("ms"), PaddedRange(slo, shi, -50.0, 100.0, 5));
    // The dots come before the averages so that the lines lie over them.
    m.sequence.series = {zero, sequenceDots, postErrorDots, sequenceAverage, postErrorAverage};
    return m;
}

} // namespace stats
