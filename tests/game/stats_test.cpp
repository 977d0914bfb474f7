// Statistics of the player's record: congruent and incongruent reaction
// times, the interference sentence, per-mode history and the figure texts.
#include <gtest/gtest.h>

#include "common/Formats.h"
#include "game/Stats.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace game;
using namespace common;

namespace {

using Ms = std::optional<double>;
const Ms none = std::nullopt;

// Word and ink: congruent answers use 赤 in red, incongruent 赤 in blue.
AnswerRecord Cong(bool right, qint64 ms) { return {0, 0, 0, right, right, ms, 0.0}; }
AnswerRecord Incong(bool right, qint64 ms) { return {0, 0, 1, !right, right, ms, 0.0}; }

void ExpectFigure(const char *what, const Ms &actual, const Ms &expected)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (actual) {
        EXPECT_TRUE(std::isfinite(*actual));
        EXPECT_NEAR(*actual, *expected, 1e-6);
    }
}

struct Expected {
    int answers, right;
    Ms accuracy, mean, median, sd;
};

void ExpectCondition(const ConditionFigures &s, const Expected &e)
{
    EXPECT_EQ(s.answered, e.answers);
    EXPECT_EQ(s.trials, e.answers);
    EXPECT_EQ(s.right, e.right);
    ExpectFigure("accuracy", s.accuracy, e.accuracy);
    ExpectFigure("mean", s.meanMs, e.mean);
    ExpectFigure("median", s.medianMs, e.median);
    ExpectFigure("sd", s.sdMs, e.sd);
}

} // namespace

TEST(GameStats, SmallGamesByHand)
{
    struct Case {
        const char *label;
        std::vector<AnswerRecord> answers;
        Expected cong, incong;
        Ms interference;
        const char *sentence;
    } cases[] = {
        {"no answers", {},
         {0, 0, none, none, none, none}, {0, 0, none, none, none, none}, none,
         "回答がないため、比べられません。"},
        {"only congruent, odd count", {Cong(true, 300), Cong(true, 500), Cong(true, 400)},
         {3, 3, 1.0, 400, 400, 100}, {0, 0, none, none, none, none}, none,
         "一致の回答しかないため、比べられません。"},
        {"only incongruent, even count of right ones, a wrong one left out of the times",
         {Incong(true, 600), Incong(false, 100), Incong(true, 700)},
         {0, 0, none, none, none, none}, {3, 2, 2.0 / 3, 650, 650, std::sqrt(5000.0)}, none,
         "不一致の回答しかないため、比べられません。"},
        {"only wrong answers: accuracy 0, no times",
         {Cong(false, 300), Incong(false, 200), Cong(false, 0)},
         {2, 0, 0.0, none, none, none}, {1, 0, 0.0, none, none, none}, none,
         "正解がないため、比べられません。"},
        {"no right congruent answer", {Cong(false, 300), Incong(true, 500)},
         {1, 0, 0.0, none, none, none}, {1, 1, 1.0, 500, 500, none}, none,
         "一致の正解がないため、比べられません。"},
        {"no right incongruent answer", {Cong(true, 300), Incong(false, 500)},
         {1, 1, 1.0, 300, 300, none}, {1, 0, 0.0, none, none, none}, none,
         "不一致の正解がないため、比べられません。"},
        {"one right answer each: no SD, too few to compare",
         {Cong(true, 400), Incong(false, 90), Incong(true, 520)},
         {1, 1, 1.0, 400, 400, none}, {2, 1, 0.5, 520, 520, none}, none,
         "比べるには一致と不一致のそれぞれに 5 問以上の正解が要ります（一致 1 問、不一致 1 問）。"},
        {"even and odd medians, four and three right answers",
         {Cong(true, 1000), Incong(true, 2000), Cong(true, 100), Incong(true, 300), Cong(true, 900),
          Incong(true, 400), Cong(true, 200)},
         {4, 4, 1.0, 550, 550, std::sqrt(650000.0 / 3)}, {3, 3, 1.0, 900, 400, std::sqrt(910000.0)}, none,
         "比べるには一致と不一致のそれぞれに 5 問以上の正解が要ります（一致 4 問、不一致 3 問）。"},
        {"five right answers each, incongruent faster",
         {Cong(true, 1000), Incong(true, 2000), Cong(true, 100), Incong(true, 300), Cong(true, 900),
          Incong(true, 400), Cong(true, 200), Incong(true, 350), Cong(true, 600), Incong(true, 450)},
         {5, 5, 1.0, 560, 600, std::sqrt(652000.0 / 4)}, {5, 5, 1.0, 700, 400, std::sqrt(2125000.0 / 4)}, -200,
         "食い違いによる遅れは見られませんでした（中央値の差 -200 ms）。"},
        {"zero intervals", {Cong(true, 0), Cong(true, 0), Incong(true, 0), Cong(true, 0), Incong(true, 0),
                            Cong(true, 0), Incong(true, 0), Cong(true, 0), Incong(true, 0), Incong(true, 0)},
         {5, 5, 1.0, 0, 0, 0}, {5, 5, 1.0, 0, 0, 0}, 0,
         "食い違いによる遅れは見られませんでした（中央値の差 0 ms）。"},
        {"half a millisecond is shown rounded up, as a delay",
         {Cong(true, 400), Cong(true, 401), Cong(true, 400), Cong(true, 401), Cong(true, 400), Cong(true, 401),
          Incong(true, 401), Incong(true, 401), Incong(true, 401), Incong(true, 401), Incong(true, 401)},
         {6, 6, 1.0, 400.5, 400.5, std::sqrt(0.3)}, {5, 5, 1.0, 401, 401, 0}, 0.5,
         "色と文字が食い違うと、答えるのに中央値で 1 ms 長くかかりました。"},
        {"less than half a millisecond faster is no delay and no minus zero",
         {Cong(true, 401), Cong(true, 401), Cong(true, 401), Cong(true, 401), Cong(true, 401),
          Incong(true, 400), Incong(true, 401), Incong(true, 400), Incong(true, 401), Incong(true, 400),
          Incong(true, 401)},
         {5, 5, 1.0, 401, 401, 0}, {6, 6, 1.0, 400.5, 400.5, std::sqrt(0.3)}, -0.5,
         "食い違いによる遅れは見られませんでした（中央値の差 -1 ms）。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const StroopFigures s = FiguresOf(c.answers);
        {
            SCOPED_TRACE("一致");
            ExpectCondition(s.congruent, c.cong);
        }
        {
            SCOPED_TRACE("不一致");
            ExpectCondition(s.incongruent, c.incong);
        }
        ExpectFigure("interference", s.interference.medianMs, c.interference);
        EXPECT_EQ(InterferenceSentence(s), QString::fromUtf8(c.sentence));
    }
}

TEST(GameStats, CongruenceIsWordAgainstInkForEveryColourPair)
{
    std::vector<AnswerRecord> answers;
    for (int word = 0; word < 4; ++word)
        for (int ink = 0; ink < 4; ++ink)
            answers.push_back({0, word, ink, word == ink, true, 100 * (word == ink ? 1 : 2), 0.0});
    answers.insert(answers.end(), answers.begin(), answers.end()); // two of each pair: enough right answers
    const StroopFigures s = FiguresOf(answers);
    EXPECT_EQ(s.congruent.trials, 8);
    EXPECT_EQ(s.incongruent.trials, 24);
    ExpectFigure("sd 一致", s.congruent.sdMs, 0.0);
    ExpectFigure("interference", s.interference.medianMs, 100.0);
}

// A long game against a plain reference: sum, sort, sum of squares.
TEST(GameStats, BigGameMatchesAReferenceComputation)
{
    std::mt19937 gen(20240611);
    std::vector<AnswerRecord> answers;
    for (int i = 0; i < 5000; ++i) {
        const int word = int(gen() % 4), ink = int(gen() % 4);
        const bool right = gen() % 10 != 0;
        answers.push_back({i * 300, word, ink, right == (word == ink), right, qint64(gen() % 3000), 0.0});
    }
    const StroopFigures s = FiguresOf(answers);

    for (bool congruent : {true, false}) {
        SCOPED_TRACE(congruent ? "一致" : "不一致");
        std::vector<qint64> rt;
        int all = 0;
        for (const AnswerRecord &a : answers) {
            if ((a.word == a.ink) != congruent)
                continue;
            ++all;
            if (a.right)
                rt.push_back(a.intervalMs);
        }
        ASSERT_GT(rt.size(), 100u);
        std::sort(rt.begin(), rt.end());
        long double sum = 0, squares = 0;
        for (qint64 v : rt) {
            sum += v;
            squares += (long double)v * v;
        }
        const long double n = rt.size();
        const double mean = double(sum / n);
        const double sd = double(std::sqrt((squares - sum * sum / n) / (n - 1)));
        const std::size_t h = rt.size() / 2;
        const double median = rt.size() % 2 ? double(rt[h]) : (rt[h - 1] + rt[h]) / 2.0;

        const ConditionFigures &c = congruent ? s.congruent : s.incongruent;
        EXPECT_EQ(c.trials, all);
        EXPECT_EQ(c.right, int(rt.size()));
        EXPECT_DOUBLE_EQ(*c.accuracy, double(rt.size()) / all);
        EXPECT_NEAR(*c.meanMs, mean, 1e-9 * mean);
        EXPECT_EQ(*c.medianMs, median);
        EXPECT_NEAR(*c.sdMs, sd, 1e-9 * sd);
    }
    EXPECT_EQ(*s.interference.medianMs, *s.incongruent.medianMs - *s.congruent.medianMs);
}

// The two sequence measures on games worked out by hand. Each answer is
// timed from the answer before it; only right answers after a right one
// enter the congruency sequence effect, only right answers the post-error
// slowing, and the first answer of a game enters neither.
TEST(GameStats, SequenceMeasuresByHand)
{
    // Five rounds of 一致, 不一致, 不一致, 一致 after a first 一致: each round
    // holds one of every pair (一致→一致, 一致→不一致, 不一致→不一致,
    // 不一致→一致). The first answer (a 9 s pause) has no pair; an 8 s pause
    // in the 一致→不一致 pairs moves their median no more than any slow answer.
    //   after 一致:   一致 380..420 (median 400), 不一致 590..650 and 8000 (median 610): 210
    //   after 不一致: 一致 430..470 (median 450), 不一致 530..570 (median 550): 100
    const double cc[] = {400, 410, 390, 420, 380}, ci[] = {600, 650, 8000, 590, 610};
    const double ii[] = {550, 540, 560, 530, 570}, ic[] = {450, 440, 460, 470, 430};
    std::vector<AnswerRecord> conflict = {Cong(true, 9000)};
    for (int k = 0; k < 5; ++k) {
        conflict.push_back(Cong(true, qint64(cc[k])));
        conflict.push_back(Incong(true, qint64(ci[k])));
        conflict.push_back(Incong(true, qint64(ii[k])));
        conflict.push_back(Cong(true, qint64(ic[k])));
    }
    // The same with the second round's 一致→一致 answer wrong: that pair and
    // the 一致→不一致 answer after it (which follows an error) drop out,
    // leaving four, too few.
    std::vector<AnswerRecord> oneShort = conflict;
    oneShort[5].right = false;

    // Five rounds of a wrong answer, a right one after it (650..900, median
    // 700) and a right one after that (480..520, median 500), all 一致.
    const double afterWrong[] = {700, 720, 680, 900, 650}, afterRight[] = {500, 520, 480, 510, 490};
    std::vector<AnswerRecord> slips = {Cong(true, 5000)};
    for (int k = 0; k < 5; ++k) {
        slips.push_back(Cong(false, 300));
        slips.push_back(Cong(true, qint64(afterWrong[k])));
        slips.push_back(Cong(true, qint64(afterRight[k])));
    }
    // Two wrong answers in a row: the second is no reaction time at all, the
    // right answer after it counts as one after an error (660).
    std::vector<AnswerRecord> twoSlips = slips;
    twoSlips.insert(twoSlips.begin() + 2, Cong(false, 100));
    twoSlips[3].intervalMs = 660; // was 700: the median after an error is now 680
    // The fifth error made a right answer: four errors are too few, and the
    // answers after right ones are now 300..650 (median 500).
    std::vector<AnswerRecord> fewSlips = slips;
    fewSlips[13].right = true;

    struct Case {
        const char *label;
        std::vector<AnswerRecord> answers;
        Ms afterCongruent, afterIncongruent, sequence, afterWrongMedian, afterRightMedian, postError;
    } cases[] = {
        {"no answers", {}, none, none, none, none, none, none},
        {"one answer", {Cong(true, 400)}, none, none, none, none, none, none},
        {"conflict adaptation, no errors", conflict, 210, 100, 110, none, 500, none},
        {"four pairs in two cells", oneShort, none, 100, none, none, 500, none},
        {"slowing after errors, one condition only", slips, none, none, none, 700, 500, 200},
        {"two errors in a row", twoSlips, none, none, none, 680, 500, 180},
        {"four errors", fewSlips, none, none, none, none, 500, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const StroopFigures s = FiguresOf(c.answers);
        ExpectFigure("interference after 一致", s.sequence.afterCongruent.medianMs, c.afterCongruent);
        ExpectFigure("interference after 不一致", s.sequence.afterIncongruent.medianMs, c.afterIncongruent);
        ExpectFigure("congruency sequence effect", s.sequence.effect.medianMs, c.sequence);
        ExpectFigure("median after a wrong answer", s.postError.afterError.medianMs, c.afterWrongMedian);
        ExpectFigure("median after a right answer", s.postError.afterCorrect.medianMs, c.afterRightMedian);
        ExpectFigure("post-error slowing", s.postError.afterErrorMinusAfterCorrect.medianMs, c.postError);
    }
}

TEST(GameStats, SummaryCopiesTheGameAndItsInterference)
{
    FinishedGame g;
    g.id = 42;
    g.started = QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 250), Qt::OffsetFromUTC, 9 * 3600);
    g.mode = 3;
    g.score = -12.5;
    g.right = 2;
    g.wrong = 1;
    g.speedText = QStringLiteral("1.27");
    for (int k = 0; k < 5; ++k)
        g.answers.insert(g.answers.end(), {Cong(true, 400), Incong(true, 700)});
    g.answers.push_back(Incong(false, 50));
    const GameSummary s = SummaryOf(g);
    EXPECT_EQ(s.id, 42);
    EXPECT_EQ(s.started, g.started);
    EXPECT_EQ(s.started.offsetFromUtc(), 9 * 3600);
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.score, -12.5);
    EXPECT_EQ(s.right, 2);
    EXPECT_EQ(s.wrong, 1);
    EXPECT_EQ(s.speedText, QStringLiteral("1.27"));
    ExpectFigure("interference", s.interferenceMs, 300.0);
    EXPECT_FALSE(s.sequenceEffectMs.has_value());
    EXPECT_FALSE(s.postErrorSlowingMs.has_value());

    // Five errors, each followed by a right answer 100 ms slower than those
    // after right answers.
    g.answers = {Cong(true, 400)};
    for (int k = 0; k < 5; ++k)
        g.answers.insert(g.answers.end(), {Incong(false, 300), Cong(true, 500), Cong(true, 400)});
    ExpectFigure("post-error slowing", SummaryOf(g).postErrorSlowingMs, 100.0);

    g.answers.clear();
    EXPECT_FALSE(SummaryOf(g).interferenceMs.has_value());
}

TEST(ModeHistory, FiltersSortsAndAveragesTheLastGames)
{
    const QDateTime t0(QDate(2026, 1, 1), QTime(12, 0), Qt::OffsetFromUTC, 9 * 3600);
    auto game = [&](qint64 id, int minutes, qint32 mode, double score, Ms interference = none) {
        GameSummary g;
        g.id = id;
        g.started = t0.addSecs(60 * minutes);
        g.mode = mode;
        g.score = score;
        g.interferenceMs = interference;
        return g;
    };
    // Mode 4, out of order and mixed with mode 3; two games start at the
    // same minute (ordered by id), two more share both time and id (kept in
    // the given order). A game given in UTC, a minute before t0, comes first.
    const QList<GameSummary> games = {
        game(9, 30, 4, 50.0, 80.0),
        game(1, 0, 3, 999.0),
        game(7, 10, 4, 30.0),
        game(5, 10, 4, 20.0, -3.0),
        game(2, 5, 3, -1.0),
        game(3, 40, 4, 61.0),
        game(3, 40, 4, 62.0),
        [&] {
            GameSummary g = game(8, 0, 4, 10.0);
            g.started = QDateTime(QDate(2026, 1, 1), QTime(2, 59), Qt::UTC); // 11:59 at +9
            return g;
        }(),
    };

    const ModeHistory h = ComputeModeHistory(games, 4, 3);
    EXPECT_EQ(h.mode, 4);
    EXPECT_EQ(h.games, 6);
    ASSERT_TRUE(h.best);
    EXPECT_EQ(*h.best, 62.0);
    const double scores[] = {10, 20, 30, 50, 61, 62};
    const double averages[] = {10, 15, 20, (20 + 30 + 50) / 3.0, (30 + 50 + 61) / 3.0, (50 + 61 + 62) / 3.0};
    ASSERT_EQ(h.points.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.points[i].score, scores[i]);
        EXPECT_DOUBLE_EQ(h.points[i].movingAverage, averages[i]);
    }
    EXPECT_EQ(h.points[1].started, t0.addSecs(600));
    ExpectFigure("interference of id 5", h.points[1].interferenceMs, -3.0);
    ExpectFigure("interference of id 9", h.points[3].interferenceMs, 80.0);
    EXPECT_FALSE(h.points[2].interferenceMs);

    // Mode 3 alone: a negative best is still the best.
    const ModeHistory h3 = ComputeModeHistory(games, 3, 10);
    EXPECT_EQ(h3.games, 2);
    EXPECT_EQ(*h3.best, 999.0);
    EXPECT_EQ(h3.points[1].movingAverage, (999.0 - 1.0) / 2);
    const ModeHistory neg = ComputeModeHistory({game(1, 0, 3, -5.0), game(2, 1, 3, -2.0)}, 3);
    EXPECT_EQ(*neg.best, -2.0);

    // A window of one is the score itself; nothing below one is allowed.
    for (int window : {1, 0, -4}) {
        const ModeHistory w = ComputeModeHistory(games, 4, window);
        for (const ModePoint &p : w.points)
            EXPECT_EQ(p.movingAverage, p.score);
    }

    const ModeHistory empty = ComputeModeHistory(games, 5);
    EXPECT_EQ(empty.games, 0);
    EXPECT_FALSE(empty.best);
    EXPECT_TRUE(empty.points.isEmpty());
}

TEST(ModeHistory, MovingAverageOfAnyRunOfFigures)
{
    const struct {
        std::vector<double> values;
        int window;
        std::vector<double> averages;
    } cases[] = {
        {{}, 10, {}},
        {{4, 8, -6, 2}, 2, {4, 6, 1, -2}},
        {{4, 8, -6, 2}, 3, {4, 6, 2, 4.0 / 3}},
        {{4, 8, -6, 2}, 10, {4, 6, 2, 2}},
        {{4, 8, -6}, 1, {4, 8, -6}},
        {{4, 8, -6}, 0, {4, 8, -6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.values.size() << " figures, window " << c.window);
        EXPECT_EQ(MovingAverage(c.values, c.window), c.averages);
    }

    // Each point is summed afresh: a huge figure that has left the window
    // leaves no trace in the points after it.
    const std::vector<double> averages = MovingAverage({1e17, 1, 2, 3}, 2);
    EXPECT_EQ(averages[2], 1.5);
    EXPECT_EQ(averages[3], 2.5);
}

TEST(StatsFormats, MillisecondsAndAccuracy)
{
    const std::pair<Ms, const char *> ms[] = {
        {412.0, "412 ms"}, {411.5, "412 ms"}, {411.49, "411 ms"}, {-11.5, "-12 ms"}, {-12.0, "-12 ms"},
        {0.0, "0 ms"},     {-0.4, "0 ms"},    {0.5, "1 ms"},      {-0.5, "-1 ms"},   {none, "—"},
        {std::nan(""), "—"}, {HUGE_VAL, "—"},
    };
    for (const auto &[v, text] : ms) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FormatMs(v), QString::fromUtf8(text));
    }

    EXPECT_EQ(FormatAccuracy(0.97), QStringLiteral("97%"));
    EXPECT_EQ(FormatAccuracy(0.999), QStringLiteral("99%"));
    EXPECT_EQ(FormatAccuracy(1.0), QStringLiteral("100%"));
    EXPECT_EQ(FormatAccuracy(0.0), QStringLiteral("0%"));
    EXPECT_EQ(FormatAccuracy(none), QStringLiteral("—"));
    EXPECT_EQ(FormatAccuracy(std::nan("")), QStringLiteral("—"));
    // The same whole percent as the game's own label for every count up to
    // 300 answers (29/100 is 0.28999... as a double, and must still read 29%).
    for (int n = 1; n <= 300; ++n)
        for (int r = 0; r <= n; ++r)
            ASSERT_EQ(FormatAccuracy(double(r) / n), FormatPercent(r, n - r)) << r << "/" << n;
}
