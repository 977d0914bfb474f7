#pragma once

#include "server/Submission.h"

#include <QString>

#include <optional>

// A name has one owner. The first signed registration under a name binds
// the name's normal form (common::NameKey) to the player's public key; from
// then on the service takes a game under that name, or under any name of
// the same normal form, only with a signature of that key. Registrations
// without a key (older clients, hand-made records) may use a name nobody
// owns, and never one that has an owner.
//
// Names that were used without a key (every name registered before keys
// existed, and names used by unsigned registrations since) have entries but
// no owner. A signed registration under such a name claims it: its entry is
// held for a moderator, with a reason that names the claim, and the
// moderator's approval binds the name to the claimant's key (a trigger of
// the schema does it in the approval's own statement). Until then the name
// stays open to unsigned registrations, and other keys may claim it too;
// once one claim is approved, approving another key's claim fails. An
// impostor's claim thus waits for the moderator, who sees the name's
// earlier entries with their URLs beside it; an impostor's unsigned games
// under the name go on only until the owner's claim is approved.
namespace server {

// What a registration may do with its name, given the name's owner as the
// store has it (nullopt: the name is new; an empty key: used without one).
enum class NameUse {
    Bind,    // signed, the name is new: the name becomes the player's
    Mark,    // unsigned, the name is new: it is noted as used without a key
    Use,     // the owner's own signature, or unsigned under a name without an owner
    Claim,   // signed, the name was used without a key: held for a moderator
    Refused, // the name is another player's
};
NameUse JudgeName(const std::optional<QString> &ownerKey, const QString &playerKey);

// The reason a claim is held with, for the moderator.
QString ClaimReason(const QString &name, const QString &nameKey, const QString &playerKey);

// The refusal of a name that another player owns.
Verdict RefuseOwnedName();

} // namespace server
