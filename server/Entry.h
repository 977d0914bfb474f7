#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace server {

// One registered game. Once stored, only a moderator's approval changes
// an entry (it is no longer held).
struct Entry {
    qint64 Id = 0;
    int Kind = 0;        // 4 or 3
    QString Name;        // trimmed, as checked
    QString Url;         // trimmed, may be empty
    QString Record;      // the scrambled record exactly as it arrived
    int Score = 0;
    QString Speed;       // the speed text as it arrived, "1.27"
    int Success = 0;
    int Failer = 0;
    QString RecordTime;  // "hh:mm:ss", the record's own time stamp
    QDateTime Registered; // when the service stored it, UTC
    QString Answers;     // the game's evidence as it arrived; empty when none came
    bool Verified = false; // the record was played again from its answers and agreed
    bool Held = false;     // off every board until a moderator approves it
    QString HeldReason;    // why it is held, for moderators
    // Median reaction time of right 不一致 answers minus that of right 一致
    // answers, in ms, from the replayed game; none without enough answers.
    std::optional<double> Interference;
    // The keys that make a replayed game one game (server/GameKeys.h), as
    // hex digests; empty without answers (and the timing key for a short
    // game). Stored to refuse the game a second time; never read back.
    QString GameKey;
    QString TimingKey;
    // The public key (base64url) of a signed registration, empty for an
    // unsigned one: the name's owner (server/NameOwners.h). Kept with the
    // name, not with the entry; never read back.
    QString PlayerKey;
};

// What a registration stores: an Entry without Id and Registered.
using NewEntry = Entry;

// A stored entry as the rules that hold a new game see it.
struct Standing {
    qint64 Id = 0;
    int Score = 0;
    QDateTime Registered;             // UTC
    std::optional<QDateTime> Approved; // when a moderator approved it, UTC
};

// What a new game of a kind is judged against, read in the transaction that
// stores it, after every registration stored before it.
struct RecordContext {
    // The best entry of the kind that stands: one a moderator approved, or
    // one shown unchallenged (neither held nor deleted) for a day. None on
    // a site without such an entry.
    std::optional<Standing> standing;
    // The same player's best shown entry of the kind; none before their
    // first shown game.
    std::optional<Standing> playerBest;
};

} // namespace server
