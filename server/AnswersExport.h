#pragma once

#include "common/CsvWriter.h"
#include "server/Store.h"

#include <optional>

// The open data set of the ranking: every verified game on the boards,
// one CSV row per answer, with the columns of the game's own answers CSV
// (the entry's id, mode and name in place of the game's id and start).
namespace server {

void WriteAnswersCsvHeaderRow(common::CsvWriter &csv);
// The rows of one entry; none without readable answers. The name gets a
// leading apostrophe where a spreadsheet would run it as a formula, unless
// rawName asks for it as stored.
void WriteEntryAnswersRows(common::CsvWriter &csv, const Entry &entry, bool rawName);
// Every verified entry that is not held, in the order of their ids; stops
// at the first write the device refuses. False on a database error (with
// store.lastError()) or a failed write (with csv.errorString()).
bool WriteAnswersCsv(Store &store, std::optional<int> mode, common::CsvWriter &csv, bool rawNames);

} // namespace server
