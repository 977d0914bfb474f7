#pragma once

#include "common/StroopFigures.h"
#include "game/AnswerLog.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Statistics of the player's record: plain computations, no widgets. Reaction
// time is the interval an answer was valued by (the question appears as the
// previous answer is given). The figures themselves come from the
// colour-word arithmetic the ranking shares (common/StroopFigures.h); where
// there is nothing to measure a figure is empty, never NaN.
namespace game {

// A game's answers as the colour-word arithmetic takes them: one run, every
// answer given, its interval as the reaction time.
std::vector<common::StroopTrial> TrialsOf(const std::vector<AnswerRecord> &answers);
// The colour-word figures of a game's answers.
common::StroopFigures FiguresOf(const std::vector<AnswerRecord> &answers);
// One plain Japanese sentence about the interference (or why there is none).
QString InterferenceSentence(const common::StroopFigures &figures);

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
    // Median based: sequence.effect and postError.afterErrorMinusAfterCorrect.
    std::optional<double> sequenceEffectMs;
    std::optional<double> postErrorSlowingMs;
};

// What the summary row of a finished game holds.
GameSummary SummaryOf(const FinishedGame &game);

struct ModePoint {
    QDateTime started;
    double score = 0.0;
    double movingAverage = 0.0;          // of this and up to window-1 earlier games
    std::optional<double> interferenceMs;
    std::optional<double> sequenceEffectMs;
    std::optional<double> postErrorSlowingMs;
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

// "97%", "—" for an empty figure (rounded down, as the game's own label).
QString FormatAccuracy(const std::optional<double> &accuracy);

} // namespace game
