// A game's Stroop profile: answers, accuracy and median reaction time of
// the right answers per condition, and the interference between them.
#include "common/StroopProfile.h"

#include <gtest/gtest.h>

#include <deque>

using namespace common;

namespace {

constexpr qint64 kProfileStart = 1'750'000'000;

struct PlannedAnswer {
    qint64 intervalMs;
    bool right;
};

// A game of `count` answers: each question takes the next planned answer of
// its condition (the plans repeat), keyed so that it is right or wrong as
// planned.
GameEvidence PlannedGame(int mode, int count, const std::vector<PlannedAnswer> &congruent,
                         const std::vector<PlannedAnswer> &incongruent)
{
    GameEvidence g;
    g.startSeconds = kProfileStart;
    Random31 r;
    r.Seed(SeedOf(g));
    std::size_t nc = 0, ni = 0;
    for (int i = 0; i < count; ++i) {
        const Question q = DrawQuestion(r, mode);
        const PlannedAnswer &p = q.congruent() ? congruent[nc++ % congruent.size()]
                                               : incongruent[ni++ % incongruent.size()];
        g.answers.push_back({q.congruent() == p.right, p.intervalMs});
    }
    return g;
}

TEST(StroopProfileTest, MediansLeaveWrongAnswersOutAndGiveTheInterference)
{
    // 一致: right answers at 600 ms, twice as many wrong ones at 4 s;
    // 不一致: right answers at 850 ms, twice as many wrong ones at 50 ms.
    // Counted in, the wrong answers would make the medians 4000 and 50.
    const std::vector<PlannedAnswer> congruent{{600, true}, {4000, false}, {4000, false}};
    const std::vector<PlannedAnswer> incongruent{{850, true}, {50, false}, {50, false}};
    const GameEvidence g = PlannedGame(4, 120, congruent, incongruent);
    const StroopProfile p = ProfileOf(g, 4);

    ASSERT_EQ(p.answers.size(), 120u);
    EXPECT_EQ(p.congruent.trials + p.incongruent.trials, 120);
    EXPECT_GT(p.congruent.right, kMinimumPerGroup);
    EXPECT_GT(p.incongruent.right, kMinimumPerGroup);
    // The plans repeat: the first of every three answers is right.
    EXPECT_EQ(p.congruent.right, (p.congruent.trials + 2) / 3);
    EXPECT_EQ(p.incongruent.right, (p.incongruent.trials + 2) / 3);
    EXPECT_EQ(p.congruent.medianMs, 600.0);
    EXPECT_EQ(p.incongruent.medianMs, 850.0);
    ASSERT_TRUE(p.interferenceMs);
    EXPECT_EQ(*p.interferenceMs, 250.0);

    qint64 since = 0;
    for (const StroopAnswer &a : p.answers) {
        since += a.intervalMs;
        EXPECT_EQ(a.sinceStartMs, since) << a.n;
        if (a.question.congruent())
            EXPECT_EQ(a.right, a.intervalMs != 4000) << a.n;
        else
            EXPECT_EQ(a.right, a.intervalMs != 50) << a.n;
        // A right answer adds 1000 / interval, a wrong one takes five times that.
        EXPECT_NEAR(a.value, (a.right ? 1.0 : -5.0) * 1000.0 / double(a.intervalMs), 1e-9) << a.n;
    }
}

TEST(StroopProfileTest, HandWorkedMedians)
{
    // Every 一致 answer right at 600 ms, every 不一致 one right at 850 ms:
    // the medians are those values whatever the questions' order.
    const StroopProfile p = ProfileOf(PlannedGame(3, 60, {{600, true}}, {{850, true}}), 3);
    EXPECT_EQ(p.congruent.medianMs, 600.0);
    EXPECT_EQ(p.incongruent.medianMs, 850.0);
    EXPECT_EQ(*p.interferenceMs, 250.0);

    struct MedianCase {
        std::vector<double> values;
        std::optional<double> median;
    };
    const MedianCase cases[] = {
        {{}, std::nullopt}, {{7}, 7.0}, {{9, 1, 5}, 5.0}, {{800, 400, 600, 500}, 550.0}};
    for (MedianCase c : cases)
        EXPECT_EQ(MedianOf(c.values), c.median);
}

TEST(StroopProfileTest, NoInterferenceWithTooFewRightAnswersInACondition)
{
    // Every 一致 answer wrong: its median is missing, and so is the interference.
    const StroopProfile none = ProfileOf(PlannedGame(4, 40, {{700, false}}, {{900, true}}), 4);
    EXPECT_EQ(none.congruent.right, 0);
    EXPECT_FALSE(none.congruent.medianMs);
    EXPECT_TRUE(none.incongruent.medianMs);
    EXPECT_FALSE(none.interferenceMs);

    // A short game: one right answer short of the minimum in each condition.
    GameEvidence shortGame = PlannedGame(4, 200, {{600, true}}, {{800, true}});
    const StroopProfile full = ProfileOf(shortGame, 4);
    int seenC = 0, seenI = 0;
    std::size_t keep = 0;
    for (; keep < full.answers.size(); ++keep) {
        int &seen = full.answers[keep].question.congruent() ? seenC : seenI;
        if (seen == kMinimumPerGroup - 1)
            break;
        ++seen;
    }
    shortGame.answers.resize(keep);
    const StroopProfile few = ProfileOf(shortGame, 4);
    EXPECT_LT(std::min(few.congruent.right, few.incongruent.right), kMinimumPerGroup);
    EXPECT_FALSE(few.interferenceMs);
}

TEST(StroopProfileTest, EvidenceTextThatCannotBeReadGivesNoProfile)
{
    EXPECT_FALSE(ProfileOfEvidence("", 4));
    EXPECT_FALSE(ProfileOfEvidence("A!!!", 4));
    EXPECT_FALSE(ProfileOfEvidence("Zxyz", 4));
    const GameEvidence g = PlannedGame(4, 30, {{600, true}}, {{800, true}});
    const auto p = ProfileOfEvidence(EncodeEvidence(g), 4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->answers.size(), 30u);
    EXPECT_EQ(p->answers.back().sinceStartMs, ProfileOf(g, 4).answers.back().sinceStartMs);
}

} // namespace
