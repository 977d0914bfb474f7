#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

// The colour-word (Stroop) arithmetic: every figure the game's record, the
// ranking's profiles and the study mode show about how a person answered,
// computed here and nowhere else.
//
// A trial shows a colour word in an ink; it is 一致 (congruent) when word
// and ink agree and 不一致 (incongruent) when they differ. Reaction times
// are those of right answers only: a wrong answer's time says little about
// how long reading the word took.
//
// One rule decides whether a figure exists (otherwise it is empty, never NaN):
//  - a figure that describes one condition (its accuracy, mean, median and
//    spread) exists as soon as the condition has what it needs: a trial for
//    the accuracy, a right answer for the mean and median, two for the
//    sample standard deviation;
//  - a figure that compares groups of right answers (the interference, the
//    sequence effects, post-error slowing), and the centre of each group it
//    compares, exists only when every one of those groups has at least
//    kMinimumPerGroup right answers. The median of one or two answers is
//    one slip or one pause, not a trait of the player, and a difference of
//    two such figures says even less.
//
// Sources of the definitions:
//  - interference: Stroop, J. Exp. Psychol. 18 (1935) 643-662; MacLeod,
//    Psychological Bulletin 109 (1991) 163-203.
//  - congruency sequence effect (CSE): Gratton, Coles & Donchin, J. Exp.
//    Psychol. Gen. 121 (1992) 480-506; measured without trials that repeat
//    the previous trial's word or ink, since such repetitions and their
//    learning mimic the effect: Mayr, Awh & Laurey, Nature Neuroscience 6
//    (2003) 450-452; Schmidt & Weissman, PLoS ONE 9 (2014) e102337.
//  - post-error slowing: post-error minus post-correct trials (Rabbitt,
//    J. Exp. Psychol. 71 (1966) 264-272), and post-error minus pre-error
//    trials around the same error, which slow stretches of a session do not
//    bias: Dutilh et al., J. Math. Psychol. 56 (2012) 208-216. Both are
//    inflated in interference tasks when one condition dominates the
//    trials around errors (Derrfuss et al., Behav. Res. Methods 54 (2022)
//    1416-1427); the figures here do not weight the conditions.
//  - split-half reliability: odd against even trials (Pronk et al.,
//    Psychon. Bull. Rev. 29 (2022) 44-54), corrected to the full length by
//    the Spearman-Brown formula 2r / (1 + r). Reliability says how well a
//    figure tells people apart, so it is a correlation across people or
//    sessions, never a figure of one session; Hedge, Powell & Sumner,
//    Behav. Res. Methods 50 (2018) 1166-1186, found the Stroop effect's
//    between-session reliability anywhere from about 0 to .82.
namespace common {

// Right answers every group a comparison looks at needs at least (and
// sessions a reliability needs at least).
inline constexpr int kMinimumPerGroup = 5;

struct StroopTrial {
    int word = 0;          // colour index of the word
    int ink = 0;           // colour index of its ink
    bool answered = true;  // false: no key before the deadline
    bool right = false;    // the key was the right one (never for a trial not answered)
    double rtMs = 0.0;     // from the word's onset to the key; used only when answered
    // Trials of one unbroken run share a number. A pair of consecutive
    // trials counts only within a run: nothing reaches across a break or a
    // block boundary. A game is one run.
    int run = 0;

    bool congruent() const { return word == ink; }
};

// What one condition's trials came to.
struct ConditionFigures {
    int trials = 0;
    int answered = 0;
    int right = 0;
    std::optional<double> accuracy; // right / trials (a trial not answered is not right)
    // Over right answers only:
    std::optional<double> meanMs;
    std::optional<double> medianMs;
    std::optional<double> sdMs;     // sample standard deviation (n - 1)
};

// The right answers of one group a comparison looks at. The centres exist
// only with at least kMinimumPerGroup of them.
struct TimeGroup {
    int n = 0;
    std::optional<double> meanMs;
    std::optional<double> medianMs;
};

// One group minus another, by their medians and by their means.
struct Difference {
    std::optional<double> medianMs;
    std::optional<double> meanMs;
};

// The congruency sequence effect. Pairs of consecutive trials of one run in
// which both are right: the previous one right so that the slowing after an
// error does not mix in.
struct SequenceFigures {
    // This trial's right answers by the previous trial's condition.
    TimeGroup congruentAfterCongruent;
    TimeGroup incongruentAfterCongruent;
    TimeGroup congruentAfterIncongruent;
    TimeGroup incongruentAfterIncongruent;
    Difference afterCongruent;   // the interference after a 一致 trial
    Difference afterIncongruent; // the interference after a 不一致 trial
    // afterCongruent minus afterIncongruent. Positive: after meeting a
    // conflict the person is less disturbed by the next one.
    Difference effect;
};

struct PostErrorFigures {
    // Right answers right after a wrong answer, and right after a right
    // one, whatever their condition (a trial after one not answered is in
    // neither).
    TimeGroup afterError;
    TimeGroup afterCorrect;
    Difference afterErrorMinusAfterCorrect;
    // Around each wrong answer whose neighbours on both sides (in its run)
    // are right: the right answer before it and the one after it.
    TimeGroup beforeErrorPaired;
    TimeGroup afterErrorPaired;
    Difference afterErrorMinusBeforeError;
};

struct StroopFigures {
    ConditionFigures congruent;   // 一致
    ConditionFigures incongruent; // 不一致
    // 不一致 minus 一致: how much longer the differing questions took.
    Difference interference;
    SequenceFigures sequence;
    // The same with every pair left out whose second trial repeats the
    // first one's word or its ink.
    SequenceFigures sequenceWithoutRepeats;
    PostErrorFigures postError;
    // The interference of the odd-numbered trials (the 1st, 3rd, ... of the
    // list) and of the even-numbered ones, each by the rule above; the pair
    // is what SplitHalfReliability takes from each session.
    Difference oddInterference;
    Difference evenInterference;
};

// The figures of a list of trials in the order they were shown.
StroopFigures StroopFiguresOf(std::span<const StroopTrial> trials);

// The median of the values (reordered in place); none for no values.
std::optional<double> MedianOf(std::vector<double> &values);

// 不一致 minus 一致 over the right answers' times of each condition, in
// the order they were given (both reordered in place): the interference
// StroopFiguresOf gives, for a caller that wants nothing else. Empty unless
// each condition has kMinimumPerGroup of them.
Difference InterferenceOf(std::vector<double> &congruentMs, std::vector<double> &incongruentMs);

// The split-half reliability of a figure across sessions (or people): one
// (odd half, even half) pair a session, such as the odd and even trials'
// interference. Needs at least kMinimumPerGroup sessions and some spread in
// both halves; a single session has no reliability.
struct SplitHalf {
    int sessions = 0;
    std::optional<double> correlation; // Pearson's r of the odd against the even halves
    std::optional<double> reliability; // Spearman-Brown: 2r / (1 + r); none for r = -1
};
SplitHalf SplitHalfReliability(std::span<const std::pair<double, double>> oddEven);

} // namespace common
