#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct evp_pkey_st;

// The player's key for the web ranking, in place of an account and a
// password: an Ed25519 key pair that the game makes once, at the player's
// first registration, and keeps in HVX.key beside the score file. The
// game signs every registration with it (common/SignedRegistration.h), and
// the service gives a name to the key of the first signed registration
// under it: whoever holds the file holds the name. A copy of the file in
// the data folder of another computer, or of a new installation, keeps the
// name there; without it the name is lost, so the player backs it up.
//
// The file is a secret: it holds the private key, in PEM (PKCS #8) below a
// few lines that say what it is. It is written whole, readable and writable
// by its owner alone (mode 0600), and never written over once it exists: a
// file that cannot be read stays as it is, and nothing is signed.
namespace ranking {

inline constexpr char kPlayerKeyFileName[] = "HVX.key";

// The key file's path in the folder of the score file.
QString PlayerKeyPath(const QString &scoreFolder);

class PlayerKey
{
public:
    // The key in the file at path, or, when there is no file there, a new
    // key written there first (and its folder made). When two games make a
    // key at once, both use the one that ends up in the file. nullopt with
    // *error (in Japanese, for the player: what failed, the file and why)
    // when the file cannot be read, holds no Ed25519 key, or cannot be
    // written.
    static std::optional<PlayerKey> OpenOrMake(const QString &path, QString *error);

    // The raw public key (32 bytes).
    QByteArray publicKey() const;
    // The signature of message (64 bytes); empty if signing failed.
    QByteArray sign(const QByteArray &message) const;

private:
    explicit PlayerKey(std::shared_ptr<evp_pkey_st> key) : m_key(std::move(key)) {}
    std::shared_ptr<evp_pkey_st> m_key;
};

} // namespace ranking
