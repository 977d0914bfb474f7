/*
 * Judges whether a replayed game lies within what a person can do, and whether a score is high
 * enough to give reasons for holding it. JudgeEnvelope has FiguresOf reduce the game to figures,
 * tests them against the limits in EnvelopeRules and joins one reason per broken rule. TopReasons
 * works on the score alone, against the reference from ReferenceOf and the player's own best.
 * BeyondFiveMinutes needs just the decoded record and compares its answer count with its speed.
 * The one thing kept between calls is a constant table in FastestShareUnder.
 */
#include "server/Envelope.h"

#include "common/Evidence.h"
#include "common/RankingContract.h"
#include "common/StroopFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace server {

namespace {

// The fastest trained person the envelope allows: on agreeing questions, the
// fastest corner of the simulated fast and trained players (an ex-Gaussian
// with mu 330 ms and tau 50 ms, sigma anywhere from 30 to 55 ms). Its median
// is about 365 ms; nobody in the colour-word study had a median under 442 ms.
constexpr double kFastestMu = 330;
constexpr double kFastestTau = 50;
constexpr std::array<double, 6> kFastestSigmas{30, 35, 40, 45, 50, 55};

// The median score of simulated fast and trained players, and of typical
// ones, in each mode (hvx-sim scores).
constexpr double kFastTrainedScore4 = 707;
constexpr double kFastTrainedScore3 = 737;
constexpr double kTypicalScore4 = 393;
constexpr double kTypicalScore3 = 416;

double NormalCdf(double z)
{
    // erfc stays accurate far below the mean, where 0.5 * (1 + erf) would round to 0.
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// Linear-interpolated quantile of sorted values.
double Quantile(const std::vector<double> &sorted, double p)
{
    // sorted must not be empty, as size() - 1 would wrap around. For 300, 400, 500, 600 and p =
    // 0.25 the position is 0.75, which gives 300 + 0.75 * 100 = 375.
    const double at = p * double(sorted.size() - 1);
    const std::size_t lo = std::size_t(at);
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - double(lo));
}

// z of the rank-sum (Mann-Whitney) test that the second group is slower;
// both groups sorted. Ranks are given in one walk through the two groups
// in step, equal values sharing their mean rank.
std::optional<double> RankSumZ(const std::vector<double> &first, const std::vector<double> &second)
{
    const double n1 = double(first.size());
    const double n2 = double(second.size());
    if (first.empty() || second.empty())
        return std::nullopt;
    const double n = n1 + n2;
    double rankSecond = 0;
    double ties = 0;
    std::size_t a = 0, b = 0;
    while (a < first.size() || b < second.size()) {
        // The smallest value not yet walked past, from whichever group has it. Both inner loops
        // then take all its copies, so each round moves forward by at least one.
        const double v = b == second.size() || (a < first.size() && first[a] < second[b]) ? first[a] : second[b];
        std::size_t inFirst = 0, inSecond = 0;
        while (a < first.size() && first[a] == v) {
            ++a;
            ++inFirst;
        }
        while (b < second.size() && second[b] == v) {
            ++b;
            ++inSecond;
        }
        // This value holds ranks (a + b - its count + 1) to (a + b).
        const std::size_t j = a + b;
        const std::size_t i = j - inFirst - inSecond;
        // For {400, 500} and {500, 600} the value 500 holds ranks 2 and 3, so each copy gets 2.5.
        // The second group's rank sum is then 2.5 + 4 = 6.5.
        const double rank = (double(i + 1) + double(j)) / 2.0;
        for (std::size_t k = 0; k < inSecond; ++k)
            rankSecond += rank;
        const double t = double(j - i);
        ties += t * t * t - t;
    }
    // u counts the pairs in which the second group's value is the larger, with a tie as half. In
    // the example above it is 6.5 - 3 = 3.5 of 4 pairs, the variance is 1.5 and z is about 1.22.
    const double u = rankSecond - n2 * (n2 + 1) / 2.0;
    const double var = n1 * n2 / 12.0 * ((n + 1) - ties / (n * (n - 1)));
    // When all values are equal the tie correction brings the variance to 0, and there is no z to
    // give.
    if (var <= 0)
        return std::nullopt;
    return (u - n1 * n2 / 2.0) / std::sqrt(var);
}

double LogChoose(int n, int k)
{
    // lgamma(n + 1) is the logarithm of n!, so no factorial is ever formed and long games do not
    // overflow.
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

QString Percent(double share)
{
    return QString::number(share * 100.0, 'f', 1) + u'%';
}

} // namespace

const char *RuleName(EnvelopeRule rule)
{
    // With no default label, a compiler can warn when a rule is added without a name.
    switch (rule) {
    case EnvelopeRule::None: return "none";
    case EnvelopeRule::FastGuesses: return "guesses";
    case EnvelopeRule::FastCount: return "anticipations";
    case EnvelopeRule::FastValue: return "anticipation value";
    case EnvelopeRule::Median: return "median";
    case EnvelopeRule::Speed: return "speed";
    case EnvelopeRule::Spread: return "spread";
    case EnvelopeRule::Accuracy: return "accuracy";
    case EnvelopeRule::Interference: return "interference";
    case EnvelopeRule::Ceiling: return "ceiling";
    }
    return "?";
}

double GuessRate(int mode)
{
    // Takes the larger of 1/mode and its complement: 0.75 for mode 4, about 0.667 for mode 3. Fast
    // answers are thus compared with the more generous of the two rates. The lower bound of 1
    // prevents a division by zero.
    const double agree = 1.0 / std::max(mode, 1);
    return std::max(agree, 1.0 - agree);
}

double BinomialUpperTail(int n, int right, double p)
{
    // This test comes first, so 0 right of 0 answers gives 1. The two tests of p further down keep
    // the logarithm of 0 out of the sum.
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
    // Each term is scaled by the largest, so the exponentials lie between 0 and 1 and the scale is
    // put back once at the end. For 2 or more right of 3 at p = 0.75 the two terms are 0.421875
    // each, together about 0.844. The cap at 1 takes off rounding.
    double sum = 0.0;
    for (double t : terms)
        sum += std::exp(t - maxTerm);
    return std::min(1.0, std::exp(maxTerm) * sum);
}

double ExGaussianCdf(double x, double mu, double sigma, double tau)
{
    // sigma and tau must be above 0, since both are divisors.
    const double z = (x - mu) / sigma;
    // So far below mu the share is practically 0. Returning here also avoids multiplying an
    // exponential that grows without limit by a normal share that vanishes.
    if (z < -10)
        return 0.0;
    // The part of the normal share that the exponential delay, tau on average, moves past x.
    // Subtracting it leaves the share at or below x.
    const double tail = std::exp(-(x - mu) / tau + sigma * sigma / (2 * tau * tau)) * NormalCdf(z - sigma / tau);
    return std::clamp(NormalCdf(z) - tail, 0.0, 1.0);
}

double FastestShareUnder(double ms)
{
    // Reaction times are whole milliseconds: one table for every one up to
    // the four seconds where the share is 1.
    static const std::vector<double> table = [] {
        // Indexes 0 to 4000, one per millisecond. The table is filled on the first call and only
        // read afterwards.
        std::vector<double> t(4001);
        for (std::size_t i = 0; i < t.size(); ++i) {
            // The best sigma is picked anew for each time, so the table lies on or above all six
            // curves. It is therefore more lenient than any single one of them.
            double best = 0;
            for (double sigma : kFastestSigmas)
                best = std::max(best, ExGaussianCdf(double(i), kFastestMu, sigma, kFastestTau));
            t[i] = best;
        }
        return t;
    }();
    // Must come before the conversion below, because converting a negative double to an unsigned
    // type is undefined.
    if (ms < 0)
        return 0.0;
    const std::size_t i = std::size_t(std::floor(ms));
    return i < table.size() ? table[i] : 1.0;
}

double FastTrainedScore(int mode)
{
    // Any mode other than 3 is treated as the four-word mode.
    return mode == 3 ? kFastTrainedScore3 : kFastTrainedScore4;
}

double ScoreCeiling(int mode, const EnvelopeRules &rules)
{
    return rules.maxScoreFactor * FastTrainedScore(mode);
}

// Sorts the answers into fast ones, slower wrong ones and slower right ones, the last split by
// whether word and ink agree. Median, spread, speed and interference come from the slower right
// answers alone; the fast ones are counted and valued apart.
EnvelopeFigures FiguresOf(const common::ReplayResult &replay, std::span<const common::KeyAnswer> answers,
                          const EnvelopeRules &rules)
{
    EnvelopeFigures f;
    f.score = replay.score;
    std::vector<double> agreeMs;
    std::vector<double> differMs;
    double largestFast = 0;
    // Times come from answers and correctness from the replay, paired by index. If the lists
    // differ in length, the surplus of the longer one is ignored.
    const std::size_t n = std::min(answers.size(), replay.answers.size());
    f.answers = int(n);
    agreeMs.reserve(n);
    differMs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const common::ReplayedAnswer &r = replay.answers[i];
        const double ms = double(answers[i].intervalMs);
        // A fast answer leaves the loop body here, so it adds nothing to timed or to either list
        // of times. The answers counted as fast and as timed together make up f.answers.
        if (answers[i].intervalMs < rules.fastMs) {
            ++f.fast;
            f.fastRight += r.right ? 1 : 0;
            f.fastValue += r.value;
            largestFast = std::max(largestFast, r.value);
            continue;
        }
        ++f.timed;
        if (!r.right) {
            ++f.timedWrong;
            continue;
        }
        (r.question.congruent() ? agreeMs : differMs).push_back(ms);
    }
    // One anticipation a person may make by a slip is let off when the rest
    // of the game outscores it, for at most what a chord of two keys earns.
    if (largestFast <= f.score - f.fastValue)
        f.fastExempt = std::min(largestFast, 1000.0 / std::max(1, rules.chordMs));
    f.rightAgree = int(agreeMs.size());
    f.rightDiffer = int(differMs.size());
    f.right = f.rightAgree + f.rightDiffer;
    // The interference in ms is the colour-word arithmetic's, over the
    // right answers that are not anticipations.
    f.interferenceMs = common::InterferenceOf(agreeMs, differMs).medianMs;
    // Each condition sorted once; all right answers in order are the two
    // merged.
    std::sort(agreeMs.begin(), agreeMs.end());
    std::sort(differMs.begin(), differMs.end());
    // Needs both lists sorted, as does the merge below. The differing answers go second, so a
    // positive z means that they were the slower ones.
    f.interferenceZ = RankSumZ(agreeMs, differMs);
    std::vector<double> rightMs(agreeMs.size() + differMs.size());
    std::merge(agreeMs.begin(), agreeMs.end(), differMs.begin(), differMs.end(), rightMs.begin());
    // Without a right answer outside the fast ones there is nothing to take a quantile of, and
    // none of the figures in this block is set.
    if (!rightMs.empty()) {
        f.medianMs = Quantile(rightMs, 0.5);
        // The spread is relative to the pace: quartiles of 500 and 700 ms around a median of 600
        // ms give 0.33. The test avoids dividing by 0.
        if (*f.medianMs > 0)
            f.spread = (Quantile(rightMs, 0.75) - Quantile(rightMs, 0.25)) / *f.medianMs;
        const double count = double(rightMs.size());
        for (std::size_t i = 0; i < rightMs.size(); ++i) {
            // The last of equal times: the share under a time counts them all.
            if (i + 1 < rightMs.size() && rightMs[i + 1] == rightMs[i])
                continue;
            // i is the last index of its value, so i + 1 answers took at most this long. For 300,
            // 350, 350, 400 the shares are 0.25 at 300, 0.75 at 350 and 1 at 400.
            const double share = double(i + 1) / count;
            const double envelope = FastestShareUnder(rightMs[i]);
            // Keeps the widest gap above the envelope, with the time where it occurs for the
            // message. Being slower than the envelope is not counted against a game.
            if (share - envelope > f.speedExcess) {
                f.speedExcess = share - envelope;
                f.speedAtMs = int(rightMs[i]);
                f.speedShare = share;
                f.speedEnvelope = envelope;
            }
        }
        // The one-sided Dvoretzky-Kiefer-Wolfowitz bound: how far chance may lift the observed
        // share above the true one. It narrows with more answers: at an alpha of 0.001, 100 right
        // answers allow about 0.186 and 400 allow about 0.093.
        f.speedAllowed = std::sqrt(std::log(1.0 / rules.speedAlpha) / (2.0 * count));
    }
    return f;
}

// The mode matters only for the guessing rate and the score ceiling; the other tests depend on the
// figures and rules.
EnvelopeVerdict JudgeEnvelope(const common::ReplayResult &replay, std::span<const common::KeyAnswer> answers,
                              int mode, const EnvelopeRules &rules)
{
    EnvelopeVerdict v;
    v.figures = FiguresOf(replay, answers, rules);
    const EnvelopeFigures &f = v.figures;
    QStringList broken;
    // The rule is recorded only while v.human still holds, so the first broken rule names the
    // verdict while broken collects the reasons of all. The order of the tests below therefore
    // decides which rule is reported.
    const auto hold = [&](EnvelopeRule rule, QString why) {
        if (v.human)
            v.rule = rule;
        v.human = false;
        broken.append(std::move(why));
    };

    const double guess = GuessRate(mode);
    // The chance that guessing gets at least this many fast answers right. In mode 4, 10 of 10 has
    // p = 0.056 and 20 of 20 has p = 0.0032, so a perfect short run weighs much less than a long
    // one.
    const double p = BinomialUpperTail(f.fast, f.fastRight, guess);
    if (f.fast > 0 && p < rules.fastAlpha)
        hold(EnvelopeRule::FastGuesses,
             QStringLiteral("guesses: %1 of %2 answers under %3 ms right (guessing gives %4; p = %5)")
                 .arg(f.fastRight)
                 .arg(f.fast)
                 .arg(rules.fastMs)
                 .arg(Percent(guess))
                 .arg(p, 0, 'g', 3));
    // A single fast answer never breaks this rule, however short the game.
    if (f.fast > 1 && f.fast > rules.maxFastShare * f.answers)
        hold(EnvelopeRule::FastCount, QStringLiteral("anticipations: %1 of %2 answers under %3 ms (%4; at most %5)")
                                          .arg(f.fast)
                                          .arg(f.answers)
                                          .arg(rules.fastMs)
                                          .arg(Percent(double(f.fast) / f.answers))
                                          .arg(Percent(rules.maxFastShare)));
    // What the fast answers add beyond the one let off. With a chordMs of 20 the exemption is at
    // most 50 points: if the fast answers bring 150 points of a score of 700, the largest 80, then
    // 100 remain.
    const double fastAdds = f.fastValue - f.fastExempt;
    // Both limits must be passed, the points and the share of the score, so a few points in a
    // low-scoring game are not enough.
    if (fastAdds > rules.fastValuePoints && fastAdds > rules.maxFastValueShare * f.score)
        hold(EnvelopeRule::FastValue,
             QStringLiteral("anticipation value: %1 answers under %2 ms (%3 right) add %4 points to the score %5, %6 "
                            "without the one of %7 the rest outscores (%8; at most %9 or %10 points)")
                 .arg(f.fast)
                 .arg(rules.fastMs)
                 .arg(f.fastRight)
                 .arg(f.fastValue, 0, 'f', 0)
                 .arg(f.score, 0, 'f', 0)
                 .arg(fastAdds, 0, 'f', 0)
                 .arg(f.fastExempt, 0, 'f', 0)
                 .arg(Percent(f.score > 0 ? fastAdds / f.score : 1.0))
                 .arg(Percent(rules.maxFastValueShare))
                 .arg(rules.fastValuePoints, 0, 'f', 0));
    // A median of only a few answers says little, hence the minimum count, which the spread rule
    // shares.
    if (f.medianMs && f.right >= rules.medianMinRight && *f.medianMs < rules.minMedianMs)
        hold(EnvelopeRule::Median, QStringLiteral("median: %1 right answers, median %2 ms (at least %3 ms)")
                                       .arg(f.right)
                                       .arg(*f.medianMs, 0, 'f', 0)
                                       .arg(rules.minMedianMs));
    // The share includes answers of exactly speedAtMs, so the message says "under" the next
    // millisecond.
    if (f.right > 0 && f.speedExcess > f.speedAllowed)
        hold(EnvelopeRule::Speed,
             QStringLiteral("speed: %1 of %2 right answers under %3 ms; the fastest trained person: %4 (excess %5, "
                            "chance allows %6)")
                 .arg(Percent(f.speedShare))
                 .arg(f.right)
                 .arg(f.speedAtMs + 1)
                 .arg(Percent(f.speedEnvelope))
                 .arg(f.speedExcess, 0, 'f', 3)
                 .arg(f.speedAllowed, 0, 'f', 3));
    // Catches times that are too even, whatever their pace.
    if (f.spread && f.right >= rules.medianMinRight && *f.spread < rules.minSpread)
        hold(EnvelopeRule::Spread,
             QStringLiteral("spread: interquartile range %1 of the median %2 ms over %3 right answers (at least %4)")
                 .arg(Percent(*f.spread))
                 .arg(*f.medianMs, 0, 'f', 0)
                 .arg(f.right)
                 .arg(Percent(rules.minSpread)));
    // A median exists only if there was a right timed answer, so timed is at least 1 and the
    // division below is sound.
    if (f.medianMs && f.timed >= rules.medianMinRight && *f.medianMs < rules.errorPaceMs) {
        // Playing faster than errorPaceMs must cost errors: each 100 ms below it asks for another
        // 5% wrong. At 100 ms below, with 100 timed answers, 4 wrong ones break the rule and 5 do
        // not.
        const double need = (rules.errorPaceMs - *f.medianMs) / 2000.0;
        const double errors = double(f.timedWrong) / f.timed;
        if (errors < need)
            hold(EnvelopeRule::Accuracy,
                 QStringLiteral("accuracy: %1 of %2 answers wrong (%3) at a median of %4 ms (at least %5)")
                     .arg(f.timedWrong)
                     .arg(f.timed)
                     .arg(Percent(errors))
                     .arg(*f.medianMs, 0, 'f', 0)
                     .arg(Percent(need)));
    }
    // Breaks when the differing answers are not slower by a clear enough margin. Both conditions
    // need the minimum count, and a game without a z, such as one with all times equal, skips the
    // test.
    if (f.interferenceZ && f.rightAgree >= rules.interferenceMinRight && f.rightDiffer >= rules.interferenceMinRight
        && *f.interferenceZ < rules.interferenceZ)
        hold(EnvelopeRule::Interference,
             QStringLiteral("interference: %1 ms over %2 agreeing and %3 differing right answers (rank-sum z %4, "
                            "at least %5)")
                 .arg(f.interferenceMs.value_or(0.0), 0, 'f', 0)
                 .arg(f.rightAgree)
                 .arg(f.rightDiffer)
                 .arg(*f.interferenceZ, 0, 'f', 2)
                 .arg(rules.interferenceZ, 0, 'f', 2));
    // Unlike the tests of median and spread, this one applies however few answers the game has.
    const double ceiling = ScoreCeiling(mode, rules);
    if (f.score > ceiling)
        hold(EnvelopeRule::Ceiling, QStringLiteral("ceiling: score %1 above %2 (%3 x a fast, trained person's %4)")
                                        .arg(f.score, 0, 'f', 0)
                                        .arg(ceiling, 0, 'f', 0)
                                        .arg(rules.maxScoreFactor)
                                        .arg(FastTrainedScore(mode), 0, 'f', 0));
    // Stays empty when no rule was broken.
    v.reason = broken.join(QStringLiteral("; "));
    return v;
}

double TypicalScore(int mode)
{
    return mode == 3 ? kTypicalScore3 : kTypicalScore4;
}

Reference ReferenceOf(int mode, const std::optional<Standing> &standing)
{
    // With no standing entry the bar is a fixed score, 707 in mode 4 and 737 in mode 3.
    if (!standing)
        return {FastTrainedScore(mode),
                QStringLiteral("a fast, trained person's score %1 (no entry stands yet)").arg(FastTrainedScore(mode), 0, 'f', 0)};
    const QString why = standing->Approved
                            ? QStringLiteral("approved %1").arg(standing->Approved->toString(Qt::ISODate))
                            : QStringLiteral("shown since %1").arg(standing->Registered.toString(Qt::ISODate));
    // A weak best entry must not make ordinary scores look like records. In mode 4 a best of 200
    // is replaced by 393 as the reference, and the text still names the entry.
    if (double(standing->Score) < TypicalScore(mode))
        return {TypicalScore(mode), QStringLiteral("a typical person's score %1 (the best standing entry, %2, scores %3, %4)")
                                        .arg(TypicalScore(mode), 0, 'f', 0)
                                        .arg(standing->Id)
                                        .arg(standing->Score)
                                        .arg(why)};
    return {double(standing->Score), QStringLiteral("entry %1's %2, %3").arg(standing->Id).arg(standing->Score).arg(why)};
}

QStringList TopReasons(int score, int mode, const RecordContext &context, const TopRules &rules)
{
    QStringList reasons;
    const Reference reference = ReferenceOf(mode, context.standing);
    // With a margin of 0.1 and a reference of 707 the limit is 777.7, so 777 passes and 778 gives
    // a reason.
    const double limit = reference.score * (1.0 + rules.recordMargin);
    if (double(score) > limit)
        reasons << QStringLiteral("record: score %1 above the reference by more than %2 (at most %3; the reference: %4)")
                       .arg(score)
                       .arg(Percent(rules.recordMargin))
                       .arg(limit, 0, 'f', 0)
                       .arg(reference.from);
    const double nearTop = reference.score * rules.nearTop;
    // Below this score neither the first game nor a jump is looked at; a record reason already
    // found is still returned.
    if (double(score) < nearTop)
        return reasons;
    // A player has either no shown game or a best to compare with, so at most one of the next two
    // reasons is added.
    if (!context.playerBest) {
        reasons << QStringLiteral("first game: the player's first shown game of the mode scores %1, near the top "
                                  "(at least %2, %3 of the reference; the reference: %4)")
                       .arg(score)
                       .arg(nearTop, 0, 'f', 0)
                       .arg(Percent(rules.nearTop))
                       .arg(reference.from);
    } else if (double(score) > rules.jumpFactor * double(context.playerBest->Score)) {
        // With a jumpFactor of 1.5 and a best of 400, a score of 600 passes and 601 does not.
        reasons << QStringLiteral("jump: score %1 more than %2 times the player's best %3 (entry %4), near the top "
                                  "(at least %5, %6 of the reference; the reference: %7)")
                       .arg(score)
                       .arg(rules.jumpFactor)
                       .arg(context.playerBest->Score)
                       .arg(context.playerBest->Id)
                       .arg(nearTop, 0, 'f', 0)
                       .arg(Percent(rules.nearTop))
                       .arg(reference.from);
    }
    return reasons;
}

std::optional<QString> BeyondFiveMinutes(const common::DecodedRecord &record)
{
    // Widened before adding, so two large counts cannot overflow.
    const qint64 answers = qint64(record.Success) + record.Failer;
    if (answers > qint64(common::kMaxEvidenceAnswers))
        return QStringLiteral("%1 answers, more than five minutes hold (%2)").arg(answers).arg(common::kMaxEvidenceAnswers);
    const auto hundredths = common::SpeedHundredths(record.Speed);
    if (!hundredths)
        return QStringLiteral("speed %1 cannot be read").arg(record.Speed);
    // The speed is the answers before the tick before the last over 299
    // seconds: n / 299 with two decimals, so n lies within a few of this.
    const qint64 counted = qint64(std::llround(double(*hundredths) * 2.99));
    // A speed of 1.27 gives 127 * 2.99 = 379.73, counted as 380. One hundredth of speed is 2.99
    // answers, which the 3 allows for on top of the late answers. Only a surplus is refused; fewer
    // answers than the speed suggests pass this test.
    if (answers - counted > MaxLateAnswers + 3)
        return QStringLiteral("%1 answers, but the speed %2 counts about %3 of them (at most %4 come after it)")
            .arg(answers)
            .arg(record.Speed)
            .arg(counted)
            .arg(MaxLateAnswers);
    return std::nullopt;
}

} // namespace server
