/*
 * Turns a recorded game into reaction-time figures per condition by pairing two parallel lists by
 * position: the evidence gives an answer's key and interval, the replay its question, correctness
 * and value. Evidence text is decoded, replayed from its seed in the given mode, then handed to
 * the overload that takes a replay. InterferenceMsOf is a shorter path to one figure and has to
 * select the same answers as the full profile.
 */
#include "common/StroopProfile.h"

#include <algorithm>

namespace common {

StroopProfile ProfileOf(const GameEvidence &evidence, int mode)
{
    return ProfileOf(evidence, ReplayGame(SeedOf(evidence), mode, evidence.answers));
}

StroopProfile ProfileOf(const GameEvidence &evidence, const ReplayResult &replay)
{
    StroopProfile p;
    p.answers.reserve(replay.answers.size());
    std::vector<StroopTrial> trials;
    trials.reserve(replay.answers.size());
    qint64 sinceStart = 0;
    for (std::size_t i = 0; i < replay.answers.size(); ++i) {
        // Entry i of both lists is the same answer, so the replay must not hold more answers than
        // the evidence.
        const KeyAnswer &key = evidence.answers[i];
        const ReplayedAnswer &r = replay.answers[i];
        // A running sum: intervals of 500, 700 and 600 give sinceStartMs 500, 1200 and 1800.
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
        // An answer exists only because a key was pressed, hence answered is true.
        trials.push_back({r.question.word, r.question.ink, true, r.right, double(key.intervalMs), 0});
    }
    const StroopFigures figures = StroopFiguresOf(trials);
    p.congruent = figures.congruent;
    p.incongruent = figures.incongruent;
    p.interferenceMs = figures.interference.medianMs;
    return p;
}

std::optional<double> InterferenceMsOf(const GameEvidence &evidence, const ReplayResult &replay)
{
    // The right answers of each condition in the order given, as
    // StroopFiguresOf collects them for the profile.
    std::vector<double> rightMs[2];
    const std::size_t n = std::min(evidence.answers.size(), replay.answers.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ReplayedAnswer &r = replay.answers[i];
        if (r.right)
            rightMs[r.question.congruent() ? 0 : 1].push_back(double(evidence.answers[i].intervalMs));
    }
    return InterferenceOf(rightMs[0], rightMs[1]).medianMs;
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
