/*
 * Writes trials as CSV rows and reads them back into the same structures. The column list is
 * shared: the header is written from it, and ReadCsvTrials() refuses a file whose first row
 * differs from it. Values that follow from others, such as whether an answer was right, are
 * written for the file's users but worked out again on reading. ParseRows() splits the bytes into
 * fields without knowing the columns, and leaves out a last row that was cut short.
 */
#include "study/TrialCsv.h"

namespace study {

namespace {

// The order here, in kColumnNames and in the calls of WriteCsvRow() has to be the same, as nothing
// else links a value to its column. ColumnCount stands last and so equals the number of columns,
// 28.
enum CsvColumn {
    Participant, Session, Date, ExpName, Seed, HuevexVersion, FrameRate, BlockNumber, BlockName, BlockType,
    Round, TrialNumber, TrialIndex, Word, WordColour, Ink, Congruent, CorrAns, Key, Correct, Rt, Onset,
    OnsetSourceColumn, OnsetFlags, Deadline, FrameInterval, MissedFrames, Notes, ColumnCount
};

// Too many names would not compile, but a missing one would leave a null pointer at the end.
// Renaming or moving a column makes ReadCsvTrials() refuse files written before the change.
const char *const kColumnNames[ColumnCount] = {
    "participant", "session", "date", "expName", "seed", "huevexVersion", "frameRate", "block", "blockName",
    "blockType", "round", "trial", "trialIndex", "word", "wordColour", "ink", "congruent", "corrAns", "key",
    "correct", "rt", "onset", "onsetSource", "onsetFlags", "deadline", "frameInterval", "missedFrames", "notes",
};

// Three decimals, also used for the frame rate: 59.94 gives "59.940".
QByteArray Ms(double ms)
{
    return QByteArray::number(ms, 'f', 3);
}

// The rows of a CSV as the CsvWriter writes it (quotes doubled inside
// quoted fields, CR LF or LF line ends). A last row without its line end
// was cut short and is reported apart.
std::vector<QStringList> ParseRows(const QByteArray &text, bool &cutShort)
{
    std::vector<QStringList> rows;
    QStringList row;
    // Fields are collected as bytes and decoded once complete, so a UTF-8 character of several
    // bytes is not split.
    QByteArray field;
    bool quoted = false;
    bool anything = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one, and the second is skipped: "a ""b"""
            // reads as a "b". Commas and line breaks in quotes are plain text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        anything = true;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            // Only the CR of a CR LF pair is dropped, and the LF then ends the row. A CR at the
            // very end of the text stays in the field, so that row counts as cut short.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            row << QString::fromUtf8(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            anything = false;
        } else {
            field += c;
        }
    }
    // The flag is cleared at each line end, so it is still set here only if bytes followed the
    // last one: "1,2", a line end and "3,4" give one row and cutShort. Empty text gives no rows
    // and false.
    cutShort = anything || quoted;
    return rows;
}

// The CsvWriter's spreadsheet guard undone: a leading apostrophe before a
// character a spreadsheet would take for a formula.
QString Unguarded(const QString &text)
{
    // "'=A1" becomes "=A1", while "'tis" keeps its apostrophe because a letter follows it.
    if (text.size() > 1 && text.front() == u'\'' && QStringView(u"=+-@\t\r").contains(text.at(1)))
        return text.mid(1);
    return text;
}

// Undoes ColourName() for the colours 0 to 3. An unknown name gives -1, which ReadCsvTrials()
// refuses.
int ColourNamed(const QString &name)
{
    for (int c = 0; c < 4; ++c)
        if (ColourName(c) == name)
            return c;
    return -1;
}

} // namespace

QStringList CsvColumns()
{
    QStringList names;
    for (const char *n : kColumnNames)
        names << QString::fromLatin1(n);
    return names;
}

void WriteCsvHeader(common::CsvWriter &csv)
{
    for (const char *n : kColumnNames)
        csv.field(n);
    csv.endRow();
}

// An empty field means that there is no value: no known frame rate or interval, or no answer,
// which leaves both key and rt empty. The block must exist in the protocol, or at() throws.
void WriteCsvRow(common::CsvWriter &csv, const SessionDetails &s, const Protocol &protocol, const TrialResult &r,
                 int trialIndex)
{
    const Trial &t = r.trial;
    const Block &block = protocol.blocks.at(std::size_t(t.block));
    csv.spreadsheetTextField(s.participant);
    csv.numberField(s.session);
    csv.field(s.start.toString(Qt::ISODate).toUtf8());
    csv.spreadsheetTextField(s.studyName);
    csv.numberField(s.seed);
    csv.textField(s.version);
    csv.field(s.frameRate > 0 ? Ms(s.frameRate) : QByteArray());
    // Blocks count from 0 in memory and from 1 in the file; the reader takes the 1 off again.
    csv.numberField(t.block + 1);
    csv.spreadsheetTextField(block.name);
    csv.textField(BlockKindName(block.kind));
    csv.numberField(t.round);
    csv.numberField(t.trial);
    csv.numberField(trialIndex);
    csv.textField(ColourWordIn(protocol.script, t.question.word));
    csv.textField(ColourName(t.question.word));
    csv.textField(ColourName(t.question.ink));
    csv.numberField(t.congruent() ? 1 : 0);
    csv.textField(protocol.keyFor(t.correctAnswer()).name);
    csv.textField(r.answer ? protocol.keyFor(*r.answer).name : QString());
    csv.numberField(r.correct() ? 1 : 0);
    csv.field(r.rtMs ? Ms(*r.rtMs) : QByteArray());
    csv.field(Ms(r.onsetMs));
    csv.textField(OnsetSourceName(r.onsetSource));
    csv.textField(r.onsetFlags);
    csv.numberField(block.timing.deadlineMs);
    csv.field(r.frameIntervalMs > 0 ? Ms(r.frameIntervalMs) : QByteArray());
    csv.numberField(r.missedFrames);
    csv.spreadsheetTextField(r.note);
    csv.endRow();
}

// One bad row refuses the whole file, except a last row that was cut short, which ParseRows() has
// already left out. A header alone is valid and gives no trials.
std::optional<CsvTrials> ReadCsvTrials(const QByteArray &text, QString *error)
{
    const auto refuse = [error](const QString &why) -> std::optional<CsvTrials> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    CsvTrials out;
    const std::vector<QStringList> rows = ParseRows(text, out.cutShort);
    if (rows.empty() || rows.front() != CsvColumns())
        return refuse(QStringLiteral("見出しの行が試行の CSV のものではありません"));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const QStringList &f = rows[i];
        // The header is row 1, so rows[1] is reported as row 2.
        const QString where = QStringLiteral("%1 行目").arg(i + 1);
        if (f.size() != ColumnCount)
            return refuse(where + QStringLiteral(": 列の数が %1 ではありません").arg(int(ColumnCount)));
        bool ok = true;
        // A failure stays in ok, so several numbers can be read before one check. An empty field
        // fails as well, which is why fields that may be empty are tested first.
        const auto number = [&ok](const QString &s) {
            bool good = false;
            const double v = s.toDouble(&good);
            ok = ok && good;
            return v;
        };
        CsvTrial trial;
        TrialResult &r = trial.result;
        r.trial.block = int(number(f[BlockNumber])) - 1;
        r.trial.round = int(number(f[Round]));
        r.trial.trial = int(number(f[TrialNumber]));
        // The word is taken from its colour name, since the word column holds it in the protocol's
        // script.
        r.trial.question = {ColourNamed(f[WordColour]), ColourNamed(f[Ink])};
        const std::optional<OnsetSource> source = OnsetSourceNamed(f[OnsetSourceColumn]);
        if (!ok || r.trial.question.word < 0 || r.trial.question.ink < 0 || !source
            || (f[BlockType] != QLatin1String("practice") && f[BlockType] != QLatin1String("test")))
            return refuse(where + QStringLiteral(": 読めない値があります"));
        trial.kind = f[BlockType] == QLatin1String("practice") ? BlockKind::Practice : BlockKind::Test;
        if (!f[Key].isEmpty()) {
            const Answer right = r.trial.correctAnswer();
            // The keys' meanings are not in the file, but there are two answers: a key equal to
            // corrAns gave the right one, and any other key gave the opposite. If Agree was right
            // and the keys differ, the answer was Differ.
            r.answer = f[Key] == f[CorrAns] ? right : (right == Answer::Agree ? Answer::Differ : Answer::Agree);
            r.rtMs = number(f[Rt]);
        }
        r.onsetMs = number(f[Onset]);
        r.onsetSource = *source;
        r.onsetFlags = f[OnsetFlags];
        r.frameIntervalMs = f[FrameInterval].isEmpty() ? 0.0 : number(f[FrameInterval]);
        r.missedFrames = int(number(f[MissedFrames]));
        r.note = Unguarded(f[Notes]);
        // Covers the numbers read since the first check, including an rt left empty beside a key.
        if (!ok)
            return refuse(where + QStringLiteral(": 読めない値があります"));
        out.trials.push_back(trial);
    }
    return out;
}

} // namespace study
