/*
 * Walks the unkeyed entries batch by batch, replays each one's decoded answers to derive its keys,
 * and hands the batch's keys to the store in one call. A failed write ends the run with the
 * results of the earlier batches kept in the outcome.
 */
#include "server/KeyBackfill.h"

#include "common/Evidence.h"
#include "common/GameReplay.h"
#include "server/GameKeys.h"

namespace server {

BackfillOutcome BackfillGameKeys(Store &store, int batch)
{
    BackfillOutcome out;
    qint64 after = 0;
    for (;;) {
        const QList<Store::Unkeyed> entries = store.unkeyed(after, batch);
        if (entries.isEmpty()) {
            // An empty batch means the end or a failed read; the copied error tells which.
            out.error = store.lastError();
            return out;
        }
        // Moving on before decoding keeps entries left without keys from being fetched again.
        after = entries.last().id;
        QList<Store::GivenKeys> keys;
        for (const Store::Unkeyed &e : entries) {
            const common::EvidenceReading reading = common::DecodeEvidence(e.answers.toLatin1());
            if (!reading.evidence || (e.kind != 4 && e.kind != 3)) {
                out.unreadable.append(e.id);
                continue;
            }
            const common::GameEvidence &g = *reading.evidence;
            const GameKeys k = KeysOf(g, common::ReplayGame(common::SeedOf(g), e.kind, g.answers));
            keys.append({e.id, QString::fromLatin1(k.game), QString::fromLatin1(k.timing)});
        }
        const auto given = store.giveKeys(keys);
        if (!given) {
            out.error = store.lastError();
            return out;
        }
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const auto [game, timing] = (*given)[i];
            if (game)
                ++out.keyed;
            // An empty timing key is no duplicate.
            if (!game || (!keys[i].timing.isEmpty() && !timing))
                out.sameGame.append(keys[i].id);
        }
    }
}

} // namespace server
