#include "game/Stats.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

double MedianOfSorted(const std::vector<double> &sorted)
{
    const std::size_t n = sorted.size();
    return (n % 2 == 1) ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

// Figures of one condition. Reaction times are taken from right answers only:
// a wrong answer's interval says little about how long reading the word took.
ConditionStats ConditionOf(const std::vector<AnswerRecord> &answers, bool congruent)
{
    ConditionStats s;
    std::vector<double> rt;
    for (const AnswerRecord &a : answers) {
        if (a.congruent() != congruent)
            continue;
        ++s.answers;
        if (a.right) {
            ++s.right;
            rt.push_back(double(a.intervalMs));
        }
    }
    if (s.answers > 0)
        s.accuracy = double(s.right) / double(s.answers);
    if (rt.empty())
        return s;

    const std::size_t n = rt.size();
    double sum = 0.0;
    for (double v : rt)
        sum += v;
    const double mean = sum / double(n);
    s.meanMs = mean;

    std::sort(rt.begin(), rt.end());
    s.medianMs = MedianOfSorted(rt);

    if (n >= 2) {
        // Two passes: the squared deviations from the mean, not the
        // difference of two large sums, so long games stay exact.
        double squares = 0.0;
        for (double v : rt)
            squares += (v - mean) * (v - mean);
        s.sdMs = std::sqrt(squares / double(n - 1));
    }
    return s;
}

// The median of at least kMinimumPairs figures; empty for fewer.
std::optional<double> MedianOfEnough(std::vector<double> &values)
{
    if (values.size() < std::size_t(kMinimumPairs))
        return std::nullopt;
    std::sort(values.begin(), values.end());
    return MedianOfSorted(values);
}

// The two sequence measures of GameStats, from consecutive answers.
void SequenceMeasures(const std::vector<AnswerRecord> &answers, GameStats &s)
{
    // [previous congruent][this congruent], right answers after a right one.
    std::vector<double> cells[2][2];
    std::vector<double> afterWrong, afterRight;
    for (std::size_t k = 1; k < answers.size(); ++k) {
        const AnswerRecord &before = answers[k - 1];
        const AnswerRecord &a = answers[k];
        if (!a.right)
            continue;
        const double rt = double(a.intervalMs);
        if (!before.right) {
            afterWrong.push_back(rt);
            continue;
        }
        afterRight.push_back(rt);
        cells[before.congruent()][a.congruent()].push_back(rt);
    }

    const std::optional<double> cc = MedianOfEnough(cells[1][1]), ci = MedianOfEnough(cells[1][0]);
    const std::optional<double> ic = MedianOfEnough(cells[0][1]), ii = MedianOfEnough(cells[0][0]);
    if (cc && ci)
        s.afterCongruentInterferenceMs = *ci - *cc;
    if (ic && ii)
        s.afterIncongruentInterferenceMs = *ii - *ic;
    if (s.afterCongruentInterferenceMs && s.afterIncongruentInterferenceMs)
        s.sequenceEffectMs = *s.afterCongruentInterferenceMs - *s.afterIncongruentInterferenceMs;

    s.afterWrongMedianMs = MedianOfEnough(afterWrong);
    s.afterRightMedianMs = MedianOfEnough(afterRight);
    if (s.afterWrongMedianMs && s.afterRightMedianMs)
        s.postErrorSlowingMs = *s.afterWrongMedianMs - *s.afterRightMedianMs;
}

// Whole milliseconds, half away from zero; empty for a figure that is not
// finite or too large to be a time.
std::optional<qint64> WholeMs(const std::optional<double> &ms)
{
    if (!ms || !std::isfinite(*ms) || std::fabs(*ms) > 9.0e15)
        return std::nullopt;
    return qint64(std::llround(*ms));
}

QString WhyNotCompared(const GameStats &s)
{
    const ConditionStats &c = s.congruent;
    const ConditionStats &i = s.incongruent;
    if (c.answers == 0 && i.answers == 0)
        return QStringLiteral("回答がないため、比べられません。");
    if (i.answers == 0)
        return QStringLiteral("一致の回答しかないため、比べられません。");
    if (c.answers == 0)
        return QStringLiteral("不一致の回答しかないため、比べられません。");
    if (c.right == 0 && i.right == 0)
        return QStringLiteral("正解がないため、比べられません。");
    if (c.right == 0)
        return QStringLiteral("一致の正解がないため、比べられません。");
    return QStringLiteral("不一致の正解がないため、比べられません。");
}

} // namespace

GameStats ComputeGameStats(const std::vector<AnswerRecord> &answers)
{
    GameStats s;
    s.congruent = ConditionOf(answers, true);
    s.incongruent = ConditionOf(answers, false);
    if (s.congruent.medianMs && s.incongruent.medianMs)
        s.interferenceMs = *s.incongruent.medianMs - *s.congruent.medianMs;
    SequenceMeasures(answers, s);

    const std::optional<qint64> whole = WholeMs(s.interferenceMs);
    if (!whole)
        s.sentence = WhyNotCompared(s);
    else if (*whole > 0)
        // Decided on the shown whole number, so the sentence never says
        // "0 ms longer".
        s.sentence = QStringLiteral("色と文字が食い違うと、答えるのに中央値で %1 長くかかりました。")
                         .arg(FormatMs(s.interferenceMs));
    else
        s.sentence = QStringLiteral("食い違いによる遅れは見られませんでした（中央値の差 %1）。")
                         .arg(FormatMs(s.interferenceMs));
    return s;
}

GameSummary SummaryOf(const FinishedGame &game)
{
    GameSummary g;
    g.id = game.id;
    g.started = game.started;
    g.mode = game.mode;
    g.score = game.score;
    g.right = game.right;
    g.wrong = game.wrong;
    g.speedText = game.speedText;
    const GameStats stats = ComputeGameStats(game.answers);
    g.interferenceMs = stats.interferenceMs;
    g.sequenceEffectMs = stats.sequenceEffectMs;
    g.postErrorSlowingMs = stats.postErrorSlowingMs;
    return g;
}

ModeHistory ComputeModeHistory(const QList<GameSummary> &games, qint32 mode, int window)
{
    ModeHistory h;
    h.mode = mode;

    std::vector<const GameSummary *> own;
    for (const GameSummary &g : games)
        if (g.mode == mode)
            own.push_back(&g);
    std::stable_sort(own.begin(), own.end(), [](const GameSummary *a, const GameSummary *b) {
        if (a->started != b->started)
            return a->started < b->started;
        return a->id < b->id;
    });

    h.games = int(own.size());
    h.points.reserve(h.games);
    std::vector<double> scores;
    scores.reserve(own.size());
    for (const GameSummary *g : own)
        scores.push_back(g->score);
    const std::vector<double> averages = MovingAverage(scores, window);
    for (std::size_t i = 0; i < own.size(); ++i) {
        const GameSummary &g = *own[i];
        if (!h.best || g.score > *h.best)
            h.best = g.score;
        ModePoint p;
        p.started = g.started;
        p.score = g.score;
        p.movingAverage = averages[i];
        p.interferenceMs = g.interferenceMs;
        p.sequenceEffectMs = g.sequenceEffectMs;
        p.postErrorSlowingMs = g.postErrorSlowingMs;
        h.points.append(p);
    }
    return h;
}

std::vector<double> MovingAverage(const std::vector<double> &values, int window)
{
    const std::size_t w = std::size_t(std::max(window, 1));
    std::vector<double> out;
    out.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Summed afresh for each point, so no rounding drift builds up.
        const std::size_t first = i + 1 >= w ? i + 1 - w : 0;
        double sum = 0.0;
        for (std::size_t k = first; k <= i; ++k)
            sum += values[k];
        out.push_back(sum / double(i - first + 1));
    }
    return out;
}

QString FormatMs(const std::optional<double> &ms)
{
    const std::optional<qint64> whole = WholeMs(ms);
    if (!whole)
        return QStringLiteral("—");
    return QString::number(*whole) + QStringLiteral(" ms");
}

QString FormatAccuracy(const std::optional<double> &accuracy)
{
    if (!accuracy || !std::isfinite(*accuracy))
        return QStringLiteral("—");
    // Rounded down like the game's label (right * 100 / answers in whole
    // numbers). The tiny allowance keeps 29/100, stored as 0.28999..., at 29%;
    // a true fraction is at least 1/answers away from the next whole percent.
    const double percent = std::clamp(*accuracy * 100.0, 0.0, 100.0);
    return QString::number(qint64(std::floor(percent + 1e-9))) + QLatin1Char('%');
}

} // namespace game
