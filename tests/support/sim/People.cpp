#include "sim/People.h"

#include "common/GameRules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sim {

namespace {

constexpr std::array<Kind, 5> kKinds{Kind::Typical, Kind::FastTrained, Kind::Slow, Kind::ErrorProne, Kind::Pauses};

double Uniform(Rng &rng, double from, double to)
{
    return std::uniform_real_distribution<double>(from, to)(rng);
}

// Reaction-time parameters of one person. The differing questions add to
// each part (the interference lies in the normal part and in the tail); the
// two together must slow the median by at least minInterference ms, about
// dMu + ln 2 * dTau.
struct Ranges {
    double mu[2], sigma[2], tau[2];
    double dMu[2], dSigma[2], dTau[2];
    double minInterference;
    double errors[2], dErrors[2];
};

void DrawTimes(Person &p, const Ranges &r, Rng &rng)
{
    p.mu[0] = Uniform(rng, r.mu[0], r.mu[1]);
    p.sigma[0] = Uniform(rng, r.sigma[0], r.sigma[1]);
    p.tau[0] = Uniform(rng, r.tau[0], r.tau[1]);
    double dMu = 0;
    double dTau = 0;
    do {
        dMu = Uniform(rng, r.dMu[0], r.dMu[1]);
        dTau = Uniform(rng, r.dTau[0], r.dTau[1]);
    } while (dMu + std::log(2.0) * dTau < r.minInterference);
    p.mu[1] = p.mu[0] + dMu;
    p.sigma[1] = p.sigma[0] + Uniform(rng, r.dSigma[0], r.dSigma[1]);
    p.tau[1] = std::max(10.0, p.tau[0] + dTau);
    p.errors[0] = Uniform(rng, r.errors[0], r.errors[1]);
    p.errors[1] = p.errors[0] + Uniform(rng, r.dErrors[0], r.dErrors[1]);
}

// The study's people: ex-Gaussian fits of their right answers per session
// and condition gave, from the 5th to the 95th percentile, mu 370-590 ms,
// sigma 40-140 ms and tau 90-300 ms on agreeing trials, the differing ones
// adding a median 13-31 ms to mu, 12-24 ms to sigma and 41-48 ms to tau, and
// 3-13 % errors.
const Ranges kTypical{{400, 520}, {40, 100}, {100, 250}, {-10, 60}, {0, 40}, {0, 100}, 5, {0.02, 0.07}, {0.0, 0.05}};
// Faster than the fastest in the study (its fastest median was 442 ms), as
// many games can train a player; practice also shrinks the interference.
// Faster people err more.
const Ranges kFast{{330, 390}, {30, 55}, {50, 110}, {-10, 40}, {0, 20}, {-10, 60}, 0, {0.04, 0.08}, {0.01, 0.05}};
const Ranges kSlow{{550, 700}, {70, 140}, {200, 400}, {0, 100}, {0, 50}, {0, 150}, 10, {0.005, 0.04}, {0.0, 0.03}};
const Ranges kErrorProne{{400, 520}, {40, 100}, {100, 250}, {-10, 60}, {0, 40}, {0, 100}, 5, {0.07, 0.11}, {0.01, 0.04}};

// Most people never press before reading: in the colour-word study 93 % of
// the sessions had no reaction time under 150 ms, one in thirty had one to
// nine of 720, and one in forty had 2.6 to 14 % (bored, in a lab where an
// early press cost nothing). `some` of the people anticipate now and then
// (up to 1 % of their answers), `many` of them often (1 to 10 %). In the
// game the question changes with the key, so an early press is a second
// finger's, at least 50 ms after the first, unless both keys go down
// together: one in five people does that, once in a thousand answers or
// less.
double ChordRate(Rng &rng)
{
    return Chance(rng, 0.2) ? Uniform(rng, 0, 0.001) : 0.0;
}

double AnticipationRate(Rng &rng, double some, double many)
{
    const double u = Uniform(rng, 0, 1);
    if (u < many)
        return Uniform(rng, 0.01, 0.10);
    if (u < some + many)
        return Uniform(rng, 0, 0.01);
    return 0;
}

} // namespace

bool Chance(Rng &rng, double p)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
}

std::span<const Kind> Kinds()
{
    return kKinds;
}

const char *NameOf(Kind kind)
{
    switch (kind) {
    case Kind::Typical: return "typical";
    case Kind::FastTrained: return "fast and trained";
    case Kind::Slow: return "slow";
    case Kind::ErrorProne: return "error-prone";
    case Kind::Pauses: return "with pauses";
    }
    return "?";
}

double ExGaussian(double mu, double sigma, double tau, Rng &rng)
{
    return std::normal_distribution<double>(mu, sigma)(rng) + std::exponential_distribution<double>(1.0 / tau)(rng);
}

Person DrawPerson(Kind kind, Rng &rng)
{
    Person p{};
    switch (kind) {
    case Kind::Typical:
    case Kind::Pauses:
        DrawTimes(p, kTypical, rng);
        p.anticipations = AnticipationRate(rng, 0.10, 0.03);
        p.chords = ChordRate(rng);
        p.postErrorMs = Uniform(rng, 0, 60);
        if (kind == Kind::Typical) {
            p.pauses = Uniform(rng, 0, 0.004);
            p.pauseMinMs = 1500;
            p.pauseMaxMs = 6000;
        } else {
            p.pauses = Uniform(rng, 0.01, 0.04);
            p.pauseMinMs = 2000;
            p.pauseMaxMs = 20000;
        }
        break;
    case Kind::FastTrained:
        DrawTimes(p, kFast, rng);
        p.anticipations = AnticipationRate(rng, 0.10, 0.03);
        p.chords = ChordRate(rng);
        p.pauses = Uniform(rng, 0, 0.002);
        p.pauseMinMs = 1500;
        p.pauseMaxMs = 4000;
        p.postErrorMs = Uniform(rng, 10, 60);
        break;
    case Kind::Slow:
        DrawTimes(p, kSlow, rng);
        p.anticipations = AnticipationRate(rng, 0.05, 0.01);
        p.chords = ChordRate(rng);
        p.pauses = Uniform(rng, 0, 0.01);
        p.pauseMinMs = 2000;
        p.pauseMaxMs = 8000;
        p.postErrorMs = Uniform(rng, 0, 80);
        break;
    case Kind::ErrorProne:
        DrawTimes(p, kErrorProne, rng);
        p.anticipations = AnticipationRate(rng, 0.10, 0.03);
        p.chords = ChordRate(rng);
        p.pauses = Uniform(rng, 0, 0.004);
        p.pauseMinMs = 1500;
        p.pauseMaxMs = 6000;
        p.postErrorMs = Uniform(rng, 0, 40);
        break;
    }
    return p;
}

Plan Play(const Person &p, qint64 startSeconds, int mode, Rng &rng)
{
    common::Random31 questions;
    questions.Seed(common::SeedOfStart(startSeconds));
    const double guessRight = std::max(1.0 / mode, 1.0 - 1.0 / mode);
    Plan plan;
    qint64 at = 0;
    bool lastWrong = false;
    const qint64 gameMs = qint64(common::kGameLength) * common::kTickMs;
    while (true) {
        const common::Question q = common::DrawQuestion(questions, mode);
        const int c = q.congruent() ? 0 : 1;
        double ms = 0;
        bool right = true;
        if (Chance(rng, p.chords)) {
            ms = Uniform(rng, 5, 50);
            right = Chance(rng, 0.5);
        } else if (Chance(rng, p.anticipations)) {
            // A guess, as often the more frequent answer as not.
            ms = Uniform(rng, 50, 150);
            right = Chance(rng, (guessRight + 0.5) / 2);
        } else {
            ms = ExGaussian(p.mu[c], p.sigma[c], p.tau[c], rng);
            if (lastWrong)
                ms += p.postErrorMs;
            // Fast answers err more: the error chance falls off around the
            // person's median for the condition.
            const double median = p.mu[c] + std::log(2.0) * p.tau[c];
            const double weight = 2.0 / (1.0 + std::exp((ms - median) / (0.15 * median)));
            right = !Chance(rng, std::min(0.5, p.errors[c] * weight));
            ms = std::max(ms, 150.0);
        }
        if (Chance(rng, p.pauses))
            ms += Uniform(rng, p.pauseMinMs, p.pauseMaxMs);
        const qint64 interval = qint64(std::llround(ms));
        if (at + interval >= gameMs)
            break;
        at += interval;
        plan.push_back({interval, right});
        lastWrong = !right;
    }
    return plan;
}

madegames::MadeGame PlayGame(Kind kind, int mode, qint64 startSeconds, Rng &rng)
{
    while (true) {
        const Person person = DrawPerson(kind, rng);
        madegames::MadeGame g = madegames::Make(startSeconds, mode, Play(person, startSeconds, mode, rng));
        if (g.replay.score >= 0)
            return g;
    }
}

} // namespace sim
