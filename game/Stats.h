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

    // How one answer shapes the next. Both measures look at pairs of
    // consecutive answers of the game (the first answer has none before it)
    // and, like the reaction times above, time right answers only, by their
    // medians, so that one long pause moves them no more than any other slow
    // answer does.
    //
    // Congruency sequence effect: the interference (median 不一致 minus
    // median 一致) among answers that follow a right 一致 answer, minus the
    // interference among answers that follow a right 不一致 answer. Answers
    // after a wrong one are left out, so that the slowing after an error does
    // not mix into it. Positive: after meeting a conflict the player is less
    // disturbed by the next one. Empty unless each of the four pairs
    // (一致→一致, 一致→不一致, 不一致→一致, 不一致→不一致) has at least
    // kMinimumPairs right answers.
    std::optional<double> afterCongruentInterferenceMs;
    std::optional<double> afterIncongruentInterferenceMs;
    std::optional<double> sequenceEffectMs;

    // Post-error slowing: the median reaction time of right answers that
    // follow a wrong answer minus that of right answers that follow a right
    // answer, whatever their condition. Empty unless both groups have at
    // least kMinimumPairs right answers.
    std::optional<double> afterWrongMedianMs;
    std::optional<double> afterRightMedianMs;
    std::optional<double> postErrorSlowingMs;
};

// Right answers each median of the two sequence measures needs at least.
inline constexpr int kMinimumPairs = 5;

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
    std::optional<double> sequenceEffectMs;   // GameStats::sequenceEffectMs
    std::optional<double> postErrorSlowingMs; // GameStats::postErrorSlowingMs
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

// "412 ms", "—" for an empty figure. Whole milliseconds.
QString FormatMs(const std::optional<double> &ms);
// "97%", "—" for an empty figure (rounded down, as the game's own label).
QString FormatAccuracy(const std::optional<double> &accuracy);

} // namespace game
