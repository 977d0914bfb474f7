#include "study/Trials.h"

#include <cstdint>

namespace study {

namespace {

// SplitMix64 (Steele, Lea and Flood 2014): a 64-bit counter passed through a
// mixing function. Its output is fully specified, so the trials are too.
class Random
{
public:
    explicit Random(std::uint64_t state) : m_state(state) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A number in [0, n), every value equally likely: numbers from the
    // short top end of the 64-bit range, which would favour the small
    // values, are drawn again. That happens with a chance below n / 2^64,
    // so in practice never more than once.
    std::uint64_t below(std::uint64_t n)
    {
        const std::uint64_t threshold = (0 - n) % n; // 2^64 mod n
        for (;;) {
            const std::uint64_t r = next();
            if (r >= threshold)
                return r % n;
        }
    }

private:
    std::uint64_t m_state;
};

// One stream of numbers for each block and round of a seed: the three packed
// into one number and mixed, so that streams of neighbouring rounds start
// far apart.
Random StreamOf(quint32 seed, int block, int round)
{
    Random key((std::uint64_t(seed) << 32) | (std::uint64_t(block & 0xFFFF) << 16) | std::uint64_t(round & 0xFFFF));
    return Random(key.next());
}

} // namespace

std::vector<Trial> MakeBlockTrials(const Protocol &protocol, quint32 seed, int blockIndex, int round)
{
    const Block &block = protocol.blocks.at(std::size_t(blockIndex));
    Random random = StreamOf(seed, blockIndex, round);

    // Step 1: the places of the congruent trials, by a Fisher–Yates shuffle.
    std::vector<bool> congruent(std::size_t(block.trials), false);
    for (int i = 0; i < block.congruentCount(); ++i)
        congruent[std::size_t(i)] = true;
    for (std::size_t i = congruent.size(); i > 1; --i) {
        const std::size_t j = std::size_t(random.below(i));
        const bool swap = congruent[i - 1];
        congruent[i - 1] = congruent[j];
        congruent[j] = swap;
    }

    // Step 2: word and ink, evenly among the pairs the block allows.
    std::vector<Trial> trials;
    trials.reserve(congruent.size());
    std::vector<common::Question> allowed;
    for (std::size_t i = 0; i < congruent.size(); ++i) {
        allowed.clear();
        for (int word = 0; word < protocol.colours; ++word) {
            for (int ink = 0; ink < protocol.colours; ++ink) {
                if ((word == ink) != congruent[i])
                    continue;
                if (i > 0 && !block.repeatWord && word == trials.back().question.word)
                    continue;
                if (i > 0 && !block.repeatInk && ink == trials.back().question.ink)
                    continue;
                allowed.push_back({word, ink});
            }
        }
        // Never empty with three colours or more: a congruent trial has a
        // colour that is neither the last word nor the last ink, and an
        // incongruent one at least two pairs.
        Q_ASSERT(!allowed.empty());
        trials.push_back({blockIndex, round, int(i) + 1, allowed[std::size_t(random.below(allowed.size()))]});
    }
    return trials;
}

std::vector<Trial> MakeTrials(const Protocol &protocol, quint32 seed)
{
    std::vector<Trial> all;
    for (int b = 0; b < int(protocol.blocks.size()); ++b) {
        const std::vector<Trial> block = MakeBlockTrials(protocol, seed, b, 1);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

QByteArray TrialListText(const Protocol &protocol, const std::vector<Trial> &trials)
{
    QByteArray out = "block\tkind\tround\ttrial\tword\ttext\tink\tcongruent\tcorrAns\n";
    for (const Trial &t : trials) {
        const Block &block = protocol.blocks.at(std::size_t(t.block));
        out += QByteArray::number(t.block + 1) + '\t' + BlockKindName(block.kind).toUtf8() + '\t'
               + QByteArray::number(t.round) + '\t' + QByteArray::number(t.trial) + '\t'
               + ColourName(t.question.word).toUtf8() + '\t'
               + ColourWordIn(protocol.script, t.question.word).toUtf8() + '\t'
               + ColourName(t.question.ink).toUtf8() + '\t' + (t.congruent() ? "1" : "0") + '\t'
               + protocol.keyFor(t.correctAnswer()).name.toUtf8() + '\n';
    }
    return out;
}

} // namespace study
