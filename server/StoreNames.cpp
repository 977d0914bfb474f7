// The store's side of the rule that a name has one owner
// (server/NameOwners.h): the names table read and written in the
// registration's own transaction.
#include "server/StorePrivate.h"

#include "common/NameRule.h"
#include "sql/Values.h"

namespace server {

namespace {

const QString kOwnerOf = QStringLiteral("SELECT owner_key FROM names WHERE name_key = :name_key");
// A name that already has a row keeps its owner: the insert then does nothing and still succeeds.
const QString kKeepName = QStringLiteral(
    "INSERT INTO names (name_key, owner_key) VALUES (:name_key, :owner_key) ON CONFLICT DO NOTHING");
const QString kKeepClaim = QStringLiteral(
    "INSERT INTO name_claims (entry_id, name_key, owner_key) VALUES (:entry_id, :name_key, :owner_key)");

} // namespace

bool Store::Private::nameOwner(const QString &nameKey, std::optional<QString> *owner)
{
    // Stays empty when the name has no row. A marked name does have one, so it comes back as a
    // value, not as nullopt.
    owner->reset();
    QSqlQuery *q = prepared(kOwnerOf);
    if (!q)
        return false;
    q->bindValue(QStringLiteral(":name_key"), sql::Text(nameKey));
    if (!run(*q))
        return false;
    if (q->next())
        *owner = q->value(0).toString();
    // next() also returns false on an error, which must not pass for a new name.
    const QSqlError e = q->lastError();
    q->finish();
    if (e.isValid()) {
        setError(e);
        return false;
    }
    return true;
}

std::optional<QString> Store::nameOwner(const QString &nameKey)
{
    std::optional<QString> owner;
    // To this caller a new name and a failure look the same; `error` tells them apart, as ready()
    // clears it first.
    if (!d->ready() || !d->nameOwner(nameKey, &owner))
        return std::nullopt;
    return owner;
}

bool Store::Private::judgeName(NewEntry &entry, NameUse *use)
{
    // One registration at a time on PostgreSQL, as SQLite's write lock
    // gives: a name is read and bound by the same registration.
    if (!lockRegistrations())
        return false;
    std::optional<QString> owner;
    // Ownership goes by the normal form, so spellings that share it share one owner.
    const QString key = common::NameKey(entry.Name);
    if (!nameOwner(key, &owner))
        return false;
    *use = JudgeName(owner, entry.PlayerKey);
    if (*use == NameUse::Claim) {
        const QString claim = ClaimReason(entry.Name, key, entry.PlayerKey);
        // An entry held already keeps its reason and gains the claim after "; ". Held is tested
        // before it is set below, and both go into the row that is stored afterwards.
        entry.HeldReason = entry.Held ? entry.HeldReason + QStringLiteral("; ") + claim : claim;
        entry.Held = true;
    }
    return true;
}

bool Store::Private::keepName(const NewEntry &entry, qint64 id, NameUse use)
{
    const QString key = common::NameKey(entry.Name);
    QSqlQuery *q = nullptr;
    // Must run in the transaction that stored the entry, so that a failure here can undo both.
    switch (use) {
    case NameUse::Bind:
    case NameUse::Mark:
        q = prepared(kKeepName);
        if (!q)
            return false;
        q->bindValue(QStringLiteral(":name_key"), sql::Text(key));
        // Bind and Mark both write a row; only Bind puts the player's key in it.
        q->bindValue(QStringLiteral(":owner_key"), sql::Text(use == NameUse::Bind ? entry.PlayerKey : QString()));
        break;
    // A claim leaves the names table alone, so the present owner keeps the name. Its row refers to
    // the entry's id, which exists only after the insert.
    case NameUse::Claim:
        q = prepared(kKeepClaim);
        if (!q)
            return false;
        q->bindValue(QStringLiteral(":entry_id"), id);
        q->bindValue(QStringLiteral(":name_key"), sql::Text(key));
        q->bindValue(QStringLiteral(":owner_key"), sql::Text(entry.PlayerKey));
        break;
    // Neither case changes who owns the name, so there is nothing to write.
    case NameUse::Use:
    case NameUse::Refused:
        return true;
    }
    if (!run(*q))
        return false;
    q->finish();
    return true;
}

} // namespace server
