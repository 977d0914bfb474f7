// The colour-word arithmetic: each figure on trial lists worked out by
// hand, the one rule for when a comparison exists, runs kept apart, and the
// split-half reliability across sessions.
#include "common/StroopFigures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace common;

namespace {

using Ms = std::optional<double>;
const Ms none = std::nullopt;

void ExpectFigure(const char *what, const Ms &actual, const Ms &expected)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (actual)
        EXPECT_NEAR(*actual, *expected, 1e-9);
}

void ExpectDifference(const char *what, const Difference &d, const Ms &median, const Ms &mean)
{
    SCOPED_TRACE(what);
    ExpectFigure("by medians", d.medianMs, median);
    ExpectFigure("by means", d.meanMs, mean);
}

// Colours that never repeat the previous trial's word or ink: the k-th
// trial's word is colour k % 4, an incongruent ink the colour two after it.
StroopTrial Congruent(int k, double rt, bool right = true)
{
    return {k % 4, k % 4, true, right, rt, 0};
}
StroopTrial Incongruent(int k, double rt, bool right = true)
{
    return {k % 4, (k + 2) % 4, true, right, rt, 0};
}
StroopTrial TimedOut(int k)
{
    return {k % 4, k % 4, false, false, 0.0, 0};
}

// n answers of each condition, 一致 at `congruentMs` and 不一致 at
// `incongruentMs`, alternating.
std::vector<StroopTrial> Alternating(int congruent, int incongruent, double congruentMs, double incongruentMs)
{
    std::vector<StroopTrial> t;
    int k = 0;
    while (congruent > 0 || incongruent > 0) {
        if (congruent-- > 0)
            t.push_back(Congruent(k++, congruentMs));
        if (incongruent-- > 0)
            t.push_back(Incongruent(k++, incongruentMs));
    }
    return t;
}

} // namespace

TEST(StroopFigures, ConditionsCountTimeOutsAsNotRightAndTimeRightAnswersOnly)
{
    // 一致: right at 400.5 and 600.25, wrong at 90, one timed out.
    // 不一致: right at 700, wrong at 5000.
    const std::vector<StroopTrial> trials{Congruent(0, 400.5), Incongruent(1, 700), Congruent(2, 90, false),
                                          TimedOut(3), Incongruent(4, 5000, false), Congruent(5, 600.25)};
    const StroopFigures f = StroopFiguresOf(trials);
    EXPECT_EQ(f.congruent.trials, 4);
    EXPECT_EQ(f.congruent.answered, 3);
    EXPECT_EQ(f.congruent.right, 2);
    ExpectFigure("一致 accuracy", f.congruent.accuracy, 0.5);
    ExpectFigure("一致 mean", f.congruent.meanMs, 500.375);
    ExpectFigure("一致 median", f.congruent.medianMs, 500.375);
    ExpectFigure("一致 sd", f.congruent.sdMs, std::sqrt(2 * 99.875 * 99.875));
    EXPECT_EQ(f.incongruent.trials, 2);
    EXPECT_EQ(f.incongruent.answered, 2);
    EXPECT_EQ(f.incongruent.right, 1);
    ExpectFigure("不一致 accuracy", f.incongruent.accuracy, 0.5);
    ExpectFigure("不一致 median", f.incongruent.medianMs, 700.0);
    ExpectFigure("不一致 sd needs two", f.incongruent.sdMs, none);
    ExpectDifference("interference: too few right answers", f.interference, none, none);

    const StroopFigures empty = StroopFiguresOf({});
    EXPECT_EQ(empty.congruent.trials, 0);
    ExpectFigure("no accuracy without trials", empty.congruent.accuracy, none);
    ExpectFigure("no median without right answers", empty.congruent.medianMs, none);
}

TEST(StroopFigures, AComparisonNeedsFiveRightAnswersInEachGroup)
{
    struct Case {
        int congruent, incongruent;
        Ms interference;
    } cases[] = {
        {0, 0, none}, {1, 1, none}, {4, 9, none}, {9, 4, none}, {5, 5, 250.0}, {40, 5, 250.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.congruent << " 一致, " << c.incongruent << " 不一致");
        const StroopFigures f = StroopFiguresOf(Alternating(c.congruent, c.incongruent, 500, 750));
        ExpectDifference("interference", f.interference, c.interference, c.interference);
        // The conditions' own figures describe what there is.
        ExpectFigure("一致 median", f.congruent.medianMs, c.congruent > 0 ? Ms(500.0) : none);
    }

    // Medians and means part when the times are skewed: 一致 100..500,
    // 不一致 the same and one pause of 10 s.
    std::vector<StroopTrial> skewed;
    const double times[] = {100, 200, 300, 400, 500};
    for (int k = 0; k < 5; ++k) {
        skewed.push_back(Congruent(2 * k, times[k]));
        skewed.push_back(Incongruent(2 * k + 1, k == 4 ? 10000 : times[k]));
    }
    const StroopFigures f = StroopFiguresOf(skewed);
    ExpectDifference("one pause moves the mean, not the median", f.interference, 0.0, 9500.0 / 5);
}

TEST(StroopFigures, SequenceEffectComparesRightAnswersAfterRightOnesByThePreviousCondition)
{
    // 一致 一致 不一致 不一致, seven times: every pair kind five times or
    // more. The time depends on the pair: after 一致, 一致 500 and 不一致
    // 600 (interference 100); after 不一致, 一致 520 and 不一致 560 (40).
    // The first trial has no pair; its 3 s must count nowhere.
    const auto ms = [](bool before, bool now) { return before ? (now ? 500.0 : 600.0) : (now ? 520.0 : 560.0); };
    std::vector<StroopTrial> trials;
    for (int k = 0; k < 28; ++k) {
        const bool congruent = k % 4 < 2;
        const bool before = (k + 3) % 4 < 2;
        const double rt = k == 0 ? 3000.0 : ms(before, congruent);
        trials.push_back(congruent ? Congruent(k, rt) : Incongruent(k, rt));
    }
    const StroopFigures f = StroopFiguresOf(trials);
    EXPECT_EQ(f.sequence.congruentAfterCongruent.n, 7);
    EXPECT_EQ(f.sequence.incongruentAfterCongruent.n, 7);
    EXPECT_EQ(f.sequence.incongruentAfterIncongruent.n, 7);
    EXPECT_EQ(f.sequence.congruentAfterIncongruent.n, 6);
    ExpectDifference("after 一致", f.sequence.afterCongruent, 100.0, 100.0);
    ExpectDifference("after 不一致", f.sequence.afterIncongruent, 40.0, 40.0);
    ExpectDifference("effect", f.sequence.effect, 60.0, 60.0);
    ExpectDifference("no trial repeats a word or ink here", f.sequenceWithoutRepeats.effect, 60.0, 60.0);

    // A wrong answer: the answer after it leaves the sequence cells.
    std::vector<StroopTrial> slip = trials;
    slip[4].right = false; // a 一致 after 不一致
    slip[5].rtMs = 9000;   // the 一致 after it
    const StroopFigures g = StroopFiguresOf(slip);
    EXPECT_EQ(g.sequence.congruentAfterIncongruent.n, 5);
    EXPECT_EQ(g.sequence.congruentAfterCongruent.n, 6);
    ExpectDifference("a slip and the answer after it count in no cell", g.sequence.effect, 60.0, 60.0);

    // The same list cut into runs: no pair spans two runs, so the first
    // trial of each run counts nowhere, slow as it may be.
    std::vector<StroopTrial> runs = trials;
    runs.push_back(Congruent(28, 520));
    for (std::size_t k = 0; k < runs.size(); ++k)
        runs[k].run = k < 12 ? 1 : 2;
    runs[12].rtMs = 7000; // 一致 after 不一致, first of run 2
    const StroopFigures r = StroopFiguresOf(runs);
    EXPECT_EQ(r.sequence.congruentAfterIncongruent.n, 6); // one more at the end, one lost at the cut
    ExpectDifference("runs kept apart", r.sequence.effect, 60.0, 60.0);
}

TEST(StroopFigures, SequenceEffectWithoutRepeatsLeavesOutPairsThatRepeatAWordOrAnInk)
{
    // The design above, then as many pairs again in which the second trial
    // repeats the first one's word (or its ink), all answered slowly:
    // they change the effect over every pair and not the one without them.
    std::vector<StroopTrial> trials;
    const auto ms = [](bool before, bool now) { return before ? (now ? 500.0 : 600.0) : (now ? 520.0 : 560.0); };
    for (int k = 0; k < 28; ++k) {
        const bool congruent = k % 4 < 2;
        const double rt = ms((k + 3) % 4 < 2, congruent);
        trials.push_back(congruent ? Congruent(k, rt) : Incongruent(k, rt));
    }
    for (int k = 0; k < 28; ++k) {
        const StroopTrial &before = trials.back();
        const bool congruent = k % 4 < 2;
        StroopTrial t;
        t.right = true;
        t.rtMs = before.congruent() && !congruent ? 2000.0 : 510.0;
        if (congruent) {
            t.word = t.ink = before.ink; // the same ink
        } else if (k % 2 == 0) {
            t.word = before.word; // the same word in another ink
            t.ink = (before.word + 1) % 4 == before.ink ? (before.word + 2) % 4 : (before.word + 1) % 4;
        } else {
            t.ink = before.ink; // the same ink under another word
            t.word = (before.ink + 3) % 4 == before.word ? (before.ink + 2) % 4 : (before.ink + 3) % 4;
        }
        trials.push_back(t);
    }
    const StroopFigures f = StroopFiguresOf(trials);
    ASSERT_TRUE(f.sequence.effect.medianMs);
    EXPECT_GT(*f.sequence.effect.meanMs, 60.0);
    ExpectDifference("without repeats", f.sequenceWithoutRepeats.effect, 60.0, 60.0);
    EXPECT_EQ(f.sequenceWithoutRepeats.congruentAfterCongruent.n, 7);
}

TEST(StroopFigures, PostErrorSlowingAgainstPostCorrectAndAgainstPreErrorTrials)
{
    // Six times: right at 400, right at 500, wrong at 300, right at 700.
    // After a right answer: 5 × 400 (the very first has no answer before
    // it) and 6 × 500; after a wrong one: 6 × 700. Around each error: 500
    // before, 700 after.
    std::vector<StroopTrial> trials;
    for (int k = 0; k < 24; ++k) {
        const int step = k % 4;
        const double rt[] = {400, 500, 300, 700};
        trials.push_back(Incongruent(k, rt[step], step != 2));
    }
    const StroopFigures f = StroopFiguresOf(trials);
    const PostErrorFigures &p = f.postError;
    EXPECT_EQ(p.afterCorrect.n, 11);
    EXPECT_EQ(p.afterError.n, 6);
    ExpectDifference("after error minus after correct", p.afterErrorMinusAfterCorrect, 200.0, 700.0 - 5000.0 / 11);
    EXPECT_EQ(p.beforeErrorPaired.n, 6);
    ExpectDifference("after error minus before error", p.afterErrorMinusBeforeError, 200.0, 200.0);

    // Errors whose neighbours are not both right make no pair: two errors
    // in a row, an error after a time-out, an error that ends a run. A
    // trial after a time-out is in neither group.
    std::vector<StroopTrial> more = trials;
    const int k = int(more.size());
    more.push_back(Incongruent(k, 450));
    more.push_back(Incongruent(k + 1, 300, false));
    more.push_back(Incongruent(k + 2, 300, false));
    more.push_back(Incongruent(k + 3, 900)); // after an error, no pair
    more.push_back(TimedOut(k + 4));
    more.push_back(Incongruent(k + 5, 300, false));
    more.push_back(Incongruent(k + 6, 900)); // after an error, no pair
    more.push_back(TimedOut(k + 7));
    more.push_back(Incongruent(k + 8, 5000)); // after a time-out: neither group
    more.push_back(Incongruent(k + 9, 500));  // after a right one
    more.push_back(Incongruent(k + 10, 300, false));
    StroopTrial nextRun = Incongruent(k + 11, 900);
    nextRun.run = 1; // after an error, but in the next run: neither group
    more.push_back(nextRun);
    const PostErrorFigures &q = StroopFiguresOf(more).postError;
    EXPECT_EQ(q.beforeErrorPaired.n, 6);
    ExpectDifference("pairs unchanged", q.afterErrorMinusBeforeError, 200.0, 200.0);
    EXPECT_EQ(q.afterError.n, 8);
    EXPECT_EQ(q.afterCorrect.n, 13);
}

TEST(StroopFigures, OddAndEvenTrialsEachGiveAnInterference)
{
    // 一致 一致 不一致 不一致 ...: trials 1, 3, 5 ... (odd) and 2, 4, 6 ...
    // (even) both hold both conditions. Odd: 500 against 600; even: 510
    // against 650.
    std::vector<StroopTrial> trials;
    for (int k = 0; k < 40; ++k) {
        const bool odd = k % 2 == 0;
        if (k % 4 < 2)
            trials.push_back(Congruent(k, odd ? 500 : 510));
        else
            trials.push_back(Incongruent(k, odd ? 600 : 650));
    }
    StroopFigures f = StroopFiguresOf(trials);
    ExpectDifference("odd", f.oddInterference, 100.0, 100.0);
    ExpectDifference("even", f.evenInterference, 140.0, 140.0);
    ExpectDifference("all", f.interference, 120.0, 120.0);

    trials.resize(16); // four right answers of each condition in each half
    f = StroopFiguresOf(trials);
    ExpectDifference("odd, too few", f.oddInterference, none, none);
    ExpectFigure("the whole has enough", f.interference.medianMs, 120.0);
}

TEST(StroopFigures, SplitHalfReliabilityAcrossSessions)
{
    struct Case {
        const char *label;
        std::vector<std::pair<double, double>> sessions;
        Ms r, reliability;
    } cases[] = {
        {"halves that agree perfectly", {{10, 20}, {20, 40}, {30, 60}, {40, 80}, {50, 100}}, 1.0, 1.0},
        {"r = 0.6", {{-2, -2}, {-1, 1}, {0, 0}, {1, -1}, {2, 2}}, 0.6, 0.75},
        {"r = 0 gives 0", {{-2, 1}, {-1, -2}, {0, 0}, {1, 2}, {2, -1}}, 0.0, 0.0},
        {"r = -1 has no corrected figure", {{1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}}, -1.0, none},
        {"four sessions are too few", {{10, 20}, {20, 40}, {30, 60}, {40, 80}}, none, none},
        {"a half without spread", {{10, 20}, {20, 20}, {30, 20}, {40, 20}, {50, 20}}, none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const SplitHalf s = SplitHalfReliability(c.sessions);
        EXPECT_EQ(s.sessions, int(c.sessions.size()));
        ExpectFigure("r", s.correlation, c.r);
        ExpectFigure("Spearman-Brown", s.reliability, c.reliability);
    }
}

TEST(StroopFigures, MedianOfOddAndEvenCounts)
{
    std::vector<double> none_;
    EXPECT_FALSE(MedianOf(none_));
    std::vector<double> odd{3, 1, 2};
    EXPECT_EQ(MedianOf(odd), 2.0);
    std::vector<double> even{4, 1, 3, 2.5};
    EXPECT_EQ(MedianOf(even), 2.75);
}
