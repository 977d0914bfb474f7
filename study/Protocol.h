#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// A study as a researcher writes it: a JSON file that names the study, gives
// the participant's instructions, the colours and the script of the words,
// the blocks in order with their trials, the timing of every trial, the two
// answer keys, an optional window size and the seed of the trial lists.
// The README shows the format with the example shipped with the game.
//
// A file with any fault is refused as a whole, before anything starts, with
// the field that is wrong (a JSON path such as "$.blocks[1].trials") and the
// reason in Japanese, the language of every text the program shows. Fields
// the format does not know are faults too, so that a misspelt field never
// falls back silently to its default.
namespace study {

// The script the colour words are written in. Kanji: 赤 青 黄 緑; hiragana:
// あか あお きいろ みどり; katakana: アカ アオ キイロ ミドリ. Yellow is the
// colour word 黄色 in the two kana scripts, since き alone is not read as a
// colour.
enum class Script { Kanji, Hiragana, Katakana };

// The word for a colour (0 red, 1 blue, 2 yellow, 3 green) in a script.
QString ColourWordIn(Script script, int colour);
// The script's name in the protocol and the output: "kanji", "hiragana",
// "katakana".
QString ScriptName(Script script);
// The colour's name in the output: "red", "blue", "yellow", "green".
QString ColourName(int colour);

// What a key press answers: the word and the ink agree, or they differ.
enum class Answer { Agree, Differ };

// One of the two answer keys. The protocol names it (case does not matter):
// "Enter" (also "Return"), "Space", a letter "A"–"Z", a digit "0"–"9",
// "Left", "Right", "Up", "Down", "Comma", "Period", "Slash". Other keys are
// refused: Esc asks whether to stop the session, the function keys, Tab,
// Backspace, Delete and the modifiers have jobs of their own or cannot be
// told from a combination, and a key outside this list may not exist on the
// participant's keyboard.
struct ResponseKey {
    // The key's name in the output, as PsychoPy names keys: "return",
    // "space", "f", "7", "left", "comma"...
    QString name;
    // The Qt::Key codes that give this answer (Enter: both the main Enter
    // key and the one on the keypad).
    std::vector<int> qtKeys;

    bool matches(int qtKey) const;
};
// The key the protocol's name means; none for a name that is not allowed.
std::optional<ResponseKey> ResponseKeyNamed(const QString &name);

// How long each part of a trial lasts, in milliseconds: a fixation cross,
// then the word until a key or the deadline, then (with feedback) the
// feedback, then a blank pause before the next trial.
struct TrialTiming {
    int fixationMs = 500;
    int deadlineMs = 3000;
    int feedbackMs = 800;
    int pauseMs = 500;

    friend bool operator==(const TrialTiming &, const TrialTiming &) = default;
};

enum class BlockKind { Practice, Test };
QString BlockKindName(BlockKind kind); // "practice", "test"

struct Block {
    BlockKind kind = BlockKind::Test;
    // Shown on the pages before and after the block ("練習", "本番 1"...).
    QString name;
    int trials = 0;
    // The share of trials whose word and ink agree.
    double congruentProportion = 0.5;
    // Whether a trial may show the word, or the ink, of the trial before it
    // in the same block.
    bool repeatWord = true;
    bool repeatInk = true;
    // After each answer, whether it was right (in practice blocks only).
    bool feedback = false;
    // Practice only: the share of right answers that ends practice, and the
    // most rounds of it before the study goes on anyway.
    double passMark = 0.75;
    int maxRounds = 10;
    TrialTiming timing;

    // The number of congruent trials in the block: trials times the
    // proportion, rounded to the nearest whole number, a half rounding up
    // (7 trials at 0.5 have 4 congruent ones).
    int congruentCount() const;
    // Whether a practice round with this many right answers passes.
    bool passes(int rightAnswers) const;
};

struct Protocol {
    QString name;          // the study's name, also its output folder's
    QString instructions;  // shown to the participant before the first block
    QStringList authors;   // optional; the BIDS dataset's Authors
    int colours = 4;       // 4, or 3 with green left out
    Script script = Script::Kanji;
    std::vector<Block> blocks;
    ResponseKey agreeKey;  // Enter unless the protocol says otherwise
    ResponseKey differKey; // Space unless the protocol says otherwise
    // A fixed window size in pixels; none covers the whole screen.
    std::optional<QSize> windowSize;
    // A fixed seed; none draws one for each session, which records it.
    std::optional<quint32> seed;
    // The file's bytes as read, kept with each session's record.
    QByteArray source;

    // The key for an answer, and the answer a key gives (none for a key that
    // is neither).
    const ResponseKey &keyFor(Answer answer) const;
    std::optional<Answer> answerOfKey(int qtKey) const;
    // Trials of every block, practice counted once.
    int trialCount() const;
};

// The field that is wrong and why.
struct ProtocolError {
    QString field;  // a JSON path: "$", "$.colours", "$.blocks[0].trials"
    QString reason; // Japanese

    // "$.colours: 4 か 3 でなければなりません"
    QString text() const;
};

struct ProtocolResult {
    std::optional<Protocol> protocol; // set when the file is sound
    ProtocolError error;              // otherwise what is wrong
};

// Reads and checks a protocol file. Files over 1 MiB are refused unread.
ProtocolResult LoadProtocol(const QString &path);
// Checks a protocol's JSON text.
ProtocolResult ParseProtocol(const QByteArray &json);

// The protocol's seed, or a newly drawn one when it has none.
quint32 SeedFor(const Protocol &protocol);

} // namespace study
