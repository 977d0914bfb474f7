// One game, one owner: the keys under which the ranking stores a game once.
#include "server/GameKeys.h"

#include "sim/Forgers.h"
#include "sim/People.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>

using namespace server;

namespace {

constexpr qint64 kGameStart = 1'765'000'000;

// The start second and the mode choose the questions, while the plan gives only each answer's
// interval and whether it is right. The same three arguments therefore make the same game again,
// and changing one of them makes a near copy.
madegames::MadeGame Rebuild(qint64 start, int mode, sim::Plan plan)
{
    return madegames::Make(start, mode, plan);
}

// Reads a finished game back into a plan. The evidence holds the intervals and the replay the
// judgements, and the two lists run in parallel: index i is the same answer in both.
sim::Plan PlanOf(const madegames::MadeGame &g)
{
    sim::Plan plan;
    for (std::size_t i = 0; i < g.replay.answers.size(); ++i)
        plan.push_back({g.evidence.answers[i].intervalMs, g.replay.answers[i].right});
    return plan;
}

} // namespace

TEST(GameKeys, CopiesOfAGameShareAKeyAndOtherGamesDoNot)
{
    sim::Rng rng(8);
    const madegames::MadeGame original = sim::PlayGame(sim::Kind::Typical, 4, kGameStart, rng);
    const GameKeys keys = KeysOf(original.evidence, original.replay);
    ASSERT_EQ(keys.game.size(), 64);
    ASSERT_EQ(keys.timing.size(), 64);

    const sim::Plan plan = PlanOf(original);
    sim::Plan shuffled = plan;
    // A shuffle keeps every pair of interval and judgement and changes only their order. The
    // timing key sorts the pairs, so it stays the same, while the game key has to change.
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    sim::Plan nudged = plan;
    nudged[10].intervalMs += 1;
    const struct {
        const char *name;
        madegames::MadeGame game;
        int mode;
        bool sameGame;
        bool sameTiming;
    } cases[] = {
        {"the same game again", Rebuild(kGameStart, 4, plan), 4, true, true},
        {"the same keys in the other mode", original, 3, true, false},
        {"its answers on another second's questions", Rebuild(kGameStart + 60, 4, plan), 4, false, true},
        {"its answers shuffled", Rebuild(kGameStart, 4, shuffled), 4, false, true},
        {"one interval a millisecond longer", Rebuild(kGameStart, 4, nudged), 4, false, false},
        {"another person's game of the same second", sim::PlayGame(sim::Kind::Typical, 4, kGameStart, rng), 4, false,
         false},
    };
    for (const auto &c : cases) {
        // The other mode judges the same keys on other questions.
        const common::ReplayResult replay =
            common::ReplayGame(common::SeedOf(c.game.evidence), c.mode, c.game.evidence.answers);
        // The replay comes from c.mode, not from c.game.replay. In the second case the original's
        // answers are judged in mode 3, so right and wrong change and the timing key with them,
        // yet the game key must stay.
        const GameKeys k = KeysOf(c.game.evidence, replay);
        EXPECT_EQ(k.game == keys.game, c.sameGame) << c.name;
        EXPECT_EQ(k.timing == keys.timing, c.sameTiming) << c.name;
    }
}

TEST(GameKeys, AGameTooShortToTellApartHasNoTimingKey)
{
    // One answer below the minimum and then exactly the minimum, so that a limit off by one fails
    // on one side or the other.
    const madegames::MadeGame shortGame = madegames::Make(kGameStart, 4, madegames::Steady(kTimingKeyMinAnswers - 1, 700));
    EXPECT_TRUE(KeysOf(shortGame.evidence, shortGame.replay).timing.isEmpty());
    EXPECT_FALSE(KeysOf(shortGame.evidence, shortGame.replay).game.isEmpty());
    const madegames::MadeGame longer = madegames::Make(kGameStart, 4, madegames::Steady(kTimingKeyMinAnswers, 700));
    EXPECT_FALSE(KeysOf(longer.evidence, longer.replay).timing.isEmpty());
}

// Stored keys are compared with those of games registered later, by any
// version of the service: their written form must never change. The
// timing key hashes "MSr," or "MSw," per answer, sorted by time, then
// wrong before right.
TEST(GameKeys, TheTimingKeyKeepsItsWrittenForm)
{
    sim::Plan plan;
    for (int i = 0; i < kTimingKeyMinAnswers; ++i)
        plan.push_back({qint64(400 + (i * 37) % 260), i % 6 != 2});
    plan[3].intervalMs = 1'234'567'890'123; // longer than any game: every digit counts
    const madegames::MadeGame g = Rebuild(kGameStart, 4, plan);

    std::vector<std::pair<qint64, bool>> sorted;
    for (std::size_t i = 0; i < g.replay.answers.size(); ++i)
        sorted.push_back({g.evidence.answers[i].intervalMs, g.replay.answers[i].right});
    // Pairs compare by interval first, then by the flag. As false sorts before true, a wrong
    // answer precedes a right one of the same length.
    std::sort(sorted.begin(), sorted.end());
    QByteArray text;
    for (const auto &[ms, right] : sorted)
        text += QByteArray::number(ms) + (right ? "r," : "w,");
    EXPECT_EQ(KeysOf(g.evidence, g.replay).timing,
              QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}
