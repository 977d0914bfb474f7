#pragma once

#include <QByteArrayView>

// Verifies a player's Ed25519 signature (common/SignedRegistration.h).
namespace server {

// True when signature (64 bytes) is publicKey's (32 bytes) over message.
bool SignatureHolds(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

} // namespace server
