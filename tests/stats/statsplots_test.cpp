// The statistics window's chart data without the window: the reaction-time
// chart of one game and each mode's score and interference over the games,
// with the moving averages as game/Stats defines them.
#include "stats/StatsPlots.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

using game::AnswerRecord;
using game::GameSummary;
using stats::ChartData;
using stats::SeriesData;
using stats::StatsPlots;

const SeriesData *Find(const ChartData &plot, const QString &name)
{
    for (const SeriesData &s : plot.series)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::vector<double> Ys(const QList<QPointF> &points)
{
    std::vector<double> out;
    for (const QPointF &p : points)
        out.push_back(p.y());
    return out;
}

AnswerRecord AnswerAt(qint64 atMs, bool congruent, bool right, qint64 intervalMs)
{
    AnswerRecord a;
    a.sinceStartMs = atMs;
    a.word = 0;
    a.ink = congruent ? 0 : 1;
    a.right = right;
    a.intervalMs = intervalMs;
    return a;
}

GameSummary Summary(qint64 id, int mode, double score, std::optional<double> interferenceMs)
{
    GameSummary g;
    g.id = id;
    g.mode = mode;
    g.started = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone(9 * 3600)).addSecs(600 * id);
    g.score = score;
    g.interferenceMs = interferenceMs;
    return g;
}

TEST(StatsPlots, AnswerChartPutsEachAnswerInItsSeries)
{
    game::FinishedGame g;
    g.answers = {AnswerAt(1000, true, true, 400), AnswerAt(1500, false, true, 700), AnswerAt(2700, false, false, 300),
                 AnswerAt(4200, true, false, 1200), AnswerAt(299000, true, true, 600)};
    QFont font;
    font.setPixelSize(11);
    const ChartData plot = StatsPlots(font).answerChart(g);
    EXPECT_EQ(plot.objectName, QStringLiteral("AnswerChart"));
    EXPECT_EQ(plot.font, font);

    const std::map<QString, QList<QPointF>> expected = {
        {QStringLiteral("一致"), {{1.0, 400}, {299.0, 600}}},
        {QStringLiteral("不一致"), {{1.5, 700}}},
        {QStringLiteral("誤答"), {{2.7, 300}, {4.2, 1200}}},
    };
    // The three kinds of answer and the two medians; nothing is cut.
    ASSERT_EQ(plot.series.size(), 5);
    EXPECT_EQ(Find(plot, QStringLiteral("範囲外（上端）")), nullptr);
    for (const auto &[name, points] : expected) {
        SCOPED_TRACE(name.toStdString());
        const SeriesData *s = Find(plot, name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->points, points);
    }
    EXPECT_EQ(Find(plot, QStringLiteral("誤答"))->marker, stats::Marker::Cross);
    EXPECT_EQ(Find(plot, QStringLiteral("一致"))->colour, stats::kCongruentColour);

    // Five minutes on x, with room beyond both ends and ticks every 50 s
    // from 0; y reaches past the slowest answer (1200 ms) to a round figure.
    EXPECT_LT(plot.x.min, 0.0);
    EXPECT_GT(plot.x.max, 300.0);
    EXPECT_EQ(plot.x.tickAnchor, 0.0);
    EXPECT_EQ(plot.x.tickInterval, 50.0);
    EXPECT_EQ(plot.y.min, 0.0);
    EXPECT_EQ(plot.y.max, 1500.0);

    // Medians of the right answers: 一致 400 and 600, 不一致 700.
    const SeriesData *congruentMedian = Find(plot, QStringLiteral("一致の中央値"));
    const SeriesData *incongruentMedian = Find(plot, QStringLiteral("不一致の中央値"));
    ASSERT_TRUE(congruentMedian && incongruentMedian);
    EXPECT_EQ(congruentMedian->points, (QList<QPointF>{{plot.x.min, 500.0}, {plot.x.max, 500.0}}));
    EXPECT_EQ(incongruentMedian->points, (QList<QPointF>{{plot.x.min, 700.0}, {plot.x.max, 700.0}}));
    EXPECT_EQ(congruentMedian->kind, stats::SeriesKind::Line);

    // No answers, or only quick ones: the axis still shows a second.
    const ChartData empty = StatsPlots().answerChart(game::FinishedGame());
    for (const SeriesData &s : empty.series)
        EXPECT_TRUE(s.points.isEmpty());
    EXPECT_EQ(empty.y.max, 1000.0);
}

// A game of 400 answers between 450 and 849 ms with one 8-second pause: the
// axis follows the answers, not the pause, which is drawn at the top and
// marked as cut.
TEST(StatsPlots, APauseDoesNotStretchTheReactionTimeAxis)
{
    game::FinishedGame g;
    qint64 at = 0;
    for (int i = 0; i < 400; ++i) {
        const qint64 ms = i == 200 ? 8000 : 450 + (i * 37) % 400;
        at += ms;
        g.answers.push_back(AnswerAt(at, i % 4 == 0, i % 25 != 7, ms));
    }
    const ChartData plot = StatsPlots().answerChart(g);
    EXPECT_EQ(plot.y.min, 0.0);
    EXPECT_LE(plot.y.max, 1000.0);

    const SeriesData *cut = Find(plot, QStringLiteral("範囲外（上端）"));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->marker, stats::Marker::Triangle);
    ASSERT_EQ(cut->points.size(), 1);
    EXPECT_EQ(cut->points[0].x(), double(g.answers[200].sinceStartMs) / 1000.0);
    // Drawn inside the plot, above every other answer, with room to the top.
    const double cutAt = cut->points[0].y();
    EXPECT_LT(cutAt, plot.y.max);
    double highest = 0.0;
    qsizetype drawn = 0;
    for (const QString name : {QStringLiteral("一致"), QStringLiteral("不一致"), QStringLiteral("誤答")}) {
        for (const QPointF &p : Find(plot, name)->points) {
            highest = std::max(highest, p.y());
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 399);
    EXPECT_EQ(highest, 849.0);
    EXPECT_GT(cutAt, highest);
    EXPECT_GE(plot.y.max - highest, stats::kEdgeMargin * plot.y.max);
}

TEST(StatsPlots, TheReactionRangeFollowsTheBulkOfTheAnswers)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *label;
        std::vector<double> ms;
        double axisMax;
        bool cut;
    } cases[] = {
        {"no answers", {}, 1000, false},
        {"quick answers: a second at least", {300, 320, 340, 360}, 1000, false},
        {"three answers cannot tell a pause", {400, 500, 8000}, 10000, false},
        {"a pause among steady answers", {400, 420, 440, 460, 480, 500, 8000}, 1000, true},
        // Quartiles 675 and 1150: the fence is 2575, so 2100 stays.
        {"a slow player's spread is kept", {500, 600, 700, 800, 900, 1000, 1600, 2100}, 2500, false},
        {"several pauses", {500, 510, 520, 530, 540, 550, 560, 570, 9000, 12000}, 1000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const stats::ReactionRange r = stats::ChooseReactionRange(c.ms);
        EXPECT_EQ(r.axis.min, 0.0);
        EXPECT_EQ(r.axis.max, c.axisMax);
        EXPECT_EQ(r.cutAboveMs < inf, c.cut);
        for (double v : c.ms) {
            if (v > r.cutAboveMs)
                continue;
            // Every answer drawn where it is has the margin above it, and the
            // cut ones are drawn above all of them.
            EXPECT_LE(v, r.axis.max * (1.0 - stats::kEdgeMargin)) << v;
            EXPECT_LT(v, r.cutAtMs) << v;
        }
        EXPECT_LT(r.cutAtMs, r.axis.max);
    }
}

TEST(StatsPlots, ExtremesKeepAMarginFromThePlotsEdge)
{
    const struct {
        double dataLo, dataHi, keepLo, keepHi;
    } cases[] = {
        {15, 15, 0, 10},      // one game of 15 points
        {-400, 120, -50, 100}, // an interference of -400 ms
        {0, 100, 0, 10},      // a round figure at the top
        {-37, 45, 0, 10},
        {3, 3, -50, 100},     // inside the kept range
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataLo << ".." << c.dataHi);
        const stats::NiceRange r = stats::PaddedRange(c.dataLo, c.dataHi, c.keepLo, c.keepHi, 5);
        const double room = stats::kEdgeMargin * (r.max - r.min) * 0.9;
        EXPECT_GE(r.max - c.dataHi, room);
        EXPECT_GE(c.dataLo - r.min, room);
        EXPECT_LE(r.min, c.keepLo);
        EXPECT_GE(r.max, c.keepHi);
    }
    // No figures: the kept range alone.
    const double inf = std::numeric_limits<double>::infinity();
    const stats::NiceRange none = stats::PaddedRange(inf, -inf, -50, 100, 5);
    EXPECT_EQ(none.min, -50.0);
    EXPECT_EQ(none.max, 100.0);
}

TEST(StatsPlots, TheGameAxisCountsWholeGamesFromOne)
{
    const struct {
        int games;
        double interval;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 5}, {40, 5}, {41, 10}, {100, 20},
                 {1000, 200}, {10000, 2000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.games);
        const stats::AxisData a = stats::GameAxis(c.games);
        const int n = std::max(c.games, 1);
        EXPECT_EQ(a.tickInterval, c.interval);
        EXPECT_EQ(a.tickAnchor, c.interval); // ticks on whole multiples: 1, 2, 3 ... or 5, 10 ...
        // Room before the first game and after the last, but no game 0.
        EXPECT_GT(a.min, 0.0);
        EXPECT_LE(a.min, 0.5);
        EXPECT_GE(a.max, n + 0.5);
        EXPECT_LE((a.max - a.min) / a.tickInterval, 9.0);
    }
}

TEST(StatsPlots, SequenceMeasuresOverTheGames)
{
    QList<GameSummary> games;
    for (int i = 0; i < 12; ++i) {
        GameSummary g = Summary(i + 1, 4, 100.0, 50.0);
        if (i % 2 == 0)
            g.sequenceEffectMs = 10.0 * i;
        if (i % 3 == 0)
            g.postErrorSlowingMs = -400.0 + i;
        games.append(g);
    }
    const StatsPlots::ModePlots m = StatsPlots().modePlots(games, 4);
    EXPECT_EQ(m.sequence.objectName, QStringLiteral("SequenceChart4"));
    EXPECT_EQ(m.sequence.x.min, m.score.x.min);
    EXPECT_EQ(m.sequence.x.max, m.score.x.max);

    QList<QPointF> sequencePoints, postErrorPoints;
    for (int i = 0; i < 12; ++i) {
        if (games[i].sequenceEffectMs)
            sequencePoints.append(QPointF(i + 1, *games[i].sequenceEffectMs));
        if (games[i].postErrorSlowingMs)
            postErrorPoints.append(QPointF(i + 1, *games[i].postErrorSlowingMs));
    }
    const SeriesData *sequence = Find(m.sequence, QStringLiteral("一致系列効果"));
    const SeriesData *postError = Find(m.sequence, QStringLiteral("エラー後減速"));
    ASSERT_TRUE(sequence && postError);
    EXPECT_EQ(Ys(sequence->points), game::MovingAverage(Ys(sequencePoints), 10));
    EXPECT_EQ(Ys(postError->points), game::MovingAverage(Ys(postErrorPoints), 10));
    // Each game's own figure as a dot of the same run, out of the legend.
    int dotSeries = 0;
    for (const SeriesData &s : m.sequence.series) {
        if (s.kind == stats::SeriesKind::Points) {
            EXPECT_FALSE(s.inLegend);
            EXPECT_TRUE(s.points == sequencePoints || s.points == postErrorPoints);
            ++dotSeries;
        }
    }
    EXPECT_EQ(dotSeries, 2);
    // The lowest figure, -400 ms, keeps a margin from the bottom.
    EXPECT_LT(m.sequence.y.min, -400.0 - stats::kEdgeMargin * (m.sequence.y.max - m.sequence.y.min) * 0.9);
}

TEST(StatsPlots, ModeChartsFollowTheGamesWithTheGamesMovingAverage)
{
    // Mode 4: twenty games, every third without an interference figure;
    // figures with no short decimal form, so that a sum kept running over
    // the points would drift from the sum taken afresh. Mode 3: one game.
    QList<GameSummary> games;
    for (int i = 0; i < 20; ++i) {
        const double score = -37.3 + (i * 7919 % 113) * 0.7;
        std::optional<double> interference;
        if (i % 3 != 2)
            interference = 12.1 + (i * 31 % 17) * 3.3;
        games.append(Summary(i + 1, 4, score, interference));
    }
    games.append(Summary(100, 3, 5.0, std::nullopt));

    const StatsPlots::ModePlots m = StatsPlots().modePlots(games, 4);
    EXPECT_EQ(m.window, 10);
    EXPECT_EQ(m.history.games, 20);
    EXPECT_EQ(m.score.objectName, QStringLiteral("ScoreChart4"));
    EXPECT_EQ(m.interference.objectName, QStringLiteral("InterferenceChart4"));
    const QString averageName = QStringLiteral("移動平均（10 ゲーム）");

    const SeriesData *scores = Find(m.score, QStringLiteral("得点"));
    const SeriesData *scoreAverage = Find(m.score, averageName);
    ASSERT_TRUE(scores && scoreAverage);
    ASSERT_EQ(scores->points.size(), 20);
    std::vector<double> scoreValues;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(scores->points[i], QPointF(i + 1, games[i].score));
        scoreValues.push_back(games[i].score);
    }
    EXPECT_EQ(Ys(scoreAverage->points), game::MovingAverage(scoreValues, 10));

    // The interference and its average run over the games that have one,
    // each at its game's number.
    const SeriesData *interference = Find(m.interference, QStringLiteral("干渉"));
    const SeriesData *interferenceAverage = Find(m.interference, averageName);
    ASSERT_TRUE(interference && interferenceAverage);
    std::vector<double> interferenceValues;
    QList<QPointF> interferencePoints;
    for (int i = 0; i < 20; ++i) {
        if (games[i].interferenceMs) {
            interferencePoints.append(QPointF(i + 1, *games[i].interferenceMs));
            interferenceValues.push_back(*games[i].interferenceMs);
        }
    }
    EXPECT_EQ(interference->points, interferencePoints);
    EXPECT_EQ(Ys(interferenceAverage->points), game::MovingAverage(interferenceValues, 10));
    ASSERT_EQ(interferenceAverage->points.size(), interferencePoints.size());
    for (qsizetype i = 0; i < interferencePoints.size(); ++i)
        EXPECT_EQ(interferenceAverage->points[i].x(), interferencePoints[i].x());

    // The dashed zero line spans the x axis; both charts share it.
    const SeriesData &zero = m.interference.series.first();
    EXPECT_TRUE(zero.dashed);
    EXPECT_FALSE(zero.inLegend);
    EXPECT_EQ(zero.points, (QList<QPointF>{{m.score.x.min, 0.0}, {m.score.x.max, 0.0}}));
    EXPECT_EQ(m.interference.x.max, m.score.x.max);
    EXPECT_GE(m.score.x.max, 20.0);
    EXPECT_LE(m.interference.y.min, -50.0);
    EXPECT_GE(m.interference.y.max, 100.0);

    const StatsPlots::ModePlots three = StatsPlots().modePlots(games, 3);
    EXPECT_EQ(three.history.games, 1);
    EXPECT_EQ(Find(three.score, QStringLiteral("得点"))->points, (QList<QPointF>{{1.0, 5.0}}));
    EXPECT_TRUE(Find(three.interference, QStringLiteral("干渉"))->points.isEmpty());
    EXPECT_EQ(StatsPlots().modePlots(games, 5).history.games, 0);
}

TEST(StatsPlots, TheAverageSpansMoreGamesInALongRecord)
{
    const std::pair<qsizetype, int> cases[] = {{0, 10},   {1, 10},   {599, 10}, {600, 20},
                                               {899, 20}, {900, 30}, {3000, 100}, {1000000, 100}};
    for (const auto &[games, window] : cases)
        EXPECT_EQ(StatsPlots::averageWindow(games), window) << games << " games";
}

TEST(StatsPlots, NiceRangesCoverTheirFiguresInRoundSteps)
{
    const struct {
        double lo, hi;
        int steps;
        double min, max;
        int ticks;
    } cases[] = {
        {0, 1260, 6, 0, 1500, 7}, {0, 1000, 6, 0, 1000, 6}, {-37, 45, 5, -40, 60, 6},
        {-3, -3, 6, -3, -2, 6},   {0, 20, 8, 0, 20, 9},     {NAN, 3, 6, 0, 1, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const stats::NiceRange r = stats::MakeNiceRange(c.lo, c.hi, c.steps);
        EXPECT_DOUBLE_EQ(r.min, c.min);
        EXPECT_DOUBLE_EQ(r.max, c.max);
        EXPECT_EQ(r.ticks, c.ticks);
    }
}

} // namespace
