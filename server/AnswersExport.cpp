/*
 * Writes verified games as CSV, one row per answer. WriteAnswersCsv sends the header row, walks
 * the store page by page and passes each verified entry that is not held to WriteEntryAnswersRows,
 * which rebuilds the answers from the entry's evidence text. Header and cells are matched by
 * position alone, so they must change together.
 */
#include "server/AnswersExport.h"

#include "common/StroopProfile.h"

#include <charconv>
#include <cmath>

namespace server {

namespace {

// The shortest decimal text that reads back to the same double.
QByteArray ShortestNumber(double v)
{
    // Infinity and NaN become an empty cell.
    if (!std::isfinite(v))
        return {};
    // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
    // room here.
    char buffer[32];
    return QByteArray(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer);
}

} // namespace

void WriteAnswersCsvHeaderRow(common::CsvWriter &csv)
{
    csv.row({"entry_id", "mode", "name", "answer", "since_start_ms", "word", "ink", "congruent", "key", "right",
             "interval_ms", "value"});
}

void WriteEntryAnswersRows(common::CsvWriter &csv, const Entry &entry, bool rawName)
{
    const auto profile = common::ProfileOfEvidence(entry.Answers.toLatin1(), entry.Kind);
    if (!profile)
        return;
    const QByteArray id = QByteArray::number(entry.Id);
    const QByteArray mode = QByteArray::number(entry.Kind);
    const QByteArray name = entry.Name.toUtf8();
    for (const common::StroopAnswer &a : profile->answers) {
        csv.field(id);
        csv.field(mode);
        // The name is the player's text: a spreadsheet must not run it.
        if (rawName)
            csv.field(name);
        else
            csv.spreadsheetTextField(entry.Name);
        for (const QByteArray &cell : {QByteArray::number(a.n), QByteArray::number(a.sinceStartMs),
                                       common::ColourWord(a.question.word).toUtf8(),
                                       common::ColourWord(a.question.ink).toUtf8(),
                                       QByteArray(a.question.congruent() ? "1" : "0"),
                                       QByteArray(a.enterKey ? "Enter" : "Space"), QByteArray(a.right ? "1" : "0"),
                                       QByteArray::number(a.intervalMs), ShortestNumber(a.value)})
            csv.field(cell);
        csv.endRow();
    }
}

bool WriteAnswersCsv(Store &store, std::optional<int> mode, common::CsvWriter &csv, bool rawNames)
{
    WriteAnswersCsvHeaderRow(csv);
    constexpr int pageSize = 500;
    for (int skip = 0; !csv.hasError(); skip += pageSize) {
        const QList<Entry> rows = store.list(mode, skip, pageSize);
        // Tested before the rows are used, so that a failed query is not taken for the short last
        // page.
        if (!store.lastError().isEmpty())
            return false;
        for (const Entry &e : rows) {
            if (e.Verified && !e.Held)
                WriteEntryAnswersRows(csv, e, rawNames);
        }
        // Counts the rows before filtering. With exactly 500 entries a second, empty page ends the
        // loop.
        if (rows.size() < pageSize)
            break;
    }
    return csv.flush();
}

} // namespace server
