#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <span>
#include <vector>

#include "common/GameRules.h"

// A whole game played again from its answers: the questions drawn anew from
// the seed, every key judged, every interval valued, and the counts, score
// and average speed worked out as the game works them out. The ranking
// service uses it to check a registered game against its answers.
namespace common {

// One answer as the game's answer log keeps it: the key pressed and the
// whole milliseconds since the previous answer (or the start) it was
// valued by.
struct KeyAnswer {
    bool enterKey = false; // true: Enter ("they agree"), false: Space
    qint64 intervalMs = 0;
};

struct ReplayedAnswer {
    Question question;  // the question the key answered
    bool right = false;
    double value = 0.0; // what it added to the score (negative when wrong), as the answer log keeps it
};

struct ReplayResult {
    qint32 right = 0;
    qint32 wrong = 0;
    double score = 0.0;
    // The average speed of a game played to its end, as the results dialog
    // shows it and the score record carries it.
    QString speedText;
    std::vector<ReplayedAnswer> answers;
};

// Replays a game played to its end in the given mode (4 or 3). The answers
// are placed on the game clock by the sum of their intervals, with tick n
// at n * kTickMs: an answer from the tick before the last on is counted in
// the score but not in the average speed the results dialog shows.
ReplayResult ReplayGame(std::uint32_t seed, int mode, std::span<const KeyAnswer> answers);

} // namespace common
