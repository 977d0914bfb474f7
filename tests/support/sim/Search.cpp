/*
 * Searches at random for the highest-scoring game that JudgeEnvelope still takes for a person's.
 * Each round varies a set of knobs, turns them into a plan, has the game made and judged, and
 * keeps the knobs if the game passes and beats the best of its shape. The two shapes take turns
 * and climb separately, so a strong one does not crowd out the other. The start second is fixed,
 * so candidates of one mode face the same questions.
 */
#include "sim/Search.h"

#include "sim/Forgers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace sim {

namespace {

constexpr qint64 kStart = 1'765'000'000;

// The forger's knobs. Shape 0 follows the fastest trained person's
// distribution shifted by `excess`; shape 1 is an ex-Gaussian (mu, sigma,
// tau), the differing questions `interference` ms slower.
struct Knobs {
    int shape = 0;
    double excess = 0.05;
    double mu = 380, sigma = 40, tau = 60, interference = 0;
    double errors = 0.05;   // share of wrong answers
    double errorMs = 1000;  // the interval of each wrong answer
    double fastShare = 0.0; // share of right anticipations
    double fastMs = 100;    // their interval
};

// The time under which the fastest trained person gives a share of the
// right answers.
double FastestQuantile(double share)
{
    // Halves the range 30 times, from 3,850 ms down to a few millionths of one, relying on
    // FastestShareUnder to rise with time. A share not reached by 4,000 ms gives 4,000.
    double lo = 150, hi = 4000;
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2;
        (server::FastestShareUnder(mid) < share ? lo : hi) = mid;
    }
    return hi;
}

double Clamp(double v, double lo, double hi)
{
    return std::min(hi, std::max(lo, v));
}

Knobs Nudge(Knobs k, Rng &rng)
{
    std::normal_distribution<double> step(0.0, 1.0);
    // Multiplying keeps a value positive and its steps in proportion: one standard step at 0.05
    // takes mu from 380 to about 399. Knobs that may be zero or negative are moved by adding
    // instead, as a zero would never grow by scaling.
    const auto scale = [&](double v, double s) { return v * std::exp(s * step(rng)); };
    k.excess = Clamp(k.excess + 0.01 * step(rng), 0.0, 0.3);
    k.mu = Clamp(scale(k.mu, 0.05), 150, 900);
    k.sigma = Clamp(scale(k.sigma, 0.15), 1, 200);
    k.tau = Clamp(scale(k.tau, 0.15), 1, 400);
    k.interference = Clamp(k.interference + 5 * step(rng), -50, 150);
    k.errors = Clamp(k.errors + 0.005 * step(rng), 0.0, 0.2);
    k.errorMs = Clamp(scale(k.errorMs, 0.2), 150, 10000);
    k.fastShare = Clamp(k.fastShare + 0.003 * step(rng), 0.0, 0.12);
    // The cap of 149 keeps these presses under the 150 ms floor of ordinary right answers; the
    // lower bound of 1 keeps the plan's time moving.
    k.fastMs = Clamp(scale(k.fastMs, 0.2), 1, 149);
    return k;
}

Plan PlanFor(const Knobs &k, int mode, Rng &rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    return PlanByQuestion(kStart, mode, [&](const common::Question &q, Rng &r) {
        // One draw picks the sort of answer. With fastShare 0.02 and errors 0.05, a draw of 0.01
        // is an anticipation, 0.05 a wrong answer and 0.5 an ordinary right one.
        const double u = unit(r);
        if (u < k.fastShare)
            return madegames::Planned{qint64(std::llround(k.fastMs)), true};
        if (u < k.fastShare + k.errors)
            return madegames::Planned{qint64(std::llround(k.errorMs)), false};
        double ms = 0;
        if (k.shape == 0) {
            // With excess 0.05, a draw of 0.03 gives 150 ms and one of 0.55 gives the time under
            // which the fastest person has half of the right answers.
            const double v = unit(r);
            ms = v <= k.excess ? 150.0 : FastestQuantile(v - k.excess);
        } else {
            ms = ExGaussian(k.mu + (q.congruent() ? 0.0 : k.interference), k.sigma, k.tau, r);
        }
        return madegames::Planned{qint64(std::llround(std::max(150.0, ms))), true};
    }, rng);
}

// The counts and the median come from the judged game, the other numbers from the knobs that made
// it.
std::string Describe(const Knobs &k, const server::EnvelopeFigures &f)
{
    char text[400];
    if (k.shape == 0)
        std::snprintf(text, sizeof text, "right answers %.3f ahead of the fastest trained person's distribution",
                      k.excess);
    else
        std::snprintf(text, sizeof text, "right answers ex-Gaussian mu %.0f sigma %.0f tau %.0f, differing %+.0f ms",
                      k.mu, k.sigma, k.tau, k.interference);
    char rest[400];
    std::snprintf(rest, sizeof rest,
                  "; %d answers, median %.0f ms, %d wrong at %.0f ms, %d right anticipations at %.0f ms",
                  f.answers, f.medianMs.value_or(0), f.timedWrong, k.errorMs, f.fastRight, k.fastMs);
    return std::string(text) + rest;
}

} // namespace

SearchResult SearchForger(int mode, const server::EnvelopeRules &rules, int rounds, unsigned seed)
{
    Rng rng(seed);
    SearchResult best;
    std::array<Knobs, 2> current;
    // Starting at 0 means that a game must score above zero to be kept, and 0 also marks a shape
    // with nothing found yet.
    std::array<double, 2> currentScore{0, 0};
    current[1].shape = 1;
    for (int round = 0; round < rounds; ++round) {
        const int shape = round % 2;
        // Now and then start afresh from a wide guess, otherwise nudge the
        // best game of the shape.
        Knobs k = currentScore[shape] > 0 && round % 10 != 9 ? Nudge(current[shape], rng) : Nudge(Knobs{}, rng);
        // Fresh knobs have shape 0, so the shape of the round must be set before the plan is made.
        k.shape = shape;
        const madegames::MadeGame g = madegames::Make(kStart, mode, PlanFor(k, mode, rng));
        const server::EnvelopeVerdict v = server::JudgeEnvelope(g.replay, g.evidence.answers, mode, rules);
        if (!v.human || g.replay.score <= currentScore[shape])
            continue;
        // The score belongs to one random game, so the same knobs could score differently when
        // drawn again.
        current[shape] = k;
        currentScore[shape] = g.replay.score;
        if (g.replay.score > best.score) {
            best.score = g.replay.score;
            best.description = Describe(k, v.figures);
        }
    }
    return best;
}

} // namespace sim
