#include "common/GameRules.h"

#include "common/Formats.h"

namespace common {

QString ColourWord(int index)
{
    static const char16_t words[kColourCount] = {u'赤', u'青', u'黄', u'緑'};
    if (index < 0 || index >= kColourCount)
        return {};
    return QString(QChar(words[index]));
}

std::uint32_t SeedOfStart(qint64 calendarSeconds)
{
    // The generator takes 32 bits; the low ones of the second change with
    // every second, which is all the seeding asks for.
    return static_cast<std::uint32_t>(calendarSeconds);
}

Question DrawQuestion(Random31 &random, int mode)
{
    // A mode outside 1..4 would index past the colour table; treat it as
    // the full set rather than divide by zero.
    const std::uint32_t kinds = (mode >= 1 && mode <= kColourCount) ? mode : kColourCount;
    Question q;
    q.word = static_cast<int>(random.Next() % kinds);
    q.ink = static_cast<int>(random.Next() % kinds);
    return q;
}

double ValueOf(qint64 intervalMs)
{
    return intervalMs == 0 ? 1.0 : 1.0 / (intervalMs / 1000.0);
}

AnswerValue ValueOfInterval(qint64 intervalMs)
{
    AnswerValue v;
    v.value = ValueOf(intervalMs);
    v.nowSpeedText = intervalMs == 0 ? QStringLiteral("---") : FormatSpeed(v.value);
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

} // namespace common
