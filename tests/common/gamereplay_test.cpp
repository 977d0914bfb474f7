// Whole games replayed from their keys and intervals: counts, score,
// per-answer judgement and value, and the average speed the results dialog
// shows (answers of the last quarter second left out).
#include "common/GameReplay.h"

#include "common/Formats.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace common;

namespace {

constexpr std::uint32_t kSeed = 1'700'000'000;

// One planned answer: its interval and whether it is to be right.
struct Planned {
    qint64 intervalMs;
    bool right;
};

// The keys that give the planned judgements on the questions of the seed.
std::vector<KeyAnswer> Keys(int mode, const std::vector<Planned> &plan)
{
    Random31 r;
    r.Seed(kSeed);
    std::vector<KeyAnswer> keys;
    for (const Planned &p : plan) {
        const Question q = DrawQuestion(r, mode);
        keys.push_back({q.congruent() == p.right, p.intervalMs});
    }
    return keys;
}

std::vector<Planned> Repeat(int n, qint64 intervalMs, bool right)
{
    return std::vector<Planned>(n, Planned{intervalMs, right});
}

std::vector<Planned> Join(std::vector<Planned> a, const std::vector<Planned> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char *name;
    int mode;
    std::vector<Planned> plan;
    qint32 right;
    qint32 wrong;
    double score;
    const char *speed;
};

} // namespace

TEST(ReplayGame, CountsScoreAndSpeedOfWholeGames)
{
    // 1200 answers up to 299749 ms, then three from the tick before the
    // last on (299750 ms twice, 299999 ms): these count in the score but
    // not in the speed, 1200 / 299 = "4.01" rather than 1201 / 299 = "4.02".
    const std::vector<Planned> lastQuarter =
        Join(Join({{0, true}}, Repeat(1198, 250, true)), {{249, true}, {1, false}, {0, true}, {249, true}});
    const double lastQuarterScore = 1 + 1198 * 4 + 1000.0 / 249 - 5 * 1000.0 + 1 + 1000.0 / 249;
    // 5999 answers 50 ms apart: those up to 299700 ms (5994) are in the speed.
    const std::vector<Planned> longGame = Repeat(5999, 50, true);
    const Case cases[] = {
        {"no answer, mode 4", 4, {}, 0, 0, 0.0, "0.00"},
        {"no answer, mode 3", 3, {}, 0, 0, 0.0, "0.00"},
        {"only wrong", 4, Repeat(100, 1000, false), 0, 100, -500.0, "0.33"},
        {"only wrong, mode 3", 3, Repeat(299, 500, false), 0, 299, -2990.0, "1.00"},
        {"mixed, with a zero interval", 3,
         {{500, true}, {0, true}, {4000, false}, {250, true}, {1000, false}}, 3, 2, 2 + 1 - 1.25 + 4 - 5, "0.02"},
        {"thousands of answers", 4, longGame, 5999, 0, 5999 * 20.0, "20.05"},
        {"thousands of answers, mode 3", 3, longGame, 5999, 0, 5999 * 20.0, "20.05"},
        {"answers in the last quarter second", 4, lastQuarter, 1202, 1, lastQuarterScore, "4.01"},
        {"answers in the last quarter second, mode 3", 3, lastQuarter, 1202, 1, lastQuarterScore, "4.01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<KeyAnswer> keys = Keys(c.mode, c.plan);
        const ReplayResult r = ReplayGame(kSeed, c.mode, keys);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.wrong, c.wrong);
        EXPECT_DOUBLE_EQ(r.score, c.score);
        EXPECT_EQ(r.speedText, QString::fromLatin1(c.speed));
        ASSERT_EQ(r.answers.size(), c.plan.size());
        Random31 questions;
        questions.Seed(kSeed);
        double sum = 0.0;
        for (std::size_t i = 0; i < c.plan.size(); ++i) {
            const ReplayedAnswer &a = r.answers[i];
            const Question q = DrawQuestion(questions, c.mode);
            ASSERT_EQ(a.question, q) << i;
            ASSERT_EQ(a.right, c.plan[i].right) << i;
            const double worth = c.plan[i].intervalMs == 0 ? 1.0 : 1000.0 / c.plan[i].intervalMs;
            // The value is the step of the score, so it carries the score's
            // rounding.
            ASSERT_NEAR(a.value, c.plan[i].right ? worth : -5 * worth, 1e-9) << i;
            sum += a.value;
        }
        // The per-answer values are the steps of the score.
        EXPECT_DOUBLE_EQ(sum, r.score);
    }
}

TEST(ReplayGame, TheSeedAndTheModeDecideTheJudgement)
{
    // Keys that are all right for one seed are not for the next second's.
    const std::vector<KeyAnswer> keys = Keys(4, Repeat(200, 400, true));
    EXPECT_EQ(ReplayGame(kSeed, 4, keys).right, 200);
    const ReplayResult other = ReplayGame(SeedOfStart(kSeed + 1), 4, keys);
    EXPECT_GT(other.wrong, 0);
    EXPECT_EQ(other.right + other.wrong, 200);
    const ReplayResult mode3 = ReplayGame(kSeed, 3, keys);
    EXPECT_GT(mode3.wrong, 0);
    for (const ReplayedAnswer &a : mode3.answers) {
        ASSERT_LT(a.question.word, 3);
        ASSERT_LT(a.question.ink, 3);
    }
}
