/*
 * Turns a finished game's answers into what the history shows: an explanatory sentence, a summary
 * row and the points of a per-mode chart. Answers become trials, the shared colour-word arithmetic
 * computes the figures, and SummaryOf keeps three median differences from them. ComputeModeHistory
 * then works from those summaries alone, without going back to the answers. Figures that do not
 * exist stay empty all the way through.
 */
#include "game/Stats.h"

#include "common/Formats.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// The tests run from the most basic lack to the least, and the first that fits names the reason,
// so their order matters. The last message is reached only when each condition has at least one
// right answer, for example 7 and 3, where 3 is short of the minimum of 5.
QString WhyNotCompared(const common::StroopFigures &f)
{
    const common::ConditionFigures &c = f.congruent;
    const common::ConditionFigures &i = f.incongruent;
    if (c.trials == 0 && i.trials == 0)
        return QStringLiteral("回答がないため、比べられません。");
    if (i.trials == 0)
        return QStringLiteral("一致の回答しかないため、比べられません。");
    if (c.trials == 0)
        return QStringLiteral("不一致の回答しかないため、比べられません。");
    if (c.right == 0 && i.right == 0)
        return QStringLiteral("正解がないため、比べられません。");
    if (c.right == 0)
        return QStringLiteral("一致の正解がないため、比べられません。");
    if (i.right == 0)
        return QStringLiteral("不一致の正解がないため、比べられません。");
    return QStringLiteral("比べるには一致と不一致のそれぞれに %1 問以上の正解が要ります（一致 %2 問、不一致 %3 問）。")
        .arg(common::kMinimumPerGroup)
        .arg(c.right)
        .arg(i.right);
}

} // namespace

std::vector<common::StroopTrial> TrialsOf(const std::vector<AnswerRecord> &answers)
{
    std::vector<common::StroopTrial> trials;
    trials.reserve(answers.size());
    for (const AnswerRecord &a : answers)
        trials.push_back({a.word, a.ink, true, a.right, double(a.intervalMs), 0});
    return trials;
}

common::StroopFigures FiguresOf(const std::vector<AnswerRecord> &answers)
{
    return common::StroopFiguresOf(TrialsOf(answers));
}

QString InterferenceSentence(const common::StroopFigures &f)
{
    // An empty result means there is no comparison to word, so the reason is given instead.
    const std::optional<qint64> whole = common::WholeMs(f.interference.medianMs);
    if (!whole)
        return WhyNotCompared(f);
    // Decided on the shown whole number, so the sentence never says
    // "0 ms longer".
    if (*whole > 0)
        return QStringLiteral("色と文字が食い違うと、答えるのに中央値で %1 長くかかりました。")
            .arg(common::FormatMs(f.interference.medianMs));
    // Covers zero and negative differences alike, so the difference is still shown with its value.
    return QStringLiteral("食い違いによる遅れは見られませんでした（中央値の差 %1）。")
        .arg(common::FormatMs(f.interference.medianMs));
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
    // The figures are computed from the answers here, whereas score and counts are copied as the
    // game recorded them.
    const common::StroopFigures f = FiguresOf(game.answers);
    g.interferenceMs = f.interference.medianMs;
    g.sequenceEffectMs = f.sequence.effect.medianMs;
    g.postErrorSlowingMs = f.postError.afterErrorMinusAfterCorrect.medianMs;
    return g;
}

ModeHistory ComputeModeHistory(const QList<GameSummary> &games, qint32 mode, int window)
{
    ModeHistory h;
    h.mode = mode;

    // Pointers into the caller's list avoid copying summaries; they stay valid because the list is
    // not changed here.
    std::vector<const GameSummary *> own;
    for (const GameSummary &g : games)
        if (g.mode == mode)
            own.push_back(&g);
    // Oldest first, with the id deciding between equal start times. Games equal in both keep the
    // order of the list, so the result is repeatable.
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
    // Averages are taken after the filter and sort, so averages[i] belongs to own[i] and the
    // window never mixes modes.
    const std::vector<double> averages = MovingAverage(scores, window);
    for (std::size_t i = 0; i < own.size(); ++i) {
        const GameSummary &g = *own[i];
        // The first game sets the best score whatever its sign, so a history of negative scores
        // still has one.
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
    // Raised to 1 before the cast, since a negative window would turn into a huge unsigned number.
    const std::size_t w = std::size_t(std::max(window, 1));
    std::vector<double> out;
    out.reserve(values.size());
    // The window is cut short at the start: with window 3, i = 1 averages values 0 to 1 over 2,
    // and i = 4 averages values 2 to 4 over 3. Comparing before subtracting keeps the unsigned
    // index from wrapping.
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

QString FormatAccuracy(const std::optional<double> &accuracy)
{
    // NaN and infinity must stop here, because converting them to an integer below has no defined
    // result.
    if (!accuracy || !std::isfinite(*accuracy))
        return QStringLiteral("—");
    // Rounded down like the game's label (right * 100 / answers in whole
    // numbers). The tiny allowance keeps 29/100, stored as 0.28999..., at 29%;
    // a true fraction is at least 1/answers away from the next whole percent.
    const double percent = std::clamp(*accuracy * 100.0, 0.0, 100.0);
    return QString::number(qint64(std::floor(percent + 1e-9))) + QLatin1Char('%');
}

} // namespace game
