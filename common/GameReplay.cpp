#include "common/GameReplay.h"

#include "common/Formats.h"

namespace common {

ReplayResult ReplayGame(std::uint32_t seed, int mode, std::span<const KeyAnswer> answers)
{
    ReplayResult result;
    result.answers.reserve(answers.size());
    Random31 random;
    random.Seed(seed);
    // The start shows the first question; each answer draws the next.
    Question question = DrawQuestion(random, mode);
    // The results dialog opens inside the last tick, before that tick brings
    // the average up to date: it shows the average of the tick before.
    const qint64 speedEndMs = qint64(kRecordedSpeedTick) * kTickMs;
    qint64 sinceStartMs = 0;
    qint64 inSpeed = 0;
    for (const KeyAnswer &a : answers) {
        sinceStartMs += a.intervalMs;
        if (sinceStartMs < speedEndMs)
            ++inSpeed;
        ReplayedAnswer replayed;
        replayed.question = question;
        replayed.right = IsRightAnswer(question, a.enterKey);
        if (replayed.right)
            ++result.right;
        else
            ++result.wrong;
        const double before = result.score;
        result.score = ApplyAnswer(result.score, replayed.right, ValueOf(a.intervalMs));
        replayed.value = result.score - before;
        result.answers.push_back(replayed);
        question = DrawQuestion(random, mode);
    }
    result.speedText = FormatSpeed(AverageSpeed(inSpeed, GameSeconds(kRecordedSpeedTick)));
    return result;
}

} // namespace common
