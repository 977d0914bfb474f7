#include "server/Schema.h"

namespace server {

namespace {

QStringList IndexesForBoards()
{
    return {QStringLiteral("CREATE INDEX entries_board ON entries (kind, held, score DESC, id, name, registered)"),
            QStringLiteral("CREATE INDEX entries_name_best ON entries (kind, name, held, score DESC, id, registered)"),
            QStringLiteral("DROP INDEX entries_ranking"),
            QStringLiteral("DROP INDEX entries_held"),
            QStringLiteral("CREATE INDEX entries_held ON entries (id) WHERE held = 1")};
}

QStringList GameKeyColumns()
{
    return {QStringLiteral("ALTER TABLE entries ADD COLUMN game_key TEXT"),
            QStringLiteral("ALTER TABLE entries ADD COLUMN timing_key TEXT"),
            QStringLiteral("CREATE UNIQUE INDEX entries_game ON entries (game_key)"),
            QStringLiteral("CREATE UNIQUE INDEX entries_timing ON entries (timing_key)")};
}

} // namespace

// Append version 2 and later here; a step never changes once released.
const QList<SchemaStep> &SchemaSteps()
{
    static const QList<SchemaStep> steps = {
        {1,
         {QStringLiteral("CREATE TABLE entries ("
                         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " kind INTEGER NOT NULL,"
                         " name TEXT NOT NULL,"
                         " url TEXT NOT NULL,"
                         " record TEXT NOT NULL,"
                         " score INTEGER NOT NULL,"
                         " speed TEXT NOT NULL,"
                         " success INTEGER NOT NULL,"
                         " failer INTEGER NOT NULL,"
                         " record_time TEXT NOT NULL,"
                         " registered TEXT NOT NULL,"
                         " UNIQUE (kind, name, record))"),
          QStringLiteral("CREATE INDEX entries_ranking ON entries (kind, score DESC, id)")},
         {QStringLiteral("CREATE TABLE entries ("
                         " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                         " kind INTEGER NOT NULL,"
                         " name TEXT NOT NULL,"
                         " url TEXT NOT NULL,"
                         " record TEXT NOT NULL,"
                         " score INTEGER NOT NULL,"
                         " speed TEXT NOT NULL,"
                         " success INTEGER NOT NULL,"
                         " failer INTEGER NOT NULL,"
                         " record_time TEXT NOT NULL,"
                         " registered TEXT NOT NULL,"
                         " UNIQUE (kind, name, record))"),
          QStringLiteral("CREATE INDEX entries_ranking ON entries (kind, score DESC, id)")}},
        // The game's evidence and what the replay made of it: verified
        // entries were played again from their answers; held ones wait for a
        // moderator and stay off the boards. Entries from before keep
        // showing, unverified.
        {2,
         {QStringLiteral("ALTER TABLE entries ADD COLUMN answers TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN verified INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN held INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN held_reason TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN interference REAL"),
          QStringLiteral("CREATE INDEX entries_held ON entries (held, id)")},
         {QStringLiteral("ALTER TABLE entries ADD COLUMN answers TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN verified INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN held INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN held_reason TEXT NOT NULL DEFAULT ''"),
          QStringLiteral("ALTER TABLE entries ADD COLUMN interference DOUBLE PRECISION"),
          QStringLiteral("CREATE INDEX entries_held ON entries (held, id)")}},
        // Boards are walked in ranking order through indexes that hold every
        // column their conditions read: entries_board for the order (it
        // replaces entries_ranking), entries_name_best to ask whether an
        // entry is its name's best. Held entries, few and looked up only by
        // moderators, are indexed alone, so that a registration writes one
        // index page fewer. The same statements on both databases.
        {3, IndexesForBoards(), IndexesForBoards()},
        // One game, one entry: the digests of a replayed game's keys, unique
        // where there are any (entries without answers, and those stored
        // before, have none).
        {4, GameKeyColumns(), GameKeyColumns()},
        // When a moderator approved an entry: an approved entry is the
        // reference of its board at once, another one after a day.
        {5, {QStringLiteral("ALTER TABLE entries ADD COLUMN approved TEXT")},
         {QStringLiteral("ALTER TABLE entries ADD COLUMN approved TEXT")}},
    };
    return steps;
}

} // namespace server
