// The same games through every place that shows their colour-word figures:
// the statistics window (a game loaded from the history), the history's
// game list and its CSV file, and the ranking's web profile of the game's
// answers. Each must find the same figures, and a figure only where every
// group it compares has five right answers.
#include <gtest/gtest.h>

#include "MadeGames.h"
#include "common/StroopProfile.h"
#include "game/Stats.h"
#include "scores/History.h"
#include "scores/HistoryCsv.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

using namespace game;

namespace {

constexpr qint64 kStart = 1'767'225'600; // 2026-01-01 00:00 UTC

// How the n-th answer (from 0) of a condition is given.
using Plan = std::function<madegames::Planned(bool congruent, int n)>;

// A game on the questions of kStart + seedOffset: every answer as the plan
// says for its question's condition; count answers in all.
struct Played {
    common::GameEvidence evidence;
    FinishedGame game;
};

Played Play(int mode, int count, qint64 seedOffset, const Plan &plan)
{
    Played p;
    p.evidence.startSeconds = kStart + seedOffset;
    common::Random31 r;
    r.Seed(common::SeedOf(p.evidence));
    int seen[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        const common::Question q = common::DrawQuestion(r, mode);
        const madegames::Planned a = plan(q.congruent(), seen[q.congruent()]++);
        p.evidence.answers.push_back({q.congruent() == a.right, a.intervalMs});
    }
    const common::ReplayResult replay = common::ReplayGame(common::SeedOf(p.evidence), mode, p.evidence.answers);
    FinishedGame &g = p.game;
    g.started = QDateTime::fromSecsSinceEpoch(p.evidence.startSeconds, QTimeZone(9 * 3600));
    g.mode = mode;
    g.score = replay.score;
    g.right = replay.right;
    g.wrong = replay.wrong;
    g.speedText = replay.speedText;
    qint64 at = 0;
    for (std::size_t i = 0; i < replay.answers.size(); ++i) {
        const common::ReplayedAnswer &a = replay.answers[i];
        at += p.evidence.answers[i].intervalMs;
        g.answers.push_back({at, a.question.word, a.question.ink, p.evidence.answers[i].enterKey, a.right,
                             p.evidence.answers[i].intervalMs, a.value});
    }
    return p;
}

// The n-th field of a CSV row without quoted fields; none when empty.
std::optional<double> Field(const QByteArray &row, int n)
{
    const QByteArray f = row.split(',').value(n);
    if (f.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = f.toDouble(&ok);
    EXPECT_TRUE(ok) << f.toStdString();
    return v;
}

} // namespace

TEST(FiguresAgree, WindowListCsvAndWebProfileShowTheSameFigures)
{
    struct Case {
        const char *label;
        int mode, count;
        Plan plan;
        bool interference, sequence, postError;
    } cases[] = {
        {"a short game: three right 一致 answers, too few to compare", 4, 30,
         [](bool congruent, int n) -> madegames::Planned {
             return congruent ? madegames::Planned{500, n < 3} : madegames::Planned{582, true};
         },
         false, false, false},
        {"five right answers in each condition, the least that counts", 4, 60,
         [](bool congruent, int n) -> madegames::Planned {
             return congruent ? madegames::Planned{480 + 10 * n, n < 5} : madegames::Planned{600 + n % 7, n < 5};
         },
         true, false, false},
        {"a whole game with slips and pauses", 4, 420,
         [](bool congruent, int n) -> madegames::Planned {
             const qint64 ms = (congruent ? 520 : 640) + (n * 37) % 180 + (n % 50 == 49 ? 6000 : 0);
             return {ms, n % 9 != 4};
         },
         true, true, true},
        {"three colours, every answer right", 3, 300,
         [](bool congruent, int n) -> madegames::Planned {
             return {(congruent ? 450 : 610) + (n * 13) % 90, true};
         },
         true, true, false},
        {"only wrong answers", 4, 40, [](bool, int) { return madegames::Planned{700, false}; }, false, false,
         false},
        {"no answers", 4, 0, [](bool, int) { return madegames::Planned{700, true}; }, false, false, false},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    scores::History history(dir.path());
    qint64 seedOffset = 0;
    for (Case &c : cases) {
        SCOPED_TRACE(c.label);
        Played p = Play(c.mode, c.count, seedOffset += 3600, c.plan);
        ASSERT_TRUE(history.save(p.game)) << history.errorText().toStdString();

        // The window: the game read back from the history, as it shows one.
        const auto loaded = history.load(p.game.id);
        ASSERT_TRUE(loaded);
        const common::StroopFigures window = FiguresOf(loaded->answers);
        // The list and the CSV of the games: the stored summary row.
        GameSummary listed;
        for (const GameSummary &g : history.games())
            if (g.id == p.game.id)
                listed = g;
        ASSERT_EQ(listed.id, p.game.id);
        const QByteArray row = scores::GamesCsv({listed}).split('\n').value(1).trimmed();
        // The web: the profile of the answers the game sends.
        const common::StroopProfile web = common::ProfileOf(p.evidence, c.mode);

        EXPECT_EQ(window.interference.medianMs.has_value(), c.interference);
        EXPECT_EQ(listed.interferenceMs, window.interference.medianMs);
        EXPECT_EQ(Field(row, 8), window.interference.medianMs);
        EXPECT_EQ(web.interferenceMs, window.interference.medianMs);
        // The ranking's stored column for the same game.
        const common::ReplayResult replay = common::ReplayGame(common::SeedOf(p.evidence), c.mode, p.evidence.answers);
        EXPECT_EQ(common::InterferenceMsOf(p.evidence, replay), window.interference.medianMs);

        EXPECT_EQ(window.sequence.effect.medianMs.has_value(), c.sequence);
        EXPECT_EQ(listed.sequenceEffectMs, window.sequence.effect.medianMs);
        EXPECT_EQ(Field(row, 9), window.sequence.effect.medianMs);
        const auto &postError = window.postError.afterErrorMinusAfterCorrect.medianMs;
        EXPECT_EQ(postError.has_value(), c.postError);
        EXPECT_EQ(listed.postErrorSlowingMs, postError);
        EXPECT_EQ(Field(row, 10), postError);

        for (const auto &[w, v] : {std::pair{window.congruent, web.congruent},
                                   std::pair{window.incongruent, web.incongruent}}) {
            EXPECT_EQ(w.trials, v.trials);
            EXPECT_EQ(w.right, v.right);
            EXPECT_EQ(w.medianMs, v.medianMs);
        }
    }
}
