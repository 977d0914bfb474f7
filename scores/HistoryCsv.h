#pragma once

#include "game/AnswerLog.h"
#include "game/Stats.h"

#include <QByteArray>
#include <QList>

namespace common {
class CsvWriter;
}

namespace scores {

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
