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

// A name has one owner (server/NameOwners.h): each normal form of a name
// with the public key of its owner, or an empty key for a name used without
// one, and the held entries that claim such a name with their key. Every
// name stored before is such a name: each passed the name rule (ASCII
// letters, digits, "%" and "-"), whose normal form is lower(). A moderator's
// approval of a claim binds the name, unless another claim of it was
// approved first; on PostgreSQL it waits for the registrations under way
// (their advisory lock), as registrations wait for each other.
QStringList NameOwners(bool postgres)
{
    QStringList steps{
        QStringLiteral("CREATE TABLE names (name_key TEXT PRIMARY KEY, owner_key TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE name_claims (entry_id BIGINT PRIMARY KEY, name_key TEXT NOT NULL,"
                       " owner_key TEXT NOT NULL)"),
        QStringLiteral("INSERT INTO names (name_key, owner_key) SELECT DISTINCT lower(name), '' FROM entries"),
    };
    if (!postgres) {
        steps << QStringLiteral(
            "CREATE TRIGGER entries_claim_approved AFTER UPDATE OF held ON entries"
            " WHEN OLD.held = 1 AND NEW.held = 0 BEGIN"
            " SELECT RAISE(ABORT, 'the name of this entry belongs to another key')"
            "  FROM name_claims c JOIN names n ON n.name_key = c.name_key"
            "  WHERE c.entry_id = NEW.id AND n.owner_key <> '' AND n.owner_key <> c.owner_key;"
            " UPDATE names SET owner_key = (SELECT c.owner_key FROM name_claims c WHERE c.entry_id = NEW.id)"
            "  WHERE name_key = (SELECT c.name_key FROM name_claims c WHERE c.entry_id = NEW.id);"
            " DELETE FROM name_claims WHERE entry_id = NEW.id;"
            " END");
        return steps;
    }
    steps << QStringLiteral(
        "CREATE FUNCTION names_bind_claim() RETURNS trigger LANGUAGE plpgsql AS $$"
        " DECLARE c RECORD;"
        " BEGIN"
        "  PERFORM pg_advisory_xact_lock(6846072);"
        "  SELECT name_key, owner_key INTO c FROM name_claims WHERE entry_id = NEW.id;"
        "  IF FOUND THEN"
        "   IF EXISTS (SELECT 1 FROM names n WHERE n.name_key = c.name_key"
        "              AND n.owner_key <> '' AND n.owner_key <> c.owner_key) THEN"
        "    RAISE EXCEPTION 'the name of this entry belongs to another key';"
        "   END IF;"
        "   UPDATE names SET owner_key = c.owner_key WHERE name_key = c.name_key;"
        "   DELETE FROM name_claims WHERE entry_id = NEW.id;"
        "  END IF;"
        "  RETURN NEW;"
        " END $$")
          << QStringLiteral("CREATE TRIGGER entries_claim_approved AFTER UPDATE OF held ON entries FOR EACH ROW"
                            " WHEN (OLD.held = 1 AND NEW.held = 0) EXECUTE FUNCTION names_bind_claim()");
    return steps;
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
        {6, NameOwners(false), NameOwners(true)},
    };
    return steps;
}

} // namespace server
