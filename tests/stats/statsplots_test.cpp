// The statistics window's chart data without the window: the reaction-time
// chart of one game and each mode's score and interference over the games,
// with the moving averages as game/Stats defines them.
#include "stats/StatsPlots.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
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
    ASSERT_EQ(plot.series.size(), 3);
    for (const auto &[name, points] : expected) {
        SCOPED_TRACE(name.toStdString());
        const SeriesData *s = Find(plot, name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->points, points);
    }
    EXPECT_EQ(Find(plot, QStringLiteral("誤答"))->marker, stats::Marker::Cross);
    EXPECT_EQ(Find(plot, QStringLiteral("一致"))->colour, stats::kCongruentColour);

    // Five minutes on x; y reaches past the slowest answer (1200 ms * 1.05)
    // to a round figure.
    EXPECT_EQ(plot.x.min, 0.0);
    EXPECT_EQ(plot.x.max, 300.0);
    EXPECT_EQ(plot.y.min, 0.0);
    EXPECT_EQ(plot.y.max, 1500.0);

    // No answers, or only quick ones: the axis still shows a second.
    const ChartData empty = StatsPlots().answerChart(game::FinishedGame());
    for (const SeriesData &s : empty.series)
        EXPECT_TRUE(s.points.isEmpty());
    EXPECT_EQ(empty.y.max, 1000.0);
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
