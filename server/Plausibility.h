#pragma once

#include "common/GameReplay.h"

#include <QString>

#include <optional>
#include <span>

// Whether a replayed game could have been played by a person. A right
// answer needs the word and its ink to be seen and compared; answers faster
// than that are guesses, and a guess is right at most as often as the more
// frequent of "agree" and "differ" comes up. A game whose fast answers are
// right far more often than that, or whose right answers come faster than
// people compare a word with its ink, is held for a moderator.
namespace server {

struct PlausibilityRules {
    // Answers after fewer ms than this are guesses.
    int fastMs = 150;
    // False-alarm rate of the test on fast answers: a game is held when its
    // fast answers are right this unlikely often for a guesser.
    double fastAlpha = 1e-6;
    // The median interval of a game's right answers that are not guesses
    // must reach this...
    int minMedianMs = 250;
    // ...once the game has at least this many of them.
    int medianMinRight = 20;
};

// One threshold: its option, what it bounds, why, and where the figure
// comes from. The README carries the same table.
struct Threshold {
    const char *option;
    const char *bound;
    const char *reason;
    const char *source;
};
std::span<const Threshold> Thresholds();

// The chance that a guess is right in a mode: word and ink are drawn
// independently from `mode` colours, so they agree with probability
// 1/mode, and always answering the more frequent case is right with the
// larger of 1/mode and 1 - 1/mode.
double GuessRate(int mode);

// P(X >= right) for X binomial(n, p).
double BinomialUpperTail(int n, int right, double p);

struct PlausibilityVerdict {
    bool human = true;
    QString reason; // why not, for moderators; empty when human
};
PlausibilityVerdict JudgePlausibility(const common::ReplayResult &replay,
                                      std::span<const common::KeyAnswer> answers, int mode,
                                      const PlausibilityRules &rules);

} // namespace server
