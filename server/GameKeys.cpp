#include "server/GameKeys.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace server {

namespace {

// SHA-256 in hexadecimal. OpenSSL's uses the processor's SHA instructions
// where there are some: every registration hashes some kilobytes twice.
QByteArray Sha256Hex(QByteArrayView bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), std::size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        qFatal("SHA-256 is not available");
    return QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex();
}

} // namespace

GameKeys KeysOf(const common::GameEvidence &evidence, const common::ReplayResult &replay)
{
    GameKeys keys;
    // The evidence's written form holds exactly the start second and the
    // answers, and one game has one written form.
    keys.game = Sha256Hex(common::EncodeEvidence(evidence));
    const std::size_t n = std::min(evidence.answers.size(), replay.answers.size());
    if (n < std::size_t(kTimingKeyMinAnswers))
        return keys;
    // Sorted by time, a wrong answer before a right one of the same time:
    // each as time * 2 + right.
    std::vector<qint64> timing;
    timing.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        timing.push_back(evidence.answers[i].intervalMs * 2 + (replay.answers[i].right ? 1 : 0));
    std::sort(timing.begin(), timing.end());
    // "MSr," or "MSw," per answer in that order, hashed as one text.
    QByteArray text(qsizetype(timing.size()) * 24, Qt::Uninitialized);
    char *at = text.data();
    char *const end = at + text.size();
    for (const qint64 item : timing) {
        at = std::to_chars(at, end, item >> 1).ptr;
        *at++ = (item & 1) ? 'r' : 'w';
        *at++ = ',';
    }
    text.truncate(at - text.data());
    keys.timing = Sha256Hex(text);
    return keys;
}

} // namespace server
