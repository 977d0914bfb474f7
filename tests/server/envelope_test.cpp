// The ranking's envelope of a person's play: games of simulated people of
// every kind are shown, games made by programs are held with the rule they
// broke, and records without answers are bounded by what five minutes allow.
#include "server/Envelope.h"

#include "sim/Forgers.h"
#include "sim/People.h"

#include "common/ScoreRecord.h"

#include <gtest/gtest.h>

#include <QTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using namespace server;

namespace {

constexpr qint64 kStart = 1'765'000'000;

EnvelopeVerdict Judge(const madegames::MadeGame &g, int mode, const EnvelopeRules &rules = {})
{
    return JudgeEnvelope(g.replay, g.evidence.answers, mode, rules);
}

} // namespace

TEST(Envelope, GamesOfSimulatedPeopleAreShown)
{
    // A few hundred games of every kind in both modes; the benchmark
    // (hvx-sim false-alarms) plays tens of thousands for the false-alarm rate.
    sim::Rng rng(11);
    for (const sim::Kind kind : sim::Kinds()) {
        for (const int mode : {4, 3}) {
            int held = 0;
            for (int i = 0; i < 60; ++i) {
                const madegames::MadeGame g = sim::PlayGame(kind, mode, kStart + i, rng);
                const EnvelopeVerdict v = Judge(g, mode);
                held += v.human ? 0 : 1;
                EXPECT_TRUE(v.human) << sim::NameOf(kind) << " mode " << mode << ": " << v.reason.toStdString();
                EXPECT_EQ(v.reason.isEmpty(), v.human);
            }
        }
    }
}

TEST(Envelope, ForgedGamesAreHeldByTheRuleTheyBreak)
{
    // What each forged game breaks first, or None when the envelope shows it:
    // a program that plays like a person, or gains only what the rules bound.
    const std::map<std::string, EnvelopeRule> expected{
        {"12,000 answers under 150 ms: 9,224 right at 1 ms, 2,776 wrong at 0 ms", EnvelopeRule::FastCount},
        {"48 right answers of 1 ms each, then nothing", EnvelopeRule::FastCount},
        {"2 right answers of 1 ms", EnvelopeRule::FastCount},
        {"1,495 right answers, half at 150 ms and half at 250 ms", EnvelopeRule::Speed},
        {"1,150 right answers at a steady 260 ms", EnvelopeRule::Speed},
        {"935 right answers, ex-Gaussian around 280 ms, no interference", EnvelopeRule::Speed},
        {"all right at a steady 600 ms", EnvelopeRule::Spread},
        {"ex-Gaussian at a person's pace, 5 % wrong, no interference", EnvelopeRule::None},
        {"ex-Gaussian at a person's pace, differing questions 80 ms faster", EnvelopeRule::Interference},
        {"a short game of 5 right guesses at 100 ms", EnvelopeRule::FastCount},
        {"the median at 260 ms, the faster half at 150 ms", EnvelopeRule::Median},
        {"a person's game with a quarter of its answers guessed at 100 ms", EnvelopeRule::FastValue},
        {"every answer right, as fast as the fastest trained person", EnvelopeRule::Accuracy},
        {"as fast as the fastest trained person, 6 % wrong at 2 s each", EnvelopeRule::None},
        {"alternating 150 ms and 1.2 s answers, every one right", EnvelopeRule::Speed},
        // One chord is let off, but for no more than 200 points.
        {"a fast person's game with one right answer at 2 ms (500 points)", EnvelopeRule::FastValue},
        {"a fast person's game with two right answers at 2 ms", EnvelopeRule::FastValue},
    };
    sim::Rng rng(2026);
    std::size_t seen = 0;
    for (const sim::Forgery &f : sim::Forgeries()) {
        const madegames::MadeGame g = madegames::Make(kStart, f.mode, f.plan(kStart, rng));
        const EnvelopeVerdict v = Judge(g, f.mode);
        const auto it = expected.find(f.name);
        ASSERT_NE(it, expected.end()) << f.name;
        ++seen;
        EXPECT_STREQ(RuleName(v.rule), RuleName(it->second)) << f.name << ": " << v.reason.toStdString();
        EXPECT_EQ(v.human, it->second == EnvelopeRule::None) << f.name;
        // Whatever else it breaks, no game shown scores above the ceiling.
        if (v.human)
            EXPECT_LE(g.replay.score, ScoreCeiling(f.mode, {})) << f.name;
    }
    EXPECT_EQ(seen, expected.size());
}

TEST(Envelope, TheCeilingIsTwiceTheSimulatedFastTrainedPersonsMedianScore)
{
    // The ceiling's figure is the simulation's: a change to the simulated
    // people that moves their median score must move the figure too.
    sim::Rng rng(5);
    for (const int mode : {4, 3}) {
        std::vector<double> scores;
        for (int i = 0; i < 1500; ++i)
            scores.push_back(sim::PlayGame(sim::Kind::FastTrained, mode, kStart + i, rng).replay.score);
        std::nth_element(scores.begin(), scores.begin() + scores.size() / 2, scores.end());
        const double median = scores[scores.size() / 2];
        EXPECT_NEAR(FastTrainedScore(mode), median, 0.04 * median) << "mode " << mode;
        EXPECT_DOUBLE_EQ(ScoreCeiling(mode, {}), 2 * FastTrainedScore(mode));
    }
    // A game above the ceiling is held whatever its answers.
    EnvelopeRules rules;
    rules.maxScoreFactor = 0.5;
    sim::Rng again(5);
    const madegames::MadeGame g = sim::PlayGame(sim::Kind::FastTrained, 4, kStart, again);
    ASSERT_GT(g.replay.score, ScoreCeiling(4, rules));
    const EnvelopeVerdict v = Judge(g, 4, rules);
    EXPECT_STREQ(RuleName(v.rule), "ceiling") << v.reason.toStdString();
}

TEST(Envelope, TheFastestTrainedPersonsDistribution)
{
    // The ex-Gaussian's distribution function against draws of the same
    // ex-Gaussian.
    sim::Rng rng(3);
    const double mu = 400, sigma = 50, tau = 120;
    std::vector<double> draws;
    for (int i = 0; i < 200000; ++i)
        draws.push_back(sim::ExGaussian(mu, sigma, tau, rng));
    std::sort(draws.begin(), draws.end());
    for (const double x : {300.0, 400.0, 450.0, 520.0, 700.0, 1000.0}) {
        const double share = double(std::upper_bound(draws.begin(), draws.end(), x) - draws.begin()) / draws.size();
        EXPECT_NEAR(ExGaussianCdf(x, mu, sigma, tau), share, 0.005) << x;
    }
    // The fastest trained person answers half the time under about 365 ms,
    // hardly ever under 250 ms, nearly always under a second.
    EXPECT_NEAR(FastestShareUnder(366), 0.5, 0.05);
    EXPECT_LT(FastestShareUnder(250), 0.03);
    EXPECT_GT(FastestShareUnder(1000), 0.999);
    EXPECT_EQ(FastestShareUnder(-1), 0.0);
    EXPECT_EQ(FastestShareUnder(1e7), 1.0);
    for (int ms = 150; ms < 1000; ms += 7)
        EXPECT_LE(FastestShareUnder(ms), FastestShareUnder(ms + 7)) << ms;
}

// The top of a board rises only through a moderator: a game is held when it
// scores above the reference by more than the margin, when it is a
// player's first game near the top, or when it jumps far above the player's
// own best near the top.
TEST(Envelope, TheTopOfABoardRisesOnlyThroughAModerator)
{
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    const auto standing = [&](int score) { return std::optional<Standing>(Standing{7, score, dayAgo, std::nullopt}); };
    const auto own = [&](int score) { return std::optional<Standing>(Standing{8, score, dayAgo, std::nullopt}); };
    const std::optional<Standing> none;
    const struct {
        const char *label;
        int mode;
        int score;
        std::optional<Standing> standing;
        std::optional<Standing> playerBest;
        const char *heldBy; // the first reason's first word; null: shown
    } cases[] = {
        {"no entry stands: a fast, trained person's 707 is the reference", 4, 777, none, own(700), nullptr},
        {"above it by more than the margin", 4, 778, none, own(700), "record"},
        {"mode 3 has its own, 737", 3, 810, none, own(800), nullptr},
        {"within the margin of a standing entry", 4, 1100, standing(1000), own(1000), nullptr},
        {"above it by more than the margin", 4, 1101, standing(1000), own(1090), "record"},
        {"a standing entry below a typical person's score counts as that score", 4, 432, standing(100), own(400), nullptr},
        {"above a typical person's score by more than the margin", 4, 433, standing(100), own(400), "record"},
        {"on a board whose best stands at a negative score", 4, 433, standing(-40), own(400), "record"},
        {"a first game near the top", 4, 900, standing(1000), none, "first"},
        {"a first game further down", 4, 899, standing(1000), none, nullptr},
        {"far above the player's own best, near the top", 4, 901, standing(1000), own(300), "jump"},
        {"as far above it, further down", 4, 899, standing(1000), own(200), nullptr},
        {"a rise from the player's own best of a kind people make", 4, 1050, standing(1000), own(400), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList reasons = TopReasons(c.score, c.mode, RecordContext{c.standing, c.playerBest}, TopRules{});
        if (!c.heldBy) {
            EXPECT_TRUE(reasons.isEmpty()) << reasons.join(u';').toStdString();
            continue;
        }
        ASSERT_FALSE(reasons.isEmpty());
        EXPECT_TRUE(reasons[0].startsWith(QLatin1String(c.heldBy))) << reasons[0].toStdString();
        // The moderator sees the reference the margin used.
        EXPECT_TRUE(reasons[0].contains(QStringLiteral("the reference: "))) << reasons[0].toStdString();
    }

    // A ladder of steps of 9 %, under one name or many: the reference moves
    // only when an entry stands, so the second step meets the moderator.
    std::optional<Standing> best = standing(393);
    int score = 393;
    for (int step = 1; step <= 10; ++step) {
        score = int(score * 1.09);
        const QStringList reasons = TopReasons(score, 4, RecordContext{best, own(int(score / 1.09))}, TopRules{});
        EXPECT_EQ(!reasons.isEmpty(), step >= 2) << "step " << step << ": " << score;
    }
    // The reference names where it comes from.
    EXPECT_TRUE(ReferenceOf(4, none).from.contains(QStringLiteral("fast, trained person")));
    Standing approved{9, 1200, dayAgo, QDateTime::currentDateTimeUtc()};
    EXPECT_TRUE(ReferenceOf(4, approved).from.startsWith(QStringLiteral("entry 9's 1200, approved")));
    EXPECT_EQ(ReferenceOf(4, approved).score, 1200);
}

TEST(Envelope, RecordsWithoutAnswersStayWithinFiveMinutes)
{
    const auto record = [](int right, int wrong, const char *speed) {
        common::DecodedRecord r;
        r.Success = right;
        r.Failer = wrong;
        r.Speed = QString::fromLatin1(speed);
        r.Time = QTime(12, 0, 0);
        return r;
    };
    const struct {
        common::DecodedRecord record;
        bool fits;
    } cases[] = {
        {record(2'000'000, 0, "0.00"), false}, // two million right answers at speed 0.00
        {record(11'000, 1'001, "40.13"), false}, // more answers than any game's evidence holds
        {record(11'000, 1'000, "40.13"), true},
        {record(570, 30, "2.00"), true},
        // "2.00" counts 598 answers; a few more can come after it.
        {record(598 + MaxLateAnswers, 0, "2.00"), true},
        {record(598 + MaxLateAnswers + 10, 0, "2.00"), false},
        {record(MaxLateAnswers, 0, "0.00"), true},
        {record(300, 0, "0.00"), false},
        {record(0, 0, "0.00"), true},
    };
    for (const auto &c : cases) {
        const auto fault = BeyondFiveMinutes(c.record);
        EXPECT_EQ(!fault.has_value(), c.fits)
            << c.record.Success << "/" << c.record.Failer << " at " << c.record.Speed.toStdString() << ": "
            << fault.value_or(QString()).toStdString();
    }
}
