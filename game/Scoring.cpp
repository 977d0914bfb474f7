#include "game/Scoring.h"

#include "common/Formats.h"

namespace game {

AnswerValue ValueOfInterval(double seconds)
{
    AnswerValue v;
    if (seconds == 0.0) {
        v.value = 1.0;
        v.nowSpeedText = QStringLiteral("---");
    } else {
        v.value = 1.0 / seconds;
        v.nowSpeedText = common::FormatSpeed(v.value);
    }
    return v;
}

int DebugJumpTarget(int gameLength)
{
    // 95 % of the length, exclusive: 1139 for 1200. Whole-number arithmetic
    // keeps an exact multiple from landing on the limit itself.
    const long long scaled = static_cast<long long>(gameLength) * 95;
    long long target = scaled / 100;
    if (target * 100 == scaled)
        target -= 1;
    return static_cast<int>(target);
}

} // namespace game
