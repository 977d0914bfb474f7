#pragma once

// Games made by a program rather than played: the keys that give planned
// judgements on a seed's questions, and the record the game would send for
// them, replayed by the same rules the game plays by; and finished games as
// the player's history keeps them.
#include "common/Evidence.h"
#include "common/Formats.h"
#include "common/GameReplay.h"
#include "common/ScoreRecord.h"
#include "game/AnswerLog.h"

#include <QString>
#include <QTime>

#include <algorithm>
#include <random>
#include <vector>

namespace madegames {

struct Planned {
    qint64 intervalMs;
    bool right;
};

// The keys that answer the seed's questions as planned.
inline std::vector<common::KeyAnswer> KeysFor(qint64 startSeconds, int mode, const std::vector<Planned> &plan)
{
    common::Random31 r;
    r.Seed(common::SeedOfStart(startSeconds));
    std::vector<common::KeyAnswer> keys;
    keys.reserve(plan.size());
    for (const Planned &p : plan) {
        const common::Question q = common::DrawQuestion(r, mode);
        keys.push_back({q.congruent() == p.right, p.intervalMs});
    }
    return keys;
}

struct MadeGame {
    common::GameEvidence evidence;
    common::ReplayResult replay;
    QString record;   // the scrambled record the results dialog would send
    QString field;    // record "." evidence: the first value of the query
};

inline MadeGame Make(qint64 startSeconds, int mode, const std::vector<Planned> &plan)
{
    MadeGame g;
    g.evidence.startSeconds = startSeconds;
    g.evidence.answers = KeysFor(startSeconds, mode, plan);
    g.replay = common::ReplayGame(common::SeedOf(g.evidence), mode, g.evidence.answers);
    g.record = common::BuildScoreRecord(common::FormatScore(g.replay.score), g.replay.speedText,
                                        QString::number(g.replay.right), QString::number(g.replay.wrong),
                                        QTime(12, 0, 0));
    g.field = g.record + u'.' + QString::fromLatin1(common::EncodeEvidence(g.evidence));
    return g;
}

// n answers `intervalMs` apart, every `wrongEvery`th one wrong (0: none).
inline std::vector<Planned> Steady(int n, qint64 intervalMs, int wrongEvery = 0)
{
    std::vector<Planned> plan;
    for (int i = 0; i < n; ++i)
        plan.push_back({intervalMs, wrongEvery == 0 || (i + 1) % wrongEvery != 0});
    return plan;
}

// Like Steady, but each interval drawn evenly from three quarters to five
// quarters of intervalMs, as unsteady as a person (an interquartile range of
// a quarter of the median); one seed, one game.
inline std::vector<Planned> Varied(int n, qint64 intervalMs, int wrongEvery, quint64 seed)
{
    std::vector<Planned> plan = Steady(n, intervalMs, wrongEvery);
    std::mt19937_64 rng(seed);
    const qint64 width = std::max<qint64>(1, intervalMs / 2);
    for (Planned &p : plan)
        p.intervalMs = std::max<qint64>(1, intervalMs - width / 2 + qint64(rng() % quint64(width + 1)));
    return plan;
}

// A finished game numbered i with that many answers: its start, mode, times,
// inks and slips all follow from i and each answer's number, so the same
// number and count make the same game again, and its speed text is "#i", so
// that the number can be read back from a stored game.
inline game::FinishedGame NumberedGame(int i, int answers)
{
    game::FinishedGame g;
    g.started = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::OffsetFromUTC, 9 * 3600)
                    .addMSecs(qint64(i) * 301001);
    g.mode = i % 2 == 0 ? 4 : 3;
    g.speedText = QStringLiteral("#%1").arg(i);
    qint64 at = 0;
    for (int n = 0; n < answers; ++n) {
        game::AnswerRecord a;
        a.intervalMs = 150 + (i * 7 + n * 13) % 900;
        at += a.intervalMs;
        a.sinceStartMs = at;
        a.word = (i + n) % 4;
        a.ink = (i + 3 * n) % 4;
        a.right = (n + i) % 9 != 0;
        a.enterKey = a.congruent() == a.right;
        a.value = (a.right ? 1000.0 : -5000.0) / double(a.intervalMs);
        g.score += a.value;
        ++(a.right ? g.right : g.wrong);
        g.answers.push_back(a);
    }
    return g;
}

} // namespace madegames
