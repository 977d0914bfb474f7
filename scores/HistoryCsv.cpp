/*
 * Turns games and their answers into CSV text. Each value becomes the bytes of one field, and each
 * record goes to the CsvWriter as a single row. The two whole-file functions run the same header
 * and row writers into a memory buffer, so streamed and in-memory output agree. With an empty list
 * they give just the header row.
 */
#include "scores/HistoryCsv.h"

#include "common/CsvWriter.h"
#include "scores/Times.h"

#include <QBuffer>

#include <charconv>
#include <cmath>
#include <cstring>

namespace scores {

namespace {

const char *const ColourNames[] = {"赤", "青", "黄", "緑"};

// A field's bytes, held on the stack: numbers and colour names.
struct Bytes {
    // 32 bytes hold the longest results: 20 characters for a qint64, 24 for a double in shortest
    // form.
    char data[32];
    int size = 0;
    // The view points into this object. A temporary Bytes lasts until the end of the full csv.row
    // statement, so the view must not be kept longer.
    operator QByteArrayView() const { return QByteArrayView(data, size); }
};

// An index outside 0 to 3 is written as its number: 1 gives 青, 7 gives "7".
Bytes Colour(qint32 index)
{
    Bytes b;
    if (index >= 0 && index < 4) {
        b.size = int(std::strlen(ColourNames[index]));
        std::memcpy(b.data, ColourNames[index], std::size_t(b.size));
        return b;
    }
    b.size = int(std::to_chars(b.data, b.data + sizeof b.data, index).ptr - b.data);
    return b;
}

Bytes Whole(qint64 v)
{
    Bytes b;
    b.size = int(std::to_chars(b.data, b.data + sizeof b.data, v).ptr - b.data);
    return b;
}

// The shortest decimal text that reads back to the same double; empty for
// a value that is not finite (spreadsheets know no "nan").
Bytes Number(double v)
{
    Bytes b;
    // Without a format, to_chars picks the shorter of fixed and scientific notation: 0.5 gives
    // "0.5", 100000 gives "1e+05".
    if (std::isfinite(v))
        b.size = int(std::to_chars(b.data, b.data + sizeof b.data, v).ptr - b.data);
    return b;
}

Bytes Number(const std::optional<double> &v)
{
    return v ? Number(*v) : Bytes();
}

} // namespace

void WriteAnswersCsvHeader(common::CsvWriter &csv)
{
    csv.row({"game_id", "started", "mode", "answer", "since_start_ms", "word", "ink", "congruent", "key", "right",
             "interval_ms", "value"});
}

void WriteAnswersCsvRows(common::CsvWriter &csv, const game::FinishedGame &g)
{
    // These three are the same in every row of the game, so they are converted once, before the
    // loop.
    const Bytes id = Whole(g.id);
    const QByteArray started = IsoTime(g.started).toUtf8();
    const Bytes mode = Whole(g.mode);
    qint64 n = 0;
    for (const game::AnswerRecord &a : g.answers) {
        csv.row({id, started, mode, Whole(++n), Whole(a.sinceStartMs), Colour(a.word), Colour(a.ink),
                 a.congruent() ? "1" : "0", a.enterKey ? "Enter" : "Space", a.right ? "1" : "0",
                 Whole(a.intervalMs), Number(a.value)});
    }
}

void WriteGamesCsvHeader(common::CsvWriter &csv)
{
    csv.row({"game_id", "started", "mode", "score", "right", "wrong", "answers", "speed", "interference_ms",
             "sequence_effect_ms", "post_error_slowing_ms"});
}

void WriteGamesCsvRow(common::CsvWriter &csv, const game::GameSummary &g)
{
    // right is widened before the addition, so the sum is made in 64 bits.
    csv.row({Whole(g.id), IsoTime(g.started).toUtf8(), Whole(g.mode), Number(g.score), Whole(g.right),
             Whole(g.wrong), Whole(qint64(g.right) + g.wrong), g.speedText.toUtf8(), Number(g.interferenceMs),
             Number(g.sequenceEffectMs), Number(g.postErrorSlowingMs)});
}

namespace {

// A CSV file built in memory by writeRows.
template <typename WriteRows>
QByteArray CsvBytes(WriteRows writeRows)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    common::CsvWriter csv(buffer);
    writeRows(csv);
    // Rows still held by the writer must reach the buffer before out is returned.
    csv.flush();
    return out;
}

} // namespace

QByteArray AnswersCsv(const QList<game::FinishedGame> &games)
{
    return CsvBytes([&](common::CsvWriter &csv) {
        WriteAnswersCsvHeader(csv);
        for (const game::FinishedGame &g : games)
            WriteAnswersCsvRows(csv, g);
    });
}

QByteArray GamesCsv(const QList<game::GameSummary> &games)
{
    return CsvBytes([&](common::CsvWriter &csv) {
        WriteGamesCsvHeader(csv);
        for (const game::GameSummary &g : games)
            WriteGamesCsvRow(csv, g);
    });
}

} // namespace scores
