#pragma once

#include <QString>
#include <QtGlobal>

namespace game {

// What one answer is worth: the reciprocal of the seconds since the
// previous answer; an interval of exactly zero is worth 1 and shows "---".
struct AnswerValue {
    double value = 1.0;
    QString nowSpeedText;
};
AnswerValue ValueOfInterval(double seconds);

// The score after one answer: a right one adds the value, a wrong one takes
// away five times it.
inline double ApplyAnswer(double score, bool right, double value)
{
    return right ? score + value : score - 5.0 * value;
}

// Game time: four ticks of 250 ms make a second.
constexpr int kTicksPerSecond = 4;
constexpr int kGameLength = 1200;
// Tab's clock jump: the largest whole tick strictly below 95 % of the game.
int DebugJumpTarget(int gameLength);

} // namespace game
