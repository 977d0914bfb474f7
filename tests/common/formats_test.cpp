/*
 * Checks how an optional millisecond figure becomes a signed whole number, or a dash when there is
 * none to show.
 */
#include "common/Formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using common::SignedMsText;

TEST(SignedMsText, WholeMillisecondsWithTheirSign)
{
    struct Case {
        std::optional<double> ms;
        const char *text;
    };
    // The sign follows the rounded value, so -0.4 has none. 1e300 is finite, yet too large and
    // gives the dash.
    const Case cases[] = {
        {85.0, "+85"},
        {-12.0, "-12"},
        {0.0, "0"},
        {-0.4, "0"}, // never "-0"
        {0.5, "+1"}, // halves away from zero
        {-0.5, "-1"},
        {224.49, "+224"},
        {std::nullopt, "—"},
        {std::numeric_limits<double>::quiet_NaN(), "—"},
        {std::numeric_limits<double>::infinity(), "—"},
        {1e300, "—"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignedMsText(c.ms), QString::fromUtf8(c.text)) << (c.ms ? *c.ms : -1.0);
}
