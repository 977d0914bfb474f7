#include "scores/History.h"

namespace scores {

const QList<History::Migration> &History::Migrations()
{
    // Append version 2 and later here; a released step never changes.
    static const QList<Migration> steps = {
        {1,
         {// The summary figures of a game are kept beside it, computed when it
          // is saved, so that the list and the charts never read the answers.
          QStringLiteral("CREATE TABLE games ("
                         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " started TEXT NOT NULL," // ISO 8601 with ms and offset
                         " mode INTEGER NOT NULL,"
                         " score REAL NOT NULL,"
                         " right INTEGER NOT NULL,"
                         " wrong INTEGER NOT NULL,"
                         " answers INTEGER NOT NULL," // rows in answers for this game
                         " speed TEXT NOT NULL,"
                         " congruent_median_ms REAL,"
                         " incongruent_median_ms REAL,"
                         " interference_ms REAL)"),
          QStringLiteral("CREATE TABLE answers ("
                         " game_id INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,"
                         " n INTEGER NOT NULL," // 1 for a game's first answer
                         " since_start_ms INTEGER,"
                         " word INTEGER,"
                         " ink INTEGER,"
                         " enter_key INTEGER,"
                         " right INTEGER,"
                         " interval_ms INTEGER,"
                         " value REAL,"
                         " PRIMARY KEY (game_id, n)) WITHOUT ROWID"),
          QStringLiteral("CREATE INDEX games_mode_started ON games (mode, started)")}},
        {2,
         {// How one answer shapes the next (common::SequenceFigures and
          // PostErrorFigures). measured is 1 once a game's figures are in;
          // games stored before are measured from their answers when the
          // list is next read from a writable history.
          QStringLiteral("ALTER TABLE games ADD COLUMN sequence_effect_ms REAL"),
          QStringLiteral("ALTER TABLE games ADD COLUMN post_error_slowing_ms REAL"),
          QStringLiteral("ALTER TABLE games ADD COLUMN measured INTEGER NOT NULL DEFAULT 0"),
          QStringLiteral("CREATE INDEX games_unmeasured ON games (id) WHERE measured = 0")}},
        {3,
         {// The interference now needs 5 right answers in each condition, as
          // the sequence measures do: the games whose interference was kept
          // from fewer are measured again from their answers.
          QStringLiteral("UPDATE games SET measured = 0 WHERE interference_ms IS NOT NULL AND id IN ("
                         " SELECT game_id FROM answers GROUP BY game_id"
                         " HAVING SUM(right = 1 AND word = ink) < 5 OR SUM(right = 1 AND word <> ink) < 5)")}},
    };
    Q_ASSERT(!steps.isEmpty() && steps.last().version == SchemaVersion);
    return steps;
}

} // namespace scores
