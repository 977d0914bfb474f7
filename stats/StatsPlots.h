#pragma once

#include <QColor>
#include <QFont>
#include <QList>

#include <vector>

#include "game/AnswerLog.h"
#include "game/Stats.h"
#include "stats/ChartData.h"

// The charts of the statistics window as plain data for the chart module:
// their series, axes, names and colours. No widgets; the window lays the
// charts out.
namespace stats {

// Colours of the two conditions, the same on every chart and in the table.
inline const QColor kCongruentColour(0x2F, 0x6F, 0xD0);
inline const QColor kIncongruentColour(0xE8, 0x84, 0x1A);

// An axis range with round tick values covering lo..hi in at most maxSteps
// steps of 1, 2, 2.5 or 5 times a power of ten.
struct NiceRange {
    double min = 0.0;
    double max = 1.0;
    int ticks = 2; // tick lines including both ends
};
NiceRange MakeNiceRange(double lo, double hi, int maxSteps = 6);

// Room left between a chart's outermost figures and the edge of its plot, as
// a share of the axis's span, so that no marker or line end is cut in half.
inline constexpr double kEdgeMargin = 0.06;

// A nice range over keepLo..keepHi (always shown, such as zero) and the
// figures dataLo..dataHi with kEdgeMargin of the span beyond them. With no
// figures (dataLo > dataHi) the range covers keepLo..keepHi alone.
NiceRange PaddedRange(double dataLo, double dataHi, double keepLo, double keepHi, int maxSteps);

// The reaction-time axis of one game, chosen from the bulk of its answers so
// that a pause does not squash the rest into the bottom of the chart. Answers
// beyond the far-out fence (the upper quartile plus three times the
// interquartile range, at least twice the median) do not stretch the axis;
// the axis runs from 0 to a round figure at least kEdgeMargin above the
// slowest of the rest (and at least to 1000 ms). Answers too slow for it are
// drawn at cutAtMs, just under the top, and marked as cut.
struct ReactionRange {
    NiceRange axis;
    double cutAboveMs = 0.0; // answers slower than this are cut; infinite when none is
    double cutAtMs = 0.0;    // where a cut answer is drawn
};
ReactionRange ChooseReactionRange(std::vector<double> intervalsMs);

// The game-number axis of a mode's charts: whole game numbers from 1 (never
// a game 0), in steps of 1, 2, 5, 10, 20, 50 ... so that at most 8 show, with
// room beyond the first and last game.
AxisData GameAxis(int games);

class StatsPlots
{
public:
    // font: of the charts' labels, legend and title.
    explicit StatsPlots(QFont font = QFont());

    // Every answer of one game against the time it was given: right answers
    // by condition (一致, 不一致), wrong ones as crosses (誤答), each
    // condition's median as a dashed line across the game (一致の中央値,
    // 不一致の中央値), and answers beyond the axis (ChooseReactionRange) as
    // triangles at its top (範囲外). x is seconds since the start (0 to
    // 300), y the reaction time in ms.
    ChartData answerChart(const game::FinishedGame &game) const;

    // One mode's games over time: the score and the interference of each
    // game with their moving averages, the game's number (oldest first) on x.
    struct ModePlots {
        game::ModeHistory history; // the mode's games, oldest first
        int window = 0;            // games in the moving average
        ChartData score;           // 得点, 移動平均
        ChartData interference;    // a zero line, 干渉, 移動平均
        // A zero line, each game's congruency sequence effect and post-error
        // slowing as dots (out of the legend), and their moving averages
        // over `window` games as lines named 一致系列効果 and エラー後減速.
        ChartData sequence;
    };
    // games: every finished game, oldest first, of any mode.
    ModePlots modePlots(const QList<game::GameSummary> &games, qint32 mode) const;

    // Games in the moving average of a mode with this many games: 10, and
    // 10 more for every 300 games from 600 on, at most 100, so that a long
    // record still shows its trend.
    static int averageWindow(qsizetype games);

    // Games in the window's summary of recent play.
    static constexpr int kRecentGames = 10;

private:
    QFont m_font;
};

} // namespace stats
