#pragma once

#include "common/Evidence.h"
#include "common/StroopFigures.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>
#include <vector>

// A registered game seen as a colour-word (Stroop) test: every answer with
// the question it answered, and per condition (一致: word and ink agree,
// 不一致: they differ) the answers, the accuracy and the median reaction
// time of the right answers. The interference is how much longer the
// differing questions took: median 不一致 minus median 一致. The figures
// come from StroopFiguresOf, as the game's own record has them.
namespace common {

struct StroopAnswer {
    int n = 0;                // 1-based
    qint64 sinceStartMs = 0;  // sum of the intervals up to this answer
    Question question;
    bool enterKey = false;
    bool right = false;
    qint64 intervalMs = 0;    // the reaction time
    double value = 0.0;       // what it did to the score
};

struct StroopProfile {
    std::vector<StroopAnswer> answers;
    ConditionFigures congruent;   // 一致
    ConditionFigures incongruent; // 不一致
    // Median 不一致 minus median 一致 in ms; none unless both conditions
    // have at least kMinimumPerGroup right answers.
    std::optional<double> interferenceMs;
};

// The profile of a game played in the given mode (4 or 3).
StroopProfile ProfileOf(const GameEvidence &evidence, int mode);
// The same from the game's replay, when the caller has it already.
StroopProfile ProfileOf(const GameEvidence &evidence, const ReplayResult &replay);
// The same from the evidence's written form; none when the text is empty
// or cannot be read.
std::optional<StroopProfile> ProfileOfEvidence(QByteArrayView text, int mode);

// The profile's interferenceMs alone, for a caller that stores it with
// the game and needs nothing else of the profile.
std::optional<double> InterferenceMsOf(const GameEvidence &evidence, const ReplayResult &replay);

} // namespace common
