#pragma once

// Games made by a program rather than played: the keys that give planned
// judgements on a seed's questions, and the record the game would send for
// them, replayed by the same rules the game plays by. (Finished games as the
// player's history keeps them are in NumberedGames.h.)
#include "common/Evidence.h"
#include "common/Formats.h"
#include "common/GameReplay.h"
#include "common/ScoreRecord.h"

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

} // namespace madegames
