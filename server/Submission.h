#pragma once

#include "common/Evidence.h"
#include "common/GameReplay.h"
#include "common/ScoreRecord.h"
#include "server/Entry.h"
#include "server/Envelope.h"
#include "server/GameKeys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>

// The rules of a registration, from the text the game sends to the entry
// that is stored. The game sends
//   record.cgi?RECORD.EVIDENCE&KIND&NAME&URL
// with name and URL percent-encoded as UTF-8 and its answers as evidence
// (common/Evidence.h); an older or hand-made client may send the record
// without evidence, and name and URL raw. Every submission goes through the
// same checks, in the order of the table below, and the first that fails
// decides the answer. What passes is stored as EntryOf() makes it: verified
// when its answers were played again, held for a moderator when no person
// could have played it (server/Envelope.h), when it would top the board by
// a leap, or, as the settings say, when it came without them. A game is
// stored once: under another name it is refused (Check::Taken). A
// registration signed with the player's key (common/SignedRegistration.h)
// must carry a signature that holds over everything stored; a name has one
// owner (server/NameOwners.h).
namespace server {

enum class Check {
    Fields,        // at least record, kind and name are there
    Encoding,      // name and URL are UTF-8 after percent-decoding
    RecordLetters, // only the twelve record letters and "-"
    RecordShape,   // five fields separated by "/"
    RecordNumbers, // score, right and wrong are whole numbers within range
    SpeedFormat,   // the speed has two decimals: "0.00", "1.27", "12.34"
    TimeStamp,     // a valid time of day "hhmmss"
    ModeError,     // kind "0": the game could not tell its mode
    Mode,          // kind "4" or "3"
    Name,          // 1 to 15 of A-Z a-z 0-9 "%" "-" after trimming
    Url,           // at most 100 Shift-JIS bytes, no control characters
    Counts,        // right and wrong answers are not negative
    SpeedAgrees,   // the speed is what the game shows for these counts
    ScoreBounds,   // the score is one the game's rules can give these counts
    Evidence,      // the answers after the record can be read
    NoEvidence,    // no answers came, and the service takes no entry without them
    FiveMinutes,   // no answers came, and the counts or speed are beyond five minutes
    GameTime,      // the game started neither in the future nor too long ago
    Replay,        // the record is what its answers give when the game is played again
    Signature,     // a signed registration's signature holds over all it stores
    Taken,         // the game is not registered already under another name
    NameOwned,     // the name is not another player's
};

struct CheckRow {
    Check check;
    const char *rule;        // for developers and moderators
    const char16_t *message; // shown to the player, in Japanese
};

// The checks in the order they run.
std::span<const CheckRow> Checks();
const CheckRow &RowOf(Check check);

struct Submission {
    QString Record; // the scrambled record as it arrived, without its evidence
    int Kind = 0;   // 4 or 3
    QString Name;   // trimmed
    QString Url;    // trimmed, may be empty
    common::DecodedRecord Decoded;
    QByteArray EvidenceText; // as it arrived after the "."; empty when none came
    // The key and signature as they arrived after the evidence's "."; empty
    // for an unsigned registration.
    QByteArray SignatureText;
    // Set by VerifyEvidence when the signature holds: the player's public
    // key in base64url.
    QString PlayerKey;
    // Set by VerifyEvidence for a submission with evidence that agrees.
    std::optional<common::GameEvidence> Evidence;
    std::optional<common::ReplayResult> Replay;
    std::optional<GameKeys> Keys; // the keys that make it one game
};

struct Verdict {
    std::optional<Submission> accepted;
    Check failed = Check::Fields; // meaningful only when nothing was accepted
    // What exactly was wrong, with its figures, for the log: plain ASCII
    // built from numbers, never from the text that was sent.
    QString detail;
};

// Checks the four values as sent (already percent-decoded).
Verdict CheckSubmission(const QString &record, const QString &kind, const QString &name,
                        const QString &url);

// Splits a raw query (the text after "?", as it arrived) into its four
// positional values and checks them. The first three "&" separate record,
// kind and name; everything after the third belongs to the URL; a missing
// URL is an empty one. Valid %XX sequences are decoded, anything else is
// kept as it is ("+" stays "+").
Verdict CheckQuery(QByteArrayView rawQuery);

// What becomes of a registration that comes without the game's answers.
enum class Unverified {
    Hold,   // stored, off the boards until a moderator approves it
    Show,   // stored and shown, without the verified mark
    Refuse, // refused with a page that says why
};

// The settings the rules follow.
struct RegistrationRules {
    Unverified unverified = Unverified::Hold;
    // A game started longer ago than this is refused.
    int maxGameAgeDays = 7;
    EnvelopeRules envelope;
    // The top of a board rises only through a moderator (TopReasons).
    TopRules top;
};

// What the replay of a submission's evidence allows.
struct EvidenceRules {
    qint64 nowSeconds = 0;    // the service's calendar second
    int maxGameAgeDays = 7;   // a game started longer ago than this is refused
    bool requireEvidence = false;
};
// The player's clock may run ahead of the service's by this much.
inline constexpr qint64 ClockSkewSeconds = 300;
// Ticks may come late on a busy machine, so a game can run this much past
// its five minutes.
inline constexpr qint64 LateGameMs = 5000;

// Reads the evidence of an accepted submission, checks the start second,
// plays the game again and compares counts, score and speed with the
// record, then checks a signed registration's signature. The verdict
// carries the submission with Evidence and Replay (and for a signed one
// PlayerKey) set; one without evidence passes unchanged unless
// rules.requireEvidence.
Verdict VerifyEvidence(Submission submission, const EvidenceRules &rules);
// The refusal of a game that starts further ahead of rules.nowSeconds than
// the clocks may differ, or longer ago than rules.maxGameAgeDays; nullopt
// when its start is within them. The one check of VerifyEvidence that
// depends on the time it runs.
std::optional<Verdict> RefuseGameTime(qint64 startSeconds, const EvidenceRules &rules);

// The replay's rules under the settings, at the service's calendar second.
EvidenceRules EvidenceRulesAt(const RegistrationRules &rules, qint64 nowSeconds);

// The entry an accepted submission is stored as: its figures as sent and,
// for a game played again from its answers, the verified mark, its
// interference and the keys that make it one game. Held, with the reason
// for moderators: a replayed game outside a person's envelope; one without
// answers when the settings hold those, or when they show those and it
// scores above the envelope's ceiling.
NewEntry EntryOf(const Submission &submission, const RegistrationRules &rules);

// Holds an entry by the rules of the top of a board (TopReasons), judged
// against what stands when it is stored: the store calls it in the
// transaction that stores the entry. An entry held already (outside the
// envelope, say) gets these reasons too, for the moderator.
void HoldRecordBreaker(NewEntry &entry, const RecordContext &context, const RegistrationRules &rules);

// The refusal of a game already registered under another name.
Verdict RefuseTaken(qint64 entryId);

// Decodes valid %XX sequences and keeps every other byte literally.
QByteArray LenientPercentDecode(QByteArrayView text);

// The game's rules, as the checks use them. An answer is worth 1/t for an
// interval of t seconds measured in whole milliseconds (0 counts as 1), so
// at most 1000; a right one adds it, a wrong one takes five times it away.
inline constexpr qint64 MaxAnswerValue = 1000;
inline constexpr qint64 WrongAnswerFactor = 5;
// The results dialog opens inside the final tick, before the average speed
// is brought up to date: the record carries the answers up to the tick
// before the last over 299 whole seconds of game time.
inline constexpr int SpeedSeconds = 299;

// True when some number of answers from 0 to answers gives exactly this
// speed text over SpeedSeconds.
bool SpeedFitsAnswers(const QString &speed, qint64 answers);

} // namespace server
