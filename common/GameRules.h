#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <random>

// The rules of a game, as the game plays them and the ranking service
// replays them: the questions drawn from a seed, the judging and value of
// an answer, the score, the average speed and the game clock.
namespace common {

// Colour index: 0 red, 1 blue, 2 yellow, 3 green. It codes both the word
// shown and the ink it is drawn in.
constexpr int kColourCount = 4;
QString ColourWord(int index); // "赤", "青", "黄", "緑"

// Seeded source of non-negative 31-bit numbers; one seed always yields the
// same sequence.
class Random31 {
public:
    void Seed(std::uint32_t seed) { m_engine.seed(seed); }
    std::uint32_t Next() { return static_cast<std::uint32_t>(m_engine() >> 1); }

private:
    std::mt19937 m_engine{0u};
};

// Every reset seeds the questions with the calendar time in whole seconds,
// so games started in the same second see the same questions.
std::uint32_t SeedOfStart(qint64 calendarSeconds);

// One question: the word shown and the ink it is drawn in, as colour
// indices (the main window keeps them as CharKind and ColorKind).
struct Question {
    int word = 0;
    int ink = 0;

    bool congruent() const { return word == ink; }
    friend bool operator==(const Question &, const Question &) = default;
};

// Draws the word, then the ink, each independently from the colours in
// play: all four in mode 4, green left out in mode 3.
Question DrawQuestion(Random31 &random, int mode);

// Enter answers that word and ink agree, Space that they differ.
inline bool IsRightAnswer(const Question &q, bool enterKey)
{
    return enterKey == q.congruent();
}

// What one answer is worth: the reciprocal of the seconds since the
// previous answer (or the start), measured in whole milliseconds. An
// interval of exactly zero is worth 1 and shows "---" as its speed.
struct AnswerValue {
    double value = 1.0;
    QString nowSpeedText;
};
AnswerValue ValueOfInterval(qint64 intervalMs);
// The value alone, for replaying a game without its speed texts.
double ValueOf(qint64 intervalMs);

// The score after one answer: a right one adds the value, a wrong one takes
// away five times it.
inline double ApplyAnswer(double score, bool right, double value)
{
    return right ? score + value : score - 5.0 * value;
}

// The game clock: a tick every 250 ms, four ticks a second, and a game of
// 1200 ticks (five minutes of delivered ticks).
constexpr int kTickMs = 250;
constexpr int kTicksPerSecond = 4;
constexpr int kGameLength = 1200;
// The results dialog of a game played to its end opens inside the last
// tick, before that tick updates the average speed: the dialog and the
// score record show the average as the tick before left it.
constexpr int kRecordedSpeedTick = kGameLength - 1;
// Every this many ticks the last answer's speed is cleared to "0.00".
constexpr int kNowSpeedClearTicks = 12;

// Whole seconds of game time at a clock position (ticks since the start).
constexpr int GameSeconds(int position)
{
    return position / kTicksPerSecond;
}

// The average speed: answers per whole second of game time. Only defined
// from the first whole second on (seconds > 0).
inline double AverageSpeed(qint64 answers, int seconds)
{
    return static_cast<double>(answers) / seconds;
}

// Tab's clock jump: the largest whole tick strictly below 95 % of the game.
int DebugJumpTarget(int gameLength);

} // namespace common
