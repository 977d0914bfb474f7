#include "common/StroopProfile.h"

#include <algorithm>

namespace common {

std::optional<double> MedianOf(std::vector<double> &values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[mid];
    return (values[mid - 1] + values[mid]) / 2.0;
}

StroopProfile ProfileOf(const GameEvidence &evidence, int mode)
{
    return ProfileOf(evidence, ReplayGame(SeedOf(evidence), mode, evidence.answers));
}

StroopProfile ProfileOf(const GameEvidence &evidence, const ReplayResult &replay)
{
    StroopProfile p;
    p.answers.reserve(replay.answers.size());
    std::vector<double> congruentMs;
    std::vector<double> incongruentMs;
    qint64 sinceStart = 0;
    for (std::size_t i = 0; i < replay.answers.size(); ++i) {
        const KeyAnswer &key = evidence.answers[i];
        const ReplayedAnswer &r = replay.answers[i];
        sinceStart += key.intervalMs;
        StroopAnswer a;
        a.n = int(i + 1);
        a.sinceStartMs = sinceStart;
        a.question = r.question;
        a.enterKey = key.enterKey;
        a.right = r.right;
        a.intervalMs = key.intervalMs;
        a.value = r.value;
        p.answers.push_back(a);

        const bool congruent = r.question.congruent();
        ConditionFigures &c = congruent ? p.congruent : p.incongruent;
        ++c.answers;
        if (r.right) {
            ++c.right;
            (congruent ? congruentMs : incongruentMs).push_back(double(key.intervalMs));
        }
    }
    p.congruent.medianMs = MedianOf(congruentMs);
    p.incongruent.medianMs = MedianOf(incongruentMs);
    if (p.congruent.right >= kMinRightForMedian && p.incongruent.right >= kMinRightForMedian)
        p.interferenceMs = *p.incongruent.medianMs - *p.congruent.medianMs;
    return p;
}

std::optional<StroopProfile> ProfileOfEvidence(QByteArrayView text, int mode)
{
    if (text.isEmpty())
        return std::nullopt;
    const EvidenceReading reading = DecodeEvidence(text);
    if (!reading.evidence)
        return std::nullopt;
    return ProfileOf(*reading.evidence, mode);
}

} // namespace common
