#include "server/GameKeys.h"

#include <QCryptographicHash>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace server {

GameKeys KeysOf(const common::GameEvidence &evidence, const common::ReplayResult &replay)
{
    GameKeys keys;
    // The evidence's written form holds exactly the start second and the
    // answers, and one game has one written form.
    keys.game = QCryptographicHash::hash(common::EncodeEvidence(evidence), QCryptographicHash::Sha256).toHex();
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
    keys.timing = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
    return keys;
}

} // namespace server
