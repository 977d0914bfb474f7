#pragma once

#include "game/AnswerLog.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Statistics of the player's record: plain computations, no widgets. Reaction
// time is the interval an answer was valued by (the question appears as the
// previous answer is given). Where there is nothing to measure a figure is
// empty, never NaN.
namespace game {

struct ConditionStats {
    int answers = 0;                  // every answer in this condition
    int right = 0;
    std::optional<double> accuracy;   // right / answers, 0..1; empty without answers
    // Over right answers only:
    std::optional<double> meanMs;
    std::optional<double> medianMs;
    std::optional<double> sdMs;       // sample standard deviation; needs two
};

struct GameStats {
    ConditionStats congruent;   // 一致: word and ink agree
    ConditionStats incongruent; // 不一致: they differ
    // Median 不一致 minus median 一致 in ms; empty unless both exist.
    std::optional<double> interferenceMs;
    // One plain Japanese sentence about the interference (or why there is none).
    QString sentence;
};

GameStats ComputeGameStats(const std::vector<AnswerRecord> &answers);

// One finished game as the history lists it (no answers).
struct GameSummary {
    qint64 id = 0;
    QDateTime started;
    qint32 mode = 4;
    double score = 0.0;
    qint32 right = 0;
    qint32 wrong = 0;
    QString speedText;
    std::optional<double> interferenceMs;
};

// What the summary row of a finished game holds.
GameSummary SummaryOf(const FinishedGame &game);

struct ModePoint {
    QDateTime started;
    double score = 0.0;
    double movingAverage = 0.0;          // of this and up to window-1 earlier games
    std::optional<double> interferenceMs;
};

struct ModeHistory {
    qint32 mode = 4;
    int games = 0;
    std::optional<double> best;          // highest score
    QList<ModePoint> points;             // oldest first
};

// The moving average of a run of figures: for each, the mean of it and up to
// window-1 figures before it (a window below 1 counts as 1).
std::vector<double> MovingAverage(const std::vector<double> &values, int window);

// games: every finished game, any order and any mode; only `mode`'s are used.
ModeHistory ComputeModeHistory(const QList<GameSummary> &games, qint32 mode, int window = 10);

// "412 ms", "—" for an empty figure. Whole milliseconds.
QString FormatMs(const std::optional<double> &ms);
// "97%", "—" for an empty figure (rounded down, as the game's own label).
QString FormatAccuracy(const std::optional<double> &accuracy);

} // namespace game
