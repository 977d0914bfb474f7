#pragma once

#include <QColor>
#include <QFont>
#include <QList>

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

class StatsPlots
{
public:
    // font: of the charts' labels, legend and title.
    explicit StatsPlots(QFont font = QFont());

    // Every answer of one game against the time it was given: right answers
    // by condition (一致, 不一致), wrong ones as crosses (誤答). x is seconds
    // since the start (0 to 300), y the reaction time in ms.
    ChartData answerChart(const game::FinishedGame &game) const;

    // One mode's games over time: the score and the interference of each
    // game with their moving averages, the game's number (oldest first) on x.
    struct ModePlots {
        game::ModeHistory history; // the mode's games, oldest first
        int window = 0;            // games in the moving average
        ChartData score;           // 得点, 移動平均
        ChartData interference;    // a zero line, 干渉, 移動平均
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
