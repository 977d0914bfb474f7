// The rules of a game: the questions a seed gives, judging, answer values,
// the score and the clock jump.
#include "common/GameRules.h"

#include <gtest/gtest.h>

#include <span>
#include <utility>

using namespace common;

TEST(Scoring, IntervalValuesAndTheClockJump)
{
    // An answer is worth 1000 divided by its interval in milliseconds, so 4000 ms gives 0.25.
    EXPECT_DOUBLE_EQ(ValueOfInterval(1000).value, 1.0);
    EXPECT_DOUBLE_EQ(ValueOfInterval(500).value, 2.0);
    EXPECT_DOUBLE_EQ(ValueOfInterval(4000).value, 0.25);
    // Zero cannot be divided by: it counts as 1.0 and shows dashes for the speed.
    EXPECT_EQ(ValueOfInterval(0).nowSpeedText, QStringLiteral("---"));
    EXPECT_DOUBLE_EQ(ValueOfInterval(0).value, 1.0);
    EXPECT_EQ(ValueOfInterval(300).nowSpeedText, QStringLiteral("3.33"));
    EXPECT_EQ(ValueOfInterval(1).nowSpeedText, QStringLiteral("1000.00"));
    // A wrong answer costs five times its value: 10 - 5 * 2 = 0.
    EXPECT_DOUBLE_EQ(ApplyAnswer(10.0, false, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(ApplyAnswer(10.0, true, 2.0), 12.0);
    // 95 % of 1200 is exactly 1140, so the target is one less; 95 % of 1201 is 1140.95, which
    // gives 1140.
    EXPECT_EQ(DebugJumpTarget(1200), 1139);
    EXPECT_EQ(DebugJumpTarget(20), 18);  // 95 % is exactly 19: strictly below
    EXPECT_EQ(DebugJumpTarget(240), 227);
    EXPECT_EQ(DebugJumpTarget(1201), 1140);
}

TEST(Judging, EnterWhenWordAndInkAgreeSpaceWhenTheyDiffer)
{
    // Each pair is word, then ink; the flag is true for Enter and false for Space.
    EXPECT_TRUE(IsRightAnswer({2, 2}, true));
    EXPECT_FALSE(IsRightAnswer({2, 2}, false));
    EXPECT_FALSE(IsRightAnswer({0, 3}, true));
    EXPECT_TRUE(IsRightAnswer({0, 3}, false));
}

TEST(Questions, SeededDrawsRepeatAndStayInTheMode)
{
    Random31 a, b;
    a.Seed(1700000000);
    b.Seed(1700000000);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t x = a.Next();
        ASSERT_EQ(x, b.Next());
        ASSERT_LT(x, 1u << 31);
    }
    Random31 r;
    r.Seed(7);
    int counts[4] = {};
    for (int i = 0; i < 30000; ++i) {
        const Question q = DrawQuestion(r, 3);
        ASSERT_GE(q.word, 0);
        ASSERT_LT(q.word, 3);
        ASSERT_LT(q.ink, 3);
        // The range checks above must stay ASSERTs: they end the test before a bad word could
        // index outside the array.
        counts[q.word]++;
    }
    EXPECT_EQ(counts[3], 0);
    // 30000 draws over three words make about 10000 each; the fixed seed makes the counts the same
    // on every run.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(counts[i], 10000, 500);
    EXPECT_EQ(ColourWord(0), QStringLiteral("赤"));
    EXPECT_EQ(ColourWord(3), QStringLiteral("緑"));
}

// A seed gives the same questions in every build of the game and of the
// ranking service, which replays games from their seeds.
TEST(Questions, ASeedGivesTheseQuestions)
{
    const std::uint32_t seed = SeedOfStart(1'700'000'000);
    // Word and ink in drawing order; {1, 1} is a question where Enter is right.
    const Question four[] = {{3, 0}, {3, 2}, {2, 0}, {0, 2}, {1, 1}, {0, 0}, {2, 0}, {0, 1}, {3, 1}, {2, 1}};
    const Question three[] = {{1, 0}, {1, 2}, {0, 1}, {0, 2}, {2, 1}, {1, 0}, {2, 0}, {2, 0}, {2, 1}, {1, 2}};
    for (const auto &[mode, expected] : {std::pair{4, std::span<const Question>(four)},
                                         std::pair{3, std::span<const Question>(three)}}) {
        SCOPED_TRACE(mode);
        // Each draw moves the generator on, so each mode needs a fresh one seeded again to start
        // at its first question.
        Random31 r;
        r.Seed(seed);
        for (const Question &e : expected)
            EXPECT_EQ(DrawQuestion(r, mode), e);
    }
    EXPECT_NE(SeedOfStart(1'700'000'000), SeedOfStart(1'700'000'001));
}
