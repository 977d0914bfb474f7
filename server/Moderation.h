#pragma once

#include "server/Store.h"

#include <QString>
#include <QStringList>

#include <optional>

// The commands that moderate the ranking's entries from the command line:
// list, held, approve, delete and export. They write to standard output.
namespace server {

bool IsModerationCommand(const QString &command);

// What a command needs of the database: the moderation commands that only
// read open it read-only, and none of them makes a database that is missing.
Store::Access AccessFor(const QString &command);

struct ModerationRequest {
    QString command;
    QStringList ids;         // approve, delete: the entries' ids as given
    std::optional<int> mode; // list, export: only this mode
    int offset = 0;          // list, held: entries skipped
    int limit = 100;         // list, held: entries shown at most
    bool raw = false;        // export: text cells as stored
    bool answers = false;    // export: one row per answer of the verified games
};

// Runs a moderation command on an open store; the program's exit status.
int Moderate(Store &store, const ModerationRequest &request);

} // namespace server
