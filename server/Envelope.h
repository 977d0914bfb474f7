#pragma once

#include "common/GameReplay.h"
#include "common/ScoreRecord.h"

#include "server/Entry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// A person's envelope: whether a replayed game lies within what people do.
// A right answer needs the word and its ink to be seen and compared, people's
// reaction times have a shape, a floor and a spread, people err more when
// they go faster, and nearly every person is slower on questions whose word
// and ink differ. A game outside that is held for a moderator with the rule
// it broke and the figures that broke it. Every figure is an option; the
// README's table of the envelope says why each default is what it is and
// which studies it comes from.
namespace server {

struct EnvelopeRules {
    // Answers after fewer ms than this are anticipations: pressed before the
    // question could be read.
    int fastMs = 150;
    // Held when the anticipations are right this unlikely often for a guesser.
    double fastAlpha = 1e-6;
    // Held when more than this share of the answers (and more than one) are
    // anticipations...
    double maxFastShare = 0.25;
    // ...or when they add more than this share of the score (right ones
    // adding their value, wrong ones taking five times theirs) and more than
    // fastValuePoints, what a few early presses of a person can add by luck.
    // One of them is not counted when the rest of the game earns more than
    // it: a person may press both keys together once. It is let off for at
    // most chordPoints, what two keys pressed chordMs apart earn (1000 /
    // chordMs): an answer of 1 ms adds 1000 points, and no slip is let off
    // for that.
    double maxFastValueShare = 0.15;
    double fastValuePoints = 100;
    int chordMs = 5;
    // Held when the median of the right answers that are not anticipations
    // is below this, once there are medianMinRight of them.
    int minMedianMs = 250;
    int medianMinRight = 20;
    // Held when the right answers are faster than the fastest trained person
    // at some reaction time by more than chance explains at this level.
    double speedAlpha = 1e-4;
    // Held when the right answers' interquartile range is below this share
    // of their median (20 right answers or more).
    double minSpread = 0.10;
    // Faster than this median, at least one answer in a hundred must be
    // wrong for every 20 ms faster.
    int errorPaceMs = 450;
    // Held when, with interferenceMinRight right answers in each kind of
    // question, the differing ones are faster than the agreeing ones with a
    // rank-sum z below this.
    double interferenceZ = -3.1;
    int interferenceMinRight = 40;
    // Held when the score is above this many times what a fast, trained
    // person scores in the mode.
    double maxScoreFactor = 2.0;
};

enum class EnvelopeRule {
    None,
    FastGuesses,  // anticipations right more often than guessing gives
    FastCount,    // too many anticipations
    FastValue,    // anticipations worth too much of the score
    Median,       // the right answers' median below the floor
    Speed,        // right answers faster than the fastest trained person's
    Spread,       // steadier than people
    Accuracy,     // fewer errors than people make at that pace
    Interference, // the differing questions no slower than the agreeing ones
    Ceiling,      // above twice a fast, trained person's score
};

// The rule's name, as each reason begins ("speed", "accuracy").
const char *RuleName(EnvelopeRule rule);

// The figures of a game the rules look at.
struct EnvelopeFigures {
    int answers = 0;
    int fast = 0;           // anticipations
    int fastRight = 0;
    double fastValue = 0;   // what the anticipations add to the score
    double fastExempt = 0;  // the one not counted
    int timed = 0;          // answers that are not anticipations
    int timedWrong = 0;
    int right = 0;          // right answers that are not anticipations
    std::optional<double> medianMs;
    std::optional<double> spread; // interquartile range / median
    // The largest excess of the right answers' reaction-time distribution
    // over the fastest trained person's, where it lies, and how much chance
    // allows.
    double speedExcess = 0;
    int speedAtMs = 0;
    double speedShare = 0;    // share of the right answers under speedAtMs
    double speedEnvelope = 0; // the fastest trained person's share there
    double speedAllowed = 1;
    int rightAgree = 0;
    int rightDiffer = 0;
    std::optional<double> interferenceMs;
    std::optional<double> interferenceZ;
    double score = 0;
};

struct EnvelopeVerdict {
    bool human = true;
    EnvelopeRule rule = EnvelopeRule::None; // the first rule broken
    // Every rule broken, with its figures, for moderators and the log.
    QString reason;
    EnvelopeFigures figures;
};

EnvelopeFigures FiguresOf(const common::ReplayResult &replay, std::span<const common::KeyAnswer> answers,
                          const EnvelopeRules &rules);
EnvelopeVerdict JudgeEnvelope(const common::ReplayResult &replay, std::span<const common::KeyAnswer> answers,
                              int mode, const EnvelopeRules &rules);

// What a fast, trained person scores in a mode (4 or 3): the median score of
// simulated players faster than anyone in the colour-word study the
// envelope's figures come from (see tests/support/sim).
double FastTrainedScore(int mode);
// The score above which a game is held whatever its answers.
double ScoreCeiling(int mode, const EnvelopeRules &rules);

// The chance that a guess is right in a mode: word and ink are drawn
// independently from `mode` colours, so they agree with probability
// 1/mode, and always answering the more frequent case is right with the
// larger of 1/mode and 1 - 1/mode.
double GuessRate(int mode);

// P(X >= right) for X binomial(n, p).
double BinomialUpperTail(int n, int right, double p);

// The fastest trained person's share of right answers under ms: the largest
// over the ex-Gaussians of that person (see Rules()).
double FastestShareUnder(double ms);
// The ex-Gaussian's distribution function.
double ExGaussianCdf(double x, double mu, double sigma, double tau);

// A typical person's score: the median of simulated players of the
// colour-word study's pace (393 in mode 4, 416 in mode 3).
double TypicalScore(int mode);

// The score the top of a board may rise above only through a moderator:
// the best standing entry of the mode (approved, or shown unchallenged for
// a day), never less than a typical person's score; on a site with no
// standing entry, a fast, trained person's. Where it comes from, in words
// for the moderator.
struct Reference {
    double score = 0;
    QString from;
};
Reference ReferenceOf(int mode, const std::optional<Standing> &standing);

// The rules of the top of a board, each a reason to hold a game for a
// moderator however human it looks:
//   record: it scores above the reference by more than the margin (0.10);
//   first game: the player has no shown game of the mode, and it scores
//     nearTop times the reference or more;
//   jump: it scores more than jumpFactor times the player's own best shown
//     game of the mode, and nearTop times the reference or more.
struct TopRules {
    double recordMargin = 0.10;
    double nearTop = 0.9;
    double jumpFactor = 3;
};
QStringList TopReasons(int score, int mode, const RecordContext &context, const TopRules &rules);

// What five minutes allow a record that comes without its answers: no more
// answers than the evidence of any game may hold, and all but the few given
// after the average speed was last taken counted in that speed. The reason
// it cannot be, or nothing.
std::optional<QString> BeyondFiveMinutes(const common::DecodedRecord &record);
// Answers a game can give between the tick that takes the average speed and
// its end, ticks coming late on a busy machine included.
inline constexpr int MaxLateAnswers = 210;

} // namespace server
