// The replay of a registered game's answers, and the judgement of whether a
// person played it: forged records, answers that do not fit the seed, games
// from the future or the distant past, and games made by programs.
#include "common/StroopProfile.h"
#include "server/Envelope.h"
#include "server/Service.h"
#include "server/Store.h"
#include "server/Submission.h"

#include "MadeGames.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <random>

using namespace server;
using server::http::Reply;
using namespace madegames;

namespace {

constexpr qint64 kStart = 1'765'000'000;

// The checks of the query, then the replay, as the service runs them.
Verdict Verify(const QString &field, int kind = 4, EvidenceRules rules = {})
{
    if (rules.nowSeconds == 0)
        rules.nowSeconds = kStart + 310;
    const Verdict v = CheckSubmission(field, QString::number(kind), QStringLiteral("Tester"), QString());
    if (!v.accepted)
        return v;
    return VerifyEvidence(*v.accepted, rules);
}

// A scrambled record with one plain character changed, as a forger edits it.
QString EditRecord(const QString &record, int plainIndex, QChar plain)
{
    QString text = common::UnscrambleRecord(record);
    text[plainIndex] = plain;
    return common::ScrambleRecord(text);
}

} // namespace

TEST(VerifyEvidence, RecordsThatDifferFromTheirAnswersAreRefused)
{
    const MadeGame real = Make(kStart, 4, Steady(300, 700, 9));
    const QByteArray evidence = common::EncodeEvidence(real.evidence);
    const auto withEvidence = [&](const QString &record, const common::GameEvidence &g) {
        return record + u'.' + QString::fromLatin1(common::EncodeEvidence(g));
    };
    // The same keys on another second's questions.
    common::GameEvidence otherSeed = real.evidence;
    otherSeed.startSeconds += 1;
    // One key turned round: one right answer more, one wrong less.
    common::GameEvidence turned = real.evidence;
    turned.answers[8].enterKey = !turned.answers[8].enterKey;
    // Answers spread over more than a game's time.
    common::GameEvidence stretched = real.evidence;
    stretched.answers.back().intervalMs += 100'000;
    // More answers than a game can hold, with a record to match.
    const MadeGame flood = Make(kStart, 4, Steady(int(common::kMaxEvidenceAnswers) + 1, 20));

    const struct {
        const char *name;
        QString field;
        std::optional<Check> refused;
    } cases[] = {
        {"the game as played", real.field, std::nullopt},
        {"one letter of the score changed", withEvidence(EditRecord(real.record, 1, u'0'), real.evidence), Check::Replay},
        {"the right answers raised", withEvidence(Make(kStart, 4, Steady(300, 700, 0)).record, real.evidence), Check::Replay},
        {"answers on another second's questions", withEvidence(real.record, otherSeed), Check::Replay},
        {"one key turned round", withEvidence(real.record, turned), Check::Replay},
        {"answers beyond the five minutes", withEvidence(real.record, stretched), Check::Replay},
        {"more answers than a game holds", flood.field, Check::Evidence},
        {"evidence that does not read", real.record + QStringLiteral(".Azz"), Check::Evidence},
        {"an empty evidence", real.record + u'.', Check::Evidence},
        {"a dot and no record", u'.' + QString::fromLatin1(evidence), Check::Fields},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = Verify(c.field);
        if (!c.refused) {
            ASSERT_TRUE(v.accepted) << RowOf(v.failed).rule << " " << v.detail.toStdString();
            ASSERT_TRUE(v.accepted->Replay);
            EXPECT_EQ(v.accepted->Replay->right, real.replay.right);
            EXPECT_EQ(v.accepted->Record, real.record);
        } else {
            EXPECT_FALSE(v.accepted);
            EXPECT_EQ(v.failed, *c.refused) << RowOf(v.failed).rule << " " << v.detail.toStdString();
        }
    }
}

TEST(VerifyEvidence, TheGameMustHaveStartedRecently)
{
    const MadeGame g = Make(kStart, 3, Steady(200, 900, 10));
    const struct {
        const char *name;
        qint64 now;
        bool accepted;
    } cases[] = {
        {"just played", kStart + 305, true},
        {"the player's clock five minutes ahead", kStart - ClockSkewSeconds, true},
        {"in the future", kStart - ClockSkewSeconds - 1, false},
        {"seven days ago", kStart + 7 * 86400, true},
        {"eight days ago", kStart + 8 * 86400, false},
    };
    for (const auto &c : cases) {
        EvidenceRules rules;
        rules.nowSeconds = c.now;
        const Verdict v = Verify(g.field, 3, rules);
        EXPECT_EQ(bool(v.accepted), c.accepted) << c.name;
        if (!c.accepted)
            EXPECT_EQ(v.failed, Check::GameTime) << c.name;
    }
}

// The confirmation page and the registration after it send the same text,
// and the registration does not replay the game again; but the game's age
// is judged when each arrives, so one that grew too old in between is
// refused and nothing is stored.
TEST(VerifyEvidence, TheGamesAgeIsJudgedAgainWhenTheConfirmedTextIsSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Store store;
    ASSERT_TRUE(store.open(dir.filePath(QStringLiteral("r.sqlite")))) << store.lastError().toStdString();
    qint64 now = kStart + 7 * 86400 - 10; // ten seconds before the game is too old
    ServiceOptions options;
    options.registrationsPerMinute = 0;
    options.calendarSeconds = [&now] { return now; };
    Service service(&store, options);
    const QString path = QStringLiteral("/soft/hvx/rank300sec/record.cgi");
    const auto send = [&](const char *method, const MadeGame &game) {
        const QByteArray query = game.field.toLatin1() + "&4&Tester&";
        return QByteArrayView(method) == "GET"
                   ? service.handle("GET", path, query, {}, QHostAddress::LocalHost)
                   : service.handle("POST", path, {}, "q=" + query.toPercentEncoding(), QHostAddress::LocalHost);
    };

    const MadeGame late = Make(kStart, 4, Varied(300, 700, 8, 1));
    EXPECT_EQ(send("GET", late).status, 200);
    now += 20;
    const Reply refused = send("POST", late);
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(QString::fromUtf8(refused.body).contains(QString::fromUtf16(RowOf(Check::GameTime).message)));
    EXPECT_EQ(store.count(4), 0);

    const MadeGame onTime = Make(now - 400, 4, Varied(300, 700, 8, 2));
    EXPECT_EQ(send("GET", onTime).status, 200);
    now += 20;
    EXPECT_EQ(send("POST", onTime).status, 303);
    ASSERT_EQ(store.count(4), 1);
    EXPECT_TRUE(store.page(4, 0, 1).first().entry.Verified);
}

TEST(VerifyEvidence, RecordsWithoutAnswersAndRawAmpersands)
{
    const MadeGame g = Make(kStart, 4, Steady(100, 1000));
    // A hand-written client sends the URL raw; its "&" and "." are the URL's.
    const Verdict raw = CheckQuery(g.record.toLatin1() + "&4&Tester&http://x.example/?a=1&b=A.Ab");
    ASSERT_TRUE(raw.accepted);
    EXPECT_TRUE(raw.accepted->EvidenceText.isEmpty());
    EXPECT_EQ(raw.accepted->Url, QStringLiteral("http://x.example/?a=1&b=A.Ab"));
    EvidenceRules rules;
    rules.nowSeconds = kStart;
    const Verdict shown = VerifyEvidence(*raw.accepted, rules);
    ASSERT_TRUE(shown.accepted);
    EXPECT_FALSE(shown.accepted->Replay);
    rules.requireEvidence = true;
    const Verdict refused = VerifyEvidence(*raw.accepted, rules);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.failed, Check::NoEvidence);
}

// What an accepted registration is stored as: verified with its
// interference when it was replayed, held when no person could have
// played it or when it tops the reference (the best standing entry) by
// more than the margin, and without answers as the settings say.
TEST(EntryOf, VerifiedHeldOrShownAsTheRulesSay)
{
    const MadeGame person = Make(kStart, 4, Varied(520, 560, 30, 3));
    const MadeGame program = Make(kStart, 4, Steady(9000, 30));
    const MadeGame fastRecord = Make(kStart, 4, Steady(1500, 190));
    const int score = person.replay.score;
    // Above a typical person's score, which the reference never falls below,
    // by more than the margin even at a fifth below it.
    ASSERT_GT(score, 393 * 1.1 * 1.2) << "the person's game scores " << score;
    struct Case {
        const char *label;
        QString field;
        Unverified unverified;
        std::optional<int> best;
        bool verified;
        const char *heldBy; // the reason's first word; null: shown
    };
    const Case cases[] = {
        {"a person's game", person.field, Unverified::Hold, std::nullopt, true, nullptr},
        {"a person's game within the margin of the best", person.field, Unverified::Hold, int(score / 1.09), true, nullptr},
        {"a person's game above the best by more than the margin", person.field, Unverified::Hold, int(score / 1.2), true, "record"},
        {"a program's game", program.field, Unverified::Show, std::nullopt, true, "guesses"},
        {"no answers, held", person.record, Unverified::Hold, std::nullopt, false, "unverified"},
        {"no answers, shown", person.record, Unverified::Show, std::nullopt, false, nullptr},
        {"no answers, shown, above the best by more than the margin", person.record, Unverified::Show, score / 2, false, "record"},
        {"no answers, shown, above the ceiling", fastRecord.record, Unverified::Show, std::nullopt, false, "ceiling"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RegistrationRules rules;
        rules.unverified = c.unverified;
        const Verdict v = Verify(c.field, 4, EvidenceRulesAt(rules, kStart + 310));
        ASSERT_TRUE(v.accepted) << v.detail.toStdString();
        NewEntry e = EntryOf(*v.accepted, rules);
        // The best standing entry is c.best; the player has played before,
        // as well as now.
        RecordContext context;
        if (c.best)
            context.standing = Standing{1, *c.best, QDateTime::currentDateTimeUtc().addDays(-2), std::nullopt};
        context.playerBest = Standing{2, e.Score, QDateTime::currentDateTimeUtc().addDays(-3), std::nullopt};
        HoldRecordBreaker(e, context, rules);
        EXPECT_EQ(e.Kind, 4);
        EXPECT_EQ(e.Name, QStringLiteral("Tester"));
        EXPECT_EQ(e.Record, c.field.section(u'.', 0, 0));
        EXPECT_EQ(e.Score, v.accepted->Decoded.Score);
        EXPECT_EQ(e.Success, v.accepted->Decoded.Success);
        EXPECT_EQ(e.Failer, v.accepted->Decoded.Failer);
        EXPECT_EQ(e.Speed, v.accepted->Decoded.Speed);
        EXPECT_EQ(e.RecordTime, QStringLiteral("12:00:00"));
        EXPECT_EQ(e.Answers, c.field.section(u'.', 1));
        EXPECT_EQ(e.Verified, c.verified);
        EXPECT_EQ(e.Held, c.heldBy != nullptr) << e.HeldReason.toStdString();
        if (c.heldBy)
            EXPECT_TRUE(e.HeldReason.startsWith(QLatin1String(c.heldBy) + u':')) << e.HeldReason.toStdString();
        else
            EXPECT_TRUE(e.HeldReason.isEmpty()) << e.HeldReason.toStdString();
        // Only a replayed game has the keys that make it one game.
        EXPECT_EQ(e.GameKey.isEmpty(), !c.verified);
        if (c.verified)
            EXPECT_EQ(e.Interference, common::ProfileOf(*v.accepted->Evidence, *v.accepted->Replay).interferenceMs);
        else
            EXPECT_FALSE(e.Interference);
    }
}

TEST(VerifyEvidence, LateTicksLeaveTheSpeedOfAnyCountTheyCanGive)
{
    // 60 answers a second apart end at 299.5 s of the answers' clock, and
    // one more at 299.9 s: the results dialog counts it when the tick before
    // the last came late, so both speeds belong to the game.
    std::vector<Planned> plan = Steady(599, 500);
    plan.push_back({400, true});
    const MadeGame g = Make(kStart, 4, plan);
    for (const char *speed : {"2.00", "2.01"}) {
        const QString record = common::BuildScoreRecord(common::FormatScore(g.replay.score), QString::fromLatin1(speed),
                                                        QString::number(g.replay.right), QString::number(g.replay.wrong),
                                                        QTime(12, 0, 0));
        const Verdict v = Verify(record + u'.' + QString::fromLatin1(common::EncodeEvidence(g.evidence)));
        EXPECT_TRUE(v.accepted) << speed << " " << v.detail.toStdString();
    }
    const QString tooFew = common::BuildScoreRecord(common::FormatScore(g.replay.score), QStringLiteral("1.99"),
                                                    QString::number(g.replay.right), QString::number(g.replay.wrong),
                                                    QTime(12, 0, 0));
    EXPECT_FALSE(Verify(tooFew + u'.' + QString::fromLatin1(common::EncodeEvidence(g.evidence))).accepted);
}

namespace {

// Reaction times of a person: an ex-Gaussian (normal plus exponential tail),
// the usual shape of choice reaction times, with anticipations (guesses
// after 60-150 ms, "differ" three times in four) and pauses.
struct Player {
    double mu;
    double sigma;
    double tau;
    double accuracy;
    double anticipations;
};

std::vector<Planned> PlayAsPerson(const Player &p, int mode, std::mt19937 &rng)
{
    std::normal_distribution<double> normal(p.mu, p.sigma);
    std::exponential_distribution<double> tail(1.0 / p.tau);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Planned> plan;
    qint64 at = 0;
    const double guess = GuessRate(mode);
    while (true) {
        qint64 ms;
        bool right;
        if (unit(rng) < p.anticipations) {
            ms = 60 + qint64(unit(rng) * 90);
            right = unit(rng) < guess;
        } else {
            ms = std::max<qint64>(150, qint64(normal(rng) + tail(rng)));
            right = unit(rng) < p.accuracy;
        }
        if (unit(rng) < 0.002)
            ms += 8000; // a pause
        if (at + ms >= 300'000)
            break;
        at += ms;
        plan.push_back({ms, right});
    }
    return plan;
}

const Player kTypical{550, 80, 200, 0.95, 0.01};
const Player kFast{330, 45, 90, 0.88, 0.04};

} // namespace

TEST(Envelope, GamesMadeByProgramsAgainstPeople)
{
    std::mt19937 rng(2026);
    std::vector<Planned> guesses;
    for (int i = 0; i < 2000; ++i)
        guesses.push_back({100, std::uniform_real_distribution<double>(0, 1)(rng) < 0.75});
    std::vector<Planned> slips = PlayAsPerson(kTypical, 4, rng);
    // A person's game with one right answer of 1 ms among the rest, which
    // alone would add 1000 points: more than any slip is let off for.
    std::vector<Planned> oneMs = PlayAsPerson(kTypical, 4, rng);
    oneMs.insert(oneMs.begin() + 100, Planned{1, true});
    const struct {
        const char *name;
        int mode;
        std::vector<Planned> plan;
        bool human;
    } cases[] = {
        {"all right, 30 ms apart", 4, Steady(9000, 30), false},
        {"all right, 140 ms apart, mode 3", 3, Steady(2000, 140), false},
        {"all right at 200 ms: faster than people compare", 4, Steady(1400, 200), false},
        // Steadier than any person: the same interval every time.
        {"all right at a steady 600 ms", 4, Steady(500, 600), false},
        // A quarter of a game's answers pressed before the question is read.
        {"fast guesses at chance", 4, guesses, false},
        {"a person's game with a few slips", 4, slips, true},
        {"a person's game with one answer of 1 ms", 4, oneMs, false},
        {"a fast player", 3, PlayAsPerson(kFast, 3, rng), true},
        {"no answer", 4, {}, true},
    };
    const EnvelopeRules rules;
    for (const auto &c : cases) {
        const MadeGame g = Make(kStart, c.mode, c.plan);
        const EnvelopeVerdict v = JudgeEnvelope(g.replay, g.evidence.answers, c.mode, rules);
        EXPECT_EQ(v.human, c.human) << c.name << ": " << v.reason.toStdString();
        EXPECT_EQ(v.reason.isEmpty(), c.human) << c.name;
    }
}

TEST(Envelope, BinomialTailAndGuessRate)
{
    EXPECT_DOUBLE_EQ(GuessRate(4), 0.75);
    EXPECT_DOUBLE_EQ(GuessRate(3), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(BinomialUpperTail(10, 0, 0.5), 1.0);
    EXPECT_NEAR(BinomialUpperTail(10, 10, 0.5), 1.0 / 1024, 1e-15);
    EXPECT_NEAR(BinomialUpperTail(4, 3, 0.5), 5.0 / 16, 1e-15);
    EXPECT_DOUBLE_EQ(BinomialUpperTail(3, 4, 0.5), 0.0);
    // Far in the tail of a long game, without underflow to a wrong 0 or 1.
    EXPECT_NEAR(BinomialUpperTail(100, 100, 0.75) / std::pow(0.75, 100), 1.0, 1e-9);
    EXPECT_LE(BinomialUpperTail(9000, 9000, 0.75), 1e-300);
    EXPECT_NEAR(BinomialUpperTail(2000, 1500, 0.75), 0.51, 0.02);
}
