/*
 * Computes reaction-time and accuracy figures from a sequence of Stroop trials, and the split-half
 * reliability over several sessions. StroopFiguresOf makes one pass that sorts right answers'
 * times into groups by condition and by what came before, then reduces the groups to means,
 * medians and differences. Groups that are too small give no value, and the differences built on
 * them give none either. The trials must be in the order they were played, with each run in one
 * piece, because neighbours are compared.
 */
#include "common/StroopFigures.h"

#include <algorithm>
#include <cmath>

namespace common {

namespace {

bool IsRight(const StroopTrial &t)
{
    // An unanswered trial is neither right nor an error, so both tests must be asked; one is not
    // the negation of the other.
    return t.answered && t.right;
}

bool IsError(const StroopTrial &t)
{
    return t.answered && !t.right;
}

// Summed in the order given, so that a figure is the same wherever it is
// computed from the same trials.
double MeanOf(const std::vector<double> &values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    // Needs at least one value; an empty list would give 0/0, which is not a number.
    return sum / double(values.size());
}

// Index 0: 一致, 1: 不一致.
int ConditionIndex(const StroopTrial &t)
{
    return t.congruent() ? 0 : 1;
}

void Describe(ConditionFigures &c, std::vector<double> &rt)
{
    // Expects c.trials to be counted already and rt to hold the right answers' times. Errors and
    // unanswered trials both lower the accuracy: 18 right of 20 give 0.9.
    c.right = int(rt.size());
    if (c.trials > 0)
        c.accuracy = double(c.right) / double(c.trials);
    if (rt.empty())
        return;
    // The mean is taken before the median because MedianOf reorders the vector, and a different
    // order of summing can change the last bits.
    const double mean = MeanOf(rt);
    c.meanMs = mean;
    c.medianMs = MedianOf(rt);
    if (rt.size() >= 2) {
        // Two passes: the squared deviations from the mean, not the
        // difference of two large sums, so long sessions stay exact.
        double squares = 0.0;
        for (double v : rt)
            squares += (v - mean) * (v - mean);
        // Divides by n - 1, hence the need for two values: 400, 500 and 600 have squares of 20000,
        // and 20000 / 2 gives a deviation of 100.
        c.sdMs = std::sqrt(squares / double(rt.size() - 1));
    }
}

TimeGroup GroupOf(std::vector<double> &rt)
{
    TimeGroup g;
    // The count is kept even when the group is too small for a mean and median, so a reader can
    // still see how many trials there were.
    g.n = int(rt.size());
    if (g.n < kMinimumPerGroup)
        return g;
    g.meanMs = MeanOf(rt);
    g.medianMs = MedianOf(rt);
    return g;
}

std::optional<double> Minus(const std::optional<double> &a, const std::optional<double> &b)
{
    // One absent operand makes the result absent, which carries through the nested differences up
    // to the sequence effect.
    if (a && b)
        return *a - *b;
    return std::nullopt;
}

Difference Minus(const TimeGroup &a, const TimeGroup &b)
{
    return {Minus(a.medianMs, b.medianMs), Minus(a.meanMs, b.meanMs)};
}

Difference Minus(const Difference &a, const Difference &b)
{
    return {Minus(a.medianMs, b.medianMs), Minus(a.meanMs, b.meanMs)};
}

// The same from the conditions' own figures.
Difference InterferenceOf(const ConditionFigures &congruent, const ConditionFigures &incongruent)
{
    // Describe sets a mean and median from a single time on, so the minimum that GroupOf applies
    // has to be repeated here.
    if (congruent.right < kMinimumPerGroup || incongruent.right < kMinimumPerGroup)
        return {};
    return {Minus(incongruent.medianMs, congruent.medianMs), Minus(incongruent.meanMs, congruent.meanMs)};
}

// [previous condition][this condition], condition index as above.
using Cells = std::vector<double>[2][2];

SequenceFigures SequenceOf(Cells &cells)
{
    SequenceFigures s;
    s.congruentAfterCongruent = GroupOf(cells[0][0]);
    s.incongruentAfterCongruent = GroupOf(cells[0][1]);
    s.congruentAfterIncongruent = GroupOf(cells[1][0]);
    s.incongruentAfterIncongruent = GroupOf(cells[1][1]);
    s.afterCongruent = Minus(s.incongruentAfterCongruent, s.congruentAfterCongruent);
    s.afterIncongruent = Minus(s.incongruentAfterIncongruent, s.congruentAfterIncongruent);
    // The interference after a congruent trial minus that after an incongruent one. With medians
    // 600 - 500 = 100 and 580 - 520 = 60, the effect is 40 ms.
    s.effect = Minus(s.afterCongruent, s.afterIncongruent);
    return s;
}

} // namespace

std::optional<double> MedianOf(std::vector<double> &values)
{
    if (values.empty())
        return std::nullopt;
    // A selection, not a sort: the middle value in linear time, and for an
    // even count the largest of the lower half beside it.
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    // Reorders the caller's vector. Afterwards nothing before mid is larger than *mid, so for 500,
    // 400, 700, 600 mid holds 600, the largest before it is 500, and the median is 550.
    std::nth_element(values.begin(), mid, values.end());
    if (values.size() % 2 == 1)
        return *mid;
    return (*std::max_element(values.begin(), mid) + *mid) / 2.0;
}

Difference InterferenceOf(std::vector<double> &congruentMs, std::vector<double> &incongruentMs)
{
    // The parameters come congruent first, but the subtraction is incongruent minus congruent, so
    // a positive result means slower incongruent trials.
    return Minus(GroupOf(incongruentMs), GroupOf(congruentMs));
}

StroopFigures StroopFiguresOf(std::span<const StroopTrial> trials)
{
    std::vector<double> byCondition[2];
    std::vector<double> halves[2][2]; // [0: odd-numbered, 1: even-numbered][condition]
    Cells sequence, withoutRepeats;
    std::vector<double> afterError, afterCorrect, beforeErrorPaired, afterErrorPaired;
    ConditionFigures conditions[2];

    for (std::size_t k = 0; k < trials.size(); ++k) {
        const StroopTrial &t = trials[k];
        const int c = ConditionIndex(t);
        // Counted before the test for a right answer, so that errors and unanswered trials stay in
        // the totals.
        ++conditions[c].trials;
        conditions[c].answered += t.answered ? 1 : 0;
        if (!IsRight(t))
            continue;
        byCondition[c].push_back(t.rtMs);
        // k is the position among all trials, wrong ones included, so an error does not shift
        // later trials into the other half.
        halves[k % 2][c].push_back(t.rtMs);

        // The first trial of a run has no predecessor to compare with. It has already entered the
        // condition and half groups, but joins none of the sequence or post-error groups.
        if (k == 0 || trials[k - 1].run != t.run)
            continue;
        const StroopTrial &before = trials[k - 1];
        if (IsRight(before)) {
            afterCorrect.push_back(t.rtMs);
            const int b = ConditionIndex(before);
            sequence[b][c].push_back(t.rtMs);
            // Both word and ink must differ from the trial before; repeating either one keeps the
            // time out of this second set.
            if (t.word != before.word && t.ink != before.ink)
                withoutRepeats[b][c].push_back(t.rtMs);
        } else if (IsError(before)) {
            afterError.push_back(t.rtMs);
            // Takes right, error, right within one run, and pushes both times together so the
            // lists stay paired. Times of 500 before and 620 after add a pair with a slowdown of
            // 120. After two errors in a row the time counts in afterError alone.
            if (k >= 2 && trials[k - 2].run == t.run && IsRight(trials[k - 2])) {
                beforeErrorPaired.push_back(trials[k - 2].rtMs);
                afterErrorPaired.push_back(t.rtMs);
            }
        }
    }

    StroopFigures f;
    // The counts must be copied before Describe, which divides by f's trials, and Describe must
    // run before the interference is taken from its figures.
    f.congruent = conditions[0];
    f.incongruent = conditions[1];
    f.oddInterference = InterferenceOf(halves[0][0], halves[0][1]);
    f.evenInterference = InterferenceOf(halves[1][0], halves[1][1]);
    Describe(f.congruent, byCondition[0]);
    Describe(f.incongruent, byCondition[1]);
    f.interference = InterferenceOf(f.congruent, f.incongruent);

    f.sequence = SequenceOf(sequence);
    f.sequenceWithoutRepeats = SequenceOf(withoutRepeats);

    PostErrorFigures &p = f.postError;
    p.afterError = GroupOf(afterError);
    p.afterCorrect = GroupOf(afterCorrect);
    p.afterErrorMinusAfterCorrect = Minus(p.afterError, p.afterCorrect);
    p.beforeErrorPaired = GroupOf(beforeErrorPaired);
    p.afterErrorPaired = GroupOf(afterErrorPaired);
    // The mean here equals the mean of the single pairs' differences; the median is the difference
    // of two medians, which need not be the median of those differences.
    p.afterErrorMinusBeforeError = Minus(p.afterErrorPaired, p.beforeErrorPaired);
    return f;
}

SplitHalf SplitHalfReliability(std::span<const std::pair<double, double>> oddEven)
{
    SplitHalf s;
    s.sessions = int(oddEven.size());
    // With too few sessions just the count is reported.
    if (s.sessions < kMinimumPerGroup)
        return s;
    double meanOdd = 0.0, meanEven = 0.0;
    for (const auto &[odd, even] : oddEven) {
        meanOdd += odd;
        meanEven += even;
    }
    meanOdd /= double(s.sessions);
    meanEven /= double(s.sessions);
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (const auto &[odd, even] : oddEven) {
        sxy += (odd - meanOdd) * (even - meanEven);
        sxx += (odd - meanOdd) * (odd - meanOdd);
        syy += (even - meanEven) * (even - meanEven);
    }
    // A correlation needs spread in both halves; identical values would divide by zero. The
    // negated comparisons also catch values that are not numbers.
    if (!(sxx > 0.0) || !(syy > 0.0) || !std::isfinite(sxy))
        return s;
    // Rounding can push the quotient slightly past 1 or -1, so it is clamped.
    const double r = std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
    s.correlation = r;
    // Steps the correlation of two half sessions up to a whole one: 0.6 gives 1.2 / 1.6 = 0.75. At
    // -1 the divisor would be zero; other negative correlations give a negative figure, -0.5
    // giving -2.
    if (r > -1.0)
        s.reliability = 2.0 * r / (1.0 + r);
    return s;
}

} // namespace common
