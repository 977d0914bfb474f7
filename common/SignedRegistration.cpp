/*
 * Lays out the bytes a registration's signature covers and converts the key and signature to and
 * from their address form. Signing and verifying must both start from SignedMessage with identical
 * values, because one differing byte makes the signature fail. EncodeSignature and DecodeSignature
 * are inverses for values of the required lengths.
 */
#include "common/SignedRegistration.h"

namespace common {

namespace {

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

void Append(QByteArray &message, const char *label, QByteArrayView value)
{
    message += label;
    message += ' ';
    // The length counts bytes, not characters: a name of one hiragana letter is written with
    // length 3.
    message += QByteArray::number(value.size());
    message += ':';
    message += value;
    message += '\n';
}

// The raw bytes of one base64url value of exactly `bytes` bytes, written
// as EncodeSignature writes it (so that a text has one reading).
std::optional<QByteArray> Raw(QByteArrayView text, int bytes)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // The re-encoding matters because 43 characters carry 258 bits for a 256-bit key, and 86 carry
    // 516 for 512. Texts differing in those spare bits decode to the same bytes; comparing admits
    // one of them, and also refuses padding.
    if (!decoded || decoded.decoded.size() != bytes || decoded.decoded.toBase64(kBase64) != text)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

QByteArray SignedMessage(const QString &record, QByteArrayView evidence, int kind, const QString &name,
                         const QString &url)
{
    // This line, the labels and their order are part of what is signed; changing them invalidates
    // signatures made before.
    QByteArray message("huevex registration 1\n");
    Append(message, "record", record.toUtf8());
    Append(message, "answers", evidence);
    Append(message, "kind", QByteArray::number(kind));
    Append(message, "name", name.toUtf8());
    Append(message, "url", url.toUtf8());
    return message;
}

QByteArray EncodeSignature(const RegistrationSignature &signature)
{
    return signature.publicKey.toBase64(kBase64) + '.' + signature.signature.toBase64(kBase64);
}

std::optional<RegistrationSignature> DecodeSignature(QByteArrayView text)
{
    const qsizetype dot = text.indexOf('.');
    if (dot < 0)
        return std::nullopt;
    const auto key = Raw(text.first(dot), kPlayerKeyBytes);
    // The split is at the first point. A further one ends up in this part, where it is no
    // base64url character and Raw refuses it.
    const auto signature = Raw(text.sliced(dot + 1), kSignatureBytes);
    if (!key || !signature)
        return std::nullopt;
    return RegistrationSignature{*key, *signature};
}

} // namespace common
