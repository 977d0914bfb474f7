#include "server/NameOwners.h"

namespace server {

NameUse JudgeName(const std::optional<QString> &ownerKey, const QString &playerKey)
{
    if (!ownerKey)
        return playerKey.isEmpty() ? NameUse::Mark : NameUse::Bind;
    if (ownerKey->isEmpty())
        return playerKey.isEmpty() ? NameUse::Use : NameUse::Claim;
    return playerKey == *ownerKey ? NameUse::Use : NameUse::Refused;
}

QString ClaimReason(const QString &name, const QString &nameKey, const QString &playerKey)
{
    // The name has passed the name rule (letters, digits, "%" and "-"), and
    // the key is base64url: the reason holds no text a player could shape
    // into another line or column.
    return QStringLiteral("claim: the name \"%1\" has entries without an owner; approving binds \"%2\" to the key %3")
        .arg(name, nameKey, playerKey);
}

Verdict RefuseOwnedName()
{
    Verdict v;
    v.failed = Check::NameOwned;
    v.detail = QStringLiteral("the name belongs to another key");
    return v;
}

} // namespace server
