#pragma once

// A player's key that the tests make themselves, from a seed, with OpenSSL,
// and the signed registrations it gives: a forger's program of the tests'
// own, apart from the game's key file and dialog, that signs whatever it is
// given (what a player's game would send, or anything else); and a check of
// a signature the game made, apart from the service's.
#include "MadeGames.h"

#include "common/SignedRegistration.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <memory>

namespace testsigner {

class TestSigner
{
public:
    // The same seed gives the same key.
    explicit TestSigner(int seed)
    {
        unsigned char secret[32];
        for (int i = 0; i < 32; ++i)
            secret[i] = static_cast<unsigned char>(seed * 37 + i * 11 + 5);
        m_key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, secret, sizeof secret));
        std::size_t size = common::kPlayerKeyBytes;
        m_public.resize(common::kPlayerKeyBytes);
        if (!m_key
            || EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(m_public.data()), &size) != 1)
            m_public.clear();
    }

    QByteArray publicKey() const { return m_public; }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(common::kSignatureBytes, '\0');
        std::size_t size = std::size_t(signature.size());
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                              reinterpret_cast<const unsigned char *>(message.constData()), std::size_t(message.size()))
                   != 1)
            return {};
        return signature;
    }

    // "KEY.SIGNATURE" over the registration's values as the service reads
    // them (the name and URL decoded and trimmed).
    QByteArray signatureOf(const madegames::MadeGame &game, int kind, const QString &name, const QString &url) const
    {
        const QByteArray evidence = common::EncodeEvidence(game.evidence);
        return common::EncodeSignature(
            {m_public, sign(common::SignedMessage(game.record, evidence, kind, name, url))});
    }

    // The record field "RECORD.EVIDENCE.KEY.SIGNATURE" of the game, signed
    // over these values.
    QString field(const madegames::MadeGame &game, int kind, const QString &name, const QString &url = {}) const
    {
        return game.field + u'.' + QString::fromLatin1(signatureOf(game, kind, name, url));
    }

private:
    struct Free {
        void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> m_key;
    QByteArray m_public;
};

// True when signature is publicKey's over message, checked with OpenSSL
// alone, as the service checks it but without its code.
inline bool Verifies(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.data()),
                                    std::size_t(publicKey.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
           && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.data()),
                               std::size_t(signature.size()),
                               reinterpret_cast<const unsigned char *>(message.data()), std::size_t(message.size()))
                  == 1;
}

} // namespace testsigner
