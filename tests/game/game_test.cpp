// The main window's label texts, the inks of the questions and the attract
// cycle.
#include <gtest/gtest.h>

#include "game/Attract.h"
#include "common/Formats.h"
#include "game/ColourInk.h"

using namespace game;
using namespace common;

TEST(Formats, ScoreSpeedPercentAndTimeTexts)
{
    // Scores are rounded to whole numbers and padded with spaces to three characters, while longer
    // ones are kept whole: 72.4 gives " 72" and 99999.6 gives "100000". Speeds keep two decimals.
    // A negative value that rounds to zero keeps its minus sign in both texts.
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
    // The arguments are the right and wrong counts, and the percent is cut, not rounded: 2 of 3 is
    // 66.67 and reads 66%.
    EXPECT_EQ(FormatPercent(2, 1), QStringLiteral("66%"));
    EXPECT_EQ(FormatPercent(1, 0), QStringLiteral("100%"));
    EXPECT_EQ(FormatPercent(0, 5), QStringLiteral("0%"));
    EXPECT_EQ(FormatPercent(2000000000, 1), QStringLiteral("99%")); // no overflow in the product
    EXPECT_EQ(FormatLimitTime(299), QStringLiteral("残り: 299秒"));
    EXPECT_EQ(FormatLimitTime(0), QStringLiteral("残り: 0秒"));
}

TEST(ColourInk, TheFourInks)
{
    EXPECT_EQ(ColourInk(0), QColor(255, 0, 0));
    EXPECT_EQ(ColourInk(1), QColor(0, 0, 255));
    // The index picks the ink, so the order matters: 3 is green and 2 is yellow.
    EXPECT_EQ(ColourInk(3), QColor(0, 128, 0));
    EXPECT_EQ(ColourInk(2), QColor(255, 255, 0));
}

TEST(AttractCycleRule, CounterAndPeriodOverTwoCycles)
{
    AttractCycle cycle;
    AttractDisplay d;
    int shortTicks = 0;
    int pauses = 0;
    // Forty ticks make two whole cycles of 20, so the checks after the loop see the counter and d
    // as the last tick of a cycle leaves them.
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
