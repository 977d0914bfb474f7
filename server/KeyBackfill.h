#pragma once

#include "server/Store.h"

#include <QList>
#include <QString>

// Entries stored before the ranking kept the keys that make a game one
// (server/GameKeys.h) have none, and a game taken from one of them could be
// registered again under another name. The service gives them their keys
// when it starts, from the answers they were stored with.
namespace server {

struct BackfillOutcome {
    int keyed = 0; // entries given their game key
    // Entries whose game, or whose answers' timing, is an earlier entry's:
    // registered again under another name before the keys were kept. The
    // key the earlier entry holds stays its own.
    QList<qint64> sameGame;
    QList<qint64> unreadable; // answers that no longer read as evidence
    QString error;            // the database's, when a batch failed
};

// Gives every verified entry with answers and no game key its keys, in
// batches of `batch` entries, each one transaction.
BackfillOutcome BackfillGameKeys(Store &store, int batch = 500);

} // namespace server
