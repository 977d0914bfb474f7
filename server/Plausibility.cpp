#include "server/Plausibility.h"

#include "common/StroopFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace server {

namespace {

constexpr std::array<Threshold, 3> kThresholds{{
    {"--fast-ms 150",
     "answers faster than this are taken as guesses",
     "naming or comparing a colour word with its ink takes far longer: choice reaction times "
     "below 100-200 ms are anticipations, and Stroop studies drop them as such",
     "Luce, Response Times (1986), ch. 6; Whelan, The Psychological Record 58 (2008) 475-482; "
     "Ratcliff, Psychological Bulletin 114 (1993) 510-532"},
    {"--fast-alpha 1e-6",
     "held when the fast answers are right with probability below this for a guesser",
     "a binomial test against the best guessing rate (3/4 with four colours, 2/3 with three); "
     "one human game in a million held by mistake",
     "the game's rules: word and ink are drawn independently"},
    {"--min-median-ms 250",
     "held when the median interval of right answers that are not guesses is below this "
     "(20 such answers or more)",
     "typical colour-word reaction times are 500-800 ms, trained players stay above 300 ms; "
     "a whole game of right answers at a quarter second is beyond people",
     "MacLeod, Psychological Bulletin 109 (1991) 163-203"},
}};

double LogChoose(int n, int k)
{
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

} // namespace

std::span<const Threshold> Thresholds()
{
    return kThresholds;
}

double GuessRate(int mode)
{
    const double agree = 1.0 / std::max(mode, 1);
    return std::max(agree, 1.0 - agree);
}

double BinomialUpperTail(int n, int right, double p)
{
    if (right <= 0)
        return 1.0;
    if (right > n)
        return 0.0;
    if (p <= 0.0)
        return 0.0;
    if (p >= 1.0)
        return 1.0;
    // Summed in log space from the largest term down, so that long games
    // neither overflow nor lose the tail to rounding.
    const double lp = std::log(p);
    const double lq = std::log1p(-p);
    double maxTerm = -INFINITY;
    std::vector<double> terms;
    terms.reserve(std::size_t(n - right + 1));
    for (int k = right; k <= n; ++k) {
        const double t = LogChoose(n, k) + k * lp + (n - k) * lq;
        terms.push_back(t);
        maxTerm = std::max(maxTerm, t);
    }
    double sum = 0.0;
    for (double t : terms)
        sum += std::exp(t - maxTerm);
    return std::min(1.0, std::exp(maxTerm) * sum);
}

PlausibilityVerdict JudgePlausibility(const common::ReplayResult &replay,
                                      std::span<const common::KeyAnswer> answers, int mode,
                                      const PlausibilityRules &rules)
{
    PlausibilityVerdict v;
    int fast = 0;
    int fastRight = 0;
    std::vector<double> rightIntervals;
    rightIntervals.reserve(answers.size());
    for (std::size_t i = 0; i < answers.size() && i < replay.answers.size(); ++i) {
        const bool right = replay.answers[i].right;
        if (answers[i].intervalMs < rules.fastMs) {
            ++fast;
            fastRight += right ? 1 : 0;
        } else if (right) {
            rightIntervals.push_back(double(answers[i].intervalMs));
        }
    }
    const double guess = GuessRate(mode);
    const double p = BinomialUpperTail(fast, fastRight, guess);
    if (fast > 0 && p < rules.fastAlpha) {
        v.human = false;
        v.reason = QStringLiteral("%1 of %2 answers under %3 ms right (guessing gives %4 %; p = %5)")
                       .arg(fastRight)
                       .arg(fast)
                       .arg(rules.fastMs)
                       .arg(guess * 100.0, 0, 'f', 1)
                       .arg(p, 0, 'g', 3);
        return v;
    }
    if (int(rightIntervals.size()) >= rules.medianMinRight && !rightIntervals.empty()) {
        const double median = *common::MedianOf(rightIntervals);
        if (median < rules.minMedianMs) {
            v.human = false;
            v.reason = QStringLiteral("median interval of %1 right answers is %2 ms (at least %3 ms expected)")
                           .arg(rightIntervals.size())
                           .arg(median)
                           .arg(rules.minMedianMs);
        }
    }
    return v;
}

} // namespace server
