/*
 * Turns a session's results into the text of its BIDS files: the header and rows of the trial
 * table, the JSON sidecars, the dataset description, the README and a subject's table of sessions.
 * The functions take values and return bytes; none of them opens a file, so reading and saving are
 * left to the caller. The column list, the cells of a row and the fields of the trial sidecar have
 * to agree in name and order of meaning. Row and sidecar take colour words, colour names and key
 * names from the same functions, so that a cell's value is found among the levels listed for its
 * column.
 */
#include "study/Bids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace study {

namespace {

// Six decimals keep microseconds, and the fixed format never turns to an exponent: 512.25 ms gives
// "0.512250".
QByteArray Seconds(double ms)
{
    return QByteArray::number(ms / 1000.0, 'f', 6);
}

// A free text in one cell: tabs and line breaks would end the cell or row.
QByteArray Cell(const QString &text)
{
    // The breaks become spaces before the trim, so a text made of nothing but tabs and line feeds
    // ends up empty and is written as "n/a", the table's mark for a missing value, rather than as
    // an empty cell.
    QString t = text;
    for (QChar &c : t)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    t = t.trimmed();
    return t.isEmpty() ? QByteArray("n/a") : t.toUtf8();
}

// Builds the description of one column. Levels and units are left out when not given, so a column
// of free numbers carries no empty "Levels" object.
QJsonObject Described(const char *description, const QJsonObject &levels = {}, const char *units = nullptr)
{
    QJsonObject c{{QStringLiteral("Description"), QString::fromUtf8(description)}};
    if (!levels.isEmpty())
        c.insert(QStringLiteral("Levels"), levels);
    if (units)
        c.insert(QStringLiteral("Units"), QString::fromLatin1(units));
    return c;
}

// The levels of a colour column, keyed by exactly what BehRow writes in it: the word in the
// protocol's script for "word", the English name for "word_colour" and "ink". Just the colours in
// use are listed; with three colours the loop stops before green.
QJsonObject ColourLevels(const Protocol &protocol, bool words)
{
    QJsonObject levels;
    for (int c = 0; c < protocol.colours; ++c) {
        if (words)
            levels.insert(ColourWordIn(protocol.script, c), QStringLiteral("the word for %1").arg(ColourName(c)));
        else
            levels.insert(ColourName(c), ColourName(c));
    }
    return levels;
}

// Keyed by the keys' stored names, the same that BehRow writes for the right key and the pressed
// one. The two names must differ, or one level would be lost from the object.
QJsonObject KeyLevels(const Protocol &protocol)
{
    return {
        {protocol.agreeKey.name, QStringLiteral("the answer \"the word and the ink agree\"")},
        {protocol.differKey.name, QStringLiteral("the answer \"the word and the ink differ\"")},
    };
}

// The order here is the order of the table. BehRow fills its 20 cells by position and nothing
// compares the two lists, so a column added, dropped or moved here needs the same change in
// BehRow, and its description in BehSidecar.
const char *const kColumns[] = {
    "trial_index", "block",    "block_type",    "round",       "trial",        "trial_type",
    "word",        "word_colour", "ink",        "correct_response", "response", "correct",
    "response_time", "onset",  "onset_source",  "onset_flags", "deadline",     "frame_interval",
    "missed_frames", "note",
};

} // namespace

QByteArray BehHeader()
{
    QByteArray header;
    // The tab goes in front of each name but the first, so the line has no trailing tab that would
    // read as one more column.
    for (const char *c : kColumns)
        header += (header.isEmpty() ? "" : "\t") + QByteArray(c);
    return header + '\n';
}

// Formats one trial as a line whose cells stand in the order of kColumns. The protocol has to be
// the one the trial was run with, since the block's kind and deadline, the script and the key
// names are looked up in it and not in the result.
QByteArray BehRow(const Protocol &protocol, const TrialResult &r, int trialIndex)
{
    const Trial &t = r.trial;
    // t.block is an index from 0 and is written plus one, so the first block reads "1". Round and
    // trial are written as they stand, so they must already count from 1 as the sidecar says,
    // while trialIndex counts from 0.
    const Block &block = protocol.blocks.at(std::size_t(t.block));
    // A trial without an answer gets "n/a" as its response, and one without a reaction time "n/a"
    // there too, so that a missing time can't be taken for 0 seconds. The frame interval is
    // treated alike when it is 0 or less. The two free texts go through Cell(), because a tab
    // inside them would shift the cells after it.
    const QList<QByteArray> cells = {
        QByteArray::number(trialIndex),
        QByteArray::number(t.block + 1),
        BlockKindName(block.kind).toUtf8(),
        QByteArray::number(t.round),
        QByteArray::number(t.trial),
        t.congruent() ? "congruent" : "incongruent",
        ColourWordIn(protocol.script, t.question.word).toUtf8(),
        ColourName(t.question.word).toUtf8(),
        ColourName(t.question.ink).toUtf8(),
        protocol.keyFor(t.correctAnswer()).name.toUtf8(),
        r.answer ? protocol.keyFor(*r.answer).name.toUtf8() : QByteArray("n/a"),
        r.correct() ? "1" : "0",
        r.rtMs ? Seconds(*r.rtMs) : QByteArray("n/a"),
        Seconds(r.onsetMs),
        OnsetSourceName(r.onsetSource).toUtf8(),
        Cell(r.onsetFlags),
        Seconds(block.timing.deadlineMs),
        r.frameIntervalMs > 0 ? Seconds(r.frameIntervalMs) : QByteArray("n/a"),
        QByteArray::number(r.missedFrames),
        Cell(r.note),
    };
    return cells.join('\t') + '\n';
}

// Describes the session's settings and its columns in one object. Upper-case names such as "Seed"
// hold settings; the lower-case ones are the table's column names and must be spelt as in kColumns
// for a reader to match them. QJsonObject sorts its fields by name, so the order written here is
// not the order in the file.
QByteArray BehSidecar(const Protocol &protocol, quint32 seed, const DisplayInfo &display)
{
    QJsonObject sources;
    for (const OnsetSource s : {OnsetSource::WaylandPresentation, OnsetSource::X11Present, OnsetSource::GlxOml,
                                OnsetSource::HandedOver}) {
        // Indexed by the enumerator's value, not by its place in the loop, so the texts have to
        // follow the numbering of OnsetSource. A new source needs a text here and an entry in the
        // loop, or cells would name a level the sidecar doesn't explain.
        static const char *const kMeaning[] = {
            "shown: the Wayland compositor's presentation feedback (wp_presentation)",
            "shown: the X Present extension's completion event",
            "shown: GLX OML sync values at the swap",
            "handed to the display; when it was shown is not known",
        };
        sources.insert(OnsetSourceName(s), QString::fromUtf8(kMeaning[int(s)]));
    }
    // The two field names have to stay equal to what BlockKindName() returns, since those are the
    // values in the block_type cells.
    QJsonObject blockTypes{
        {QStringLiteral("practice"), QStringLiteral("practice trials, run again until the pass mark or the most rounds")},
        {QStringLiteral("test"), QStringLiteral("test trials")},
    };
    // The seed is stored as a double, which holds each 32-bit value exactly; as an int, a seed
    // above 2147483647 would not fit and could not be used to repeat the session.
    QJsonObject o{
        {QStringLiteral("TaskName"), QStringLiteral("stroop")},
        {QStringLiteral("TaskDescription"),
         QStringLiteral("Colour-word matching (Stroop) task: a colour word is shown in an ink colour; the participant "
                        "presses one key when the word and its ink agree and another when they differ, as fast as "
                        "possible. Study: %1.")
             .arg(protocol.name)},
        {QStringLiteral("Instructions"), protocol.instructions},
        {QStringLiteral("StudyName"), protocol.name},
        {QStringLiteral("Seed"), double(seed)},
        {QStringLiteral("ColourCount"), protocol.colours},
        {QStringLiteral("WordScript"), ScriptName(protocol.script)},
        {QStringLiteral("DisplayPlatform"), display.platform},
        {QStringLiteral("ScreenRefreshRate"), display.refreshHz},
        {QStringLiteral("ScreenSize"), QJsonArray{display.screenSize.width(), display.screenSize.height()}},
        {QStringLiteral("WindowSize"), QJsonArray{display.windowSize.width(), display.windowSize.height()}},
        {QStringLiteral("trial_index"), Described("Position of the trial in the session, from 0, practice rounds included")},
        {QStringLiteral("block"), Described("Number of the block in the protocol's order, from 1")},
        {QStringLiteral("block_type"), Described("Kind of block", blockTypes)},
        {QStringLiteral("round"), Described("Practice round of the block, from 1; always 1 in test blocks")},
        {QStringLiteral("trial"), Described("Number of the trial within its block and round, from 1")},
        {QStringLiteral("trial_type"),
         Described("Condition of the trial",
                {{QStringLiteral("congruent"), QStringLiteral("the word names the ink it is drawn in")},
                 {QStringLiteral("incongruent"), QStringLiteral("the word names another colour than its ink")}})},
        {QStringLiteral("word"), Described("The colour word as shown", ColourLevels(protocol, true))},
        {QStringLiteral("word_colour"), Described("The colour the word names", ColourLevels(protocol, false))},
        {QStringLiteral("ink"), Described("The ink colour the word is drawn in", ColourLevels(protocol, false))},
        {QStringLiteral("correct_response"), Described("The key that answers the trial rightly", KeyLevels(protocol))},
        {QStringLiteral("response"),
         Described("The key pressed; n/a when the deadline passed without one", KeyLevels(protocol))},
        {QStringLiteral("correct"),
         Described("Whether the response was the right key",
                {{QStringLiteral("1"), QStringLiteral("right")},
                 {QStringLiteral("0"), QStringLiteral("wrong, or no key before the deadline")}})},
        {QStringLiteral("response_time"),
         Described("Time from the onset of the word to the key press, taken from the key's own time stamp; n/a "
                "without a key",
                {}, "s")},
        {QStringLiteral("onset"), Described("Onset of the word since the session began", {}, "s")},
        {QStringLiteral("onset_source"), Described("Where the onset time came from", sources)},
        {QStringLiteral("onset_flags"),
         Described("Flags the display gave with the onset (wp_presentation: vsync, hw_clock, hw_completion, "
                "zero_copy); n/a for none")},
        {QStringLiteral("deadline"), Described("Time the word stayed on the screen waiting for a key", {}, "s")},
        {QStringLiteral("frame_interval"), Described("The display's frame interval at the onset; n/a when unknown", {}, "s")},
        {QStringLiteral("missed_frames"), Described("Frames the word was shown later than the frame it was meant for")},
        {QStringLiteral("note"), Described("What the program noted about the trial; n/a for nothing")},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QByteArray DatasetDescription(const Protocol &protocol, const QString &version)
{
    QJsonObject o{
        {QStringLiteral("Name"), protocol.name},
        {QStringLiteral("BIDSVersion"), QStringLiteral("1.8.0")},
        {QStringLiteral("DatasetType"), QStringLiteral("raw")},
        {QStringLiteral("GeneratedBy"),
         QJsonArray{QJsonObject{{QStringLiteral("Name"), QStringLiteral("huevex")}, {QStringLiteral("Version"), version}}}},
    };
    // An empty author list leaves the field out altogether instead of writing an empty array.
    if (!protocol.authors.isEmpty())
        o.insert(QStringLiteral("Authors"), QJsonArray::fromStringList(protocol.authors));
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// The text names paths relative to the dataset's folder, so "../csv/" and "../sessions/" have to
// follow SessionFiles when its layout changes. The labels in angle brackets are meant literally;
// just the study's name is filled in.
QByteArray DatasetReadme(const Protocol &protocol)
{
    return (QStringLiteral(
                "%1\n\n"
                "Behavioural data of a colour-word matching (Stroop) task, recorded by huevex's study mode.\n"
                "Each session is one file sub-<label>/ses-<n>/beh/sub-<label>_ses-<n>_task-stroop_beh.tsv with a\n"
                "row per trial (practice trials included, marked in block_type); its sidecar describes every\n"
                "column. Each subject's _sessions.tsv tells whether a session ran to its end (complete), was\n"
                "stopped by the researcher (stopped), or never ended (incomplete). Reaction times are measured\n"
                "from the onset of the word, as onset_source says it was known.\n"
                "The same trials, with the session's details on every row, are in ../csv/, and each session's\n"
                "summary in ../sessions/ and ../summary.tsv.\n")
                .arg(protocol.name))
        .toUtf8();
}

// Rebuilds the whole table from its old text, so the result replaces the file and is not appended
// to it. Setting a session again takes the place of its row, which lets a status go from
// incomplete to complete without a second row. An empty table gives the header and the one row.
QByteArray SessionsTableWith(const QByteArray &table, int session, const QDateTime &start, SessionStatus status)
{
    const QByteArray id = "ses-" + QByteArray::number(session);
    // The first 19 characters of the ISO form are date and time down to the second; the cut drops
    // a "Z" or an offset after them. The sidecar calls the value local time, so start has to be
    // given as local time.
    const QByteArray row = id + '\t' + start.toString(Qt::ISODate).left(19).toUtf8() + '\t'
                           + SessionStatusName(status).toUtf8() + '\n';
    QByteArray out = "session_id\tacq_time\tstatus\n";
    bool placed = false;
    for (const QByteArray &line : table.split('\n')) {
        // The old header is skipped because a new one has been written already, and the empty
        // piece that split() gives after the last line feed would otherwise add a blank line on
        // each rewrite.
        if (line.isEmpty() || line.startsWith("session_id\t"))
            continue;
        // The tab belongs to the comparison: without it, setting ses-1 would also replace the row
        // of ses-10.
        if (line.startsWith(id + '\t')) {
            out += row;
            placed = true;
        } else {
            out += line + '\n';
        }
    }
    // A session not yet in the table goes to the end, whatever its number; the rows are not
    // sorted.
    if (!placed)
        out += row;
    return out;
}

// The level names have to match what SessionStatusName() gives, which SessionsTableWith writes in
// the status column.
QByteArray SessionsSidecar()
{
    const QJsonObject o{
        {QStringLiteral("acq_time"), Described("Time the session began (local time)")},
        {QStringLiteral("status"),
         Described("How the session ended",
                {{QStringLiteral("complete"), QStringLiteral("every block was run")},
                 {QStringLiteral("stopped"), QStringLiteral("the researcher stopped it")},
                 {QStringLiteral("incomplete"),
                  QStringLiteral("it never ended: the program was killed or crashed, or the session still runs")}})},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace study
