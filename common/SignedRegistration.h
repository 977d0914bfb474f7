#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// A registration signed with the player's key: what the game signs and the
// service verifies, and how key and signature travel in the submission
// address. The game keeps an Ed25519 key pair in a file of the player's
// (ranking/PlayerKey.h); the first registration under a name binds the
// name to its public key, and the service takes later registrations under
// that name only with a signature of that key (server/NameOwners.h).
//
// The record field of a signed registration is
//   RECORD "." EVIDENCE "." PUBLIC-KEY "." SIGNATURE
// with the public key (32 bytes) and the signature (64 bytes) in base64url
// without padding (43 and 86 characters). None of these uses ".", so the
// fields split at it; an unsigned record field ends after its evidence.
namespace common {

inline constexpr int kPlayerKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;

// The bytes the signature covers: every value of the registration that is
// stored, each as the service reads it (the record and its evidence as
// sent, the kind, name and URL trimmed as in BuildSubmissionAddress),
// behind a label that no other message of the program starts with. Each
// value goes with its length, so that no change of the text moves a byte
// from one value into another:
//   "huevex registration 1\n"
//   "record " LENGTH ":" RECORD "\n"
//   "answers " LENGTH ":" EVIDENCE "\n"
//   "kind " LENGTH ":" KIND "\n"
//   "name " LENGTH ":" NAME (UTF-8) "\n"
//   "url " LENGTH ":" URL (UTF-8) "\n"
// with each LENGTH the value's byte count in decimal.
QByteArray SignedMessage(const QString &record, QByteArrayView evidence, int kind, const QString &name,
                         const QString &url);

struct RegistrationSignature {
    QByteArray publicKey; // kPlayerKeyBytes raw bytes
    QByteArray signature; // kSignatureBytes raw bytes
};

// "PUBLIC-KEY.SIGNATURE" as the record field carries it after the evidence.
QByteArray EncodeSignature(const RegistrationSignature &signature);
// The key and signature of that text; nothing unless it is exactly two
// base64url values of the right lengths.
std::optional<RegistrationSignature> DecodeSignature(QByteArrayView text);

} // namespace common
