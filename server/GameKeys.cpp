#include "server/GameKeys.h"

#include <QCryptographicHash>

#include <algorithm>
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
    std::vector<std::pair<qint64, bool>> timing;
    timing.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        timing.push_back({evidence.answers[i].intervalMs, replay.answers[i].right});
    std::sort(timing.begin(), timing.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto &[ms, right] : timing) {
        const QByteArray item = QByteArray::number(ms) + (right ? "r," : "w,");
        hash.addData(item);
    }
    keys.timing = hash.result().toHex();
    return keys;
}

} // namespace server
