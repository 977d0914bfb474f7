// The widget-free rules of the game: label texts, answer values, the clock
// jump, the question draw and the attract cycle.
#include <gtest/gtest.h>

#include "game/Attract.h"
#include "common/Formats.h"
#include "game/Questions.h"
#include "game/Scoring.h"

using namespace game;
using namespace common;

TEST(Formats, ScoreSpeedPercentAndTimeTexts)
{
    struct {
        double v;
        const char *score;
        const char *speed;
    } cases[] = {
        {0.0, "  0", "0.00"},      {42.0, " 42", "42.00"},    {-12.0, "-12", "-12.00"},
        {1234.0, "1234", "1234.00"}, {72.4, " 72", "72.40"},   {1.266, "  1", "1.27"},
        {-0.4, " -0", "-0.40"},    {-0.0000116, " -0", "-0.00"}, {99999.6, "100000", "99999.60"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(FormatScore(c.v), QString::fromLatin1(c.score));
        EXPECT_EQ(FormatSpeed(c.v), QString::fromLatin1(c.speed));
    }
    EXPECT_EQ(FormatPercent(0, 0), QStringLiteral("---%"));
    EXPECT_EQ(FormatPercent(2, 1), QStringLiteral("66%"));
    EXPECT_EQ(FormatPercent(1, 0), QStringLiteral("100%"));
    EXPECT_EQ(FormatPercent(0, 5), QStringLiteral("0%"));
    EXPECT_EQ(FormatPercent(2000000000, 1), QStringLiteral("99%")); // no overflow in the product
    EXPECT_EQ(FormatLimitTime(299), QStringLiteral("残り: 299秒"));
    EXPECT_EQ(FormatLimitTime(0), QStringLiteral("残り: 0秒"));
}

TEST(Scoring, IntervalValuesAndTheClockJump)
{
    EXPECT_DOUBLE_EQ(ValueOfInterval(1.0).value, 1.0);
    EXPECT_DOUBLE_EQ(ValueOfInterval(0.5).value, 2.0);
    EXPECT_DOUBLE_EQ(ValueOfInterval(4.0).value, 0.25);
    EXPECT_EQ(ValueOfInterval(0.0).nowSpeedText, QStringLiteral("---"));
    EXPECT_DOUBLE_EQ(ValueOfInterval(0.0).value, 1.0);
    EXPECT_EQ(ValueOfInterval(0.3).nowSpeedText, QStringLiteral("3.33"));
    EXPECT_DOUBLE_EQ(ApplyAnswer(10.0, false, 2.0), 0.0);
    EXPECT_EQ(DebugJumpTarget(1200), 1139);
    EXPECT_EQ(DebugJumpTarget(20), 18);  // 95 % is exactly 19: strictly below
    EXPECT_EQ(DebugJumpTarget(240), 227);
    EXPECT_EQ(DebugJumpTarget(1201), 1140);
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
        ASSERT_GE(q.charKind, 0);
        ASSERT_LT(q.charKind, 3);
        ASSERT_LT(q.colorKind, 3);
        counts[q.charKind]++;
    }
    EXPECT_EQ(counts[3], 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(counts[i], 10000, 500);
    EXPECT_EQ(ColourWord(0), QStringLiteral("赤"));
    EXPECT_EQ(ColourWord(3), QStringLiteral("緑"));
    EXPECT_EQ(ColourInk(3), QColor(0, 128, 0));
    EXPECT_EQ(ColourInk(2), QColor(255, 255, 0));
}

TEST(AttractCycleRule, CounterAndPeriodOverTwoCycles)
{
    AttractCycle cycle;
    AttractDisplay d;
    int shortTicks = 0;
    int pauses = 0;
    for (int i = 0; i < 40; ++i) {
        cycle.Tick(d);
        if (d.periodMs == 250)
            ++shortTicks;
        else
            ++pauses;
    }
    // 19 short ticks and one long one per cycle: 19 x 250 + 2500 = 7.25 s.
    EXPECT_EQ(shortTicks, 38);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(cycle.BlinkCount(), 0);
    EXPECT_TRUE(d.promptVisible && d.hintVisible && d.rulesVisible);
}
