#pragma once

#include "game/AnswerLog.h"
#include "game/Stats.h"
#include "sql/Step.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace common {
class CsvWriter;
}

// The player's history: every finished game with every answer, in the
// SQLite database history.sqlite in the folder of the score file. The
// database is opened on first use, not at start-up.
namespace scores {

class History
{
public:
    // folder: where history.sqlite lies (the score file's folder), with or
    // without a trailing "/".
    explicit History(QString folder);
    ~History();
    History(const History &) = delete;
    History &operator=(const History &) = delete;

    QString path() const;

    static constexpr int SchemaVersion = 3;

    // One step of the schema: the statements that bring a database from the
    // version before it to `version`. Steps are applied in order, all that a
    // database lacks in one transaction. A released step never changes.
    using Migration = sql::Step;
    // This program's steps, oldest first; the last one's version is SchemaVersion.
    static const QList<Migration> &Migrations();

    // A history that knows other steps than this program's (tests use it to
    // be a later version of the program). migrations must not be empty.
    History(QString folder, QList<Migration> migrations);

    // How long a save or read waits for another program writing the same
    // database before it gives up (2000 ms unless set). Takes effect at once.
    void setBusyTimeoutMs(int ms);

    // Stores one finished game and its answers in one transaction, creating
    // the database (and its folder) when missing. Sets game.id. False with
    // errorText() on any failure; nothing half-written stays behind.
    bool save(game::FinishedGame &game);

    // Every finished game, oldest first (optionally of one mode). Reading a
    // history that does not exist yet gives nothing and creates nothing.
    QList<game::GameSummary> games(std::optional<int> mode = std::nullopt);
    // One game with its answers; nullopt when unknown or on an error.
    std::optional<game::FinishedGame> load(qint64 id);
    // The newest game, with its answers: the one saved last.
    std::optional<game::FinishedGame> latest();

    // What went wrong in the last call, in Japanese for the player, with the
    // path; empty when it went well.
    QString errorText() const;

private:
    bool open();
    struct Private;
    std::unique_ptr<Private> d;
};

// CSV files of the history, UTF-8 with a header row, times in ISO 8601.
// Answers: game_id,started,mode,answer,since_start_ms,word,ink,congruent,key,right,interval_ms,value
// Games:   game_id,started,mode,score,right,wrong,answers,speed,interference_ms,
//          sequence_effect_ms,post_error_slowing_ms
// UTF-8 without a byte order mark; every line (the last too) ends in CR LF.
// Times with milliseconds and their offset (2026-12-16T21:05:07.123+09:00);
// answer counts from 1; word and ink as 赤 青 黄 緑; congruent and right as
// 1 or 0; key as Enter or Space; numbers in the shortest form that reads back
// to the same double; a missing figure (no interference, too few answers for
// a sequence measure) as an empty field.
// A field is quoted, its quotes doubled, only when it holds a comma, a quote
// or a line break. A game's answers column is right + wrong.
//
// A file is written as its header row followed by the rows of each game in
// turn, so that a long record can be streamed a game at a time.
void WriteAnswersCsvHeader(common::CsvWriter &csv);
void WriteAnswersCsvRows(common::CsvWriter &csv, const game::FinishedGame &game); // one row per answer
void WriteGamesCsvHeader(common::CsvWriter &csv);
void WriteGamesCsvRow(common::CsvWriter &csv, const game::GameSummary &game);

// The whole files for these games, in memory.
QByteArray AnswersCsv(const QList<game::FinishedGame> &games);
QByteArray GamesCsv(const QList<game::GameSummary> &games);

} // namespace scores
