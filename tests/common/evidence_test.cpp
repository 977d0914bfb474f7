// The evidence a game sends with its record: every game reads back exactly,
// a long game stays short enough for an address, and broken or hostile
// texts are refused with a reason instead of being read.
#include "common/Evidence.h"

#include <gtest/gtest.h>

#include <random>

using namespace common;

namespace {

GameEvidence MakeEvidence(qint64 start, std::size_t n, qint64 baseMs, unsigned seed)
{
    GameEvidence g;
    g.startSeconds = start;
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i)
        g.answers.push_back({(rng() & 1u) != 0, baseMs + qint64(rng() % 200)});
    return g;
}

void ExpectSame(const GameEvidence &a, const GameEvidence &b)
{
    EXPECT_EQ(a.startSeconds, b.startSeconds);
    ASSERT_EQ(a.answers.size(), b.answers.size());
    for (std::size_t i = 0; i < a.answers.size(); ++i) {
        EXPECT_EQ(a.answers[i].enterKey, b.answers[i].enterKey) << i;
        EXPECT_EQ(a.answers[i].intervalMs, b.answers[i].intervalMs) << i;
    }
}

// The written form of a bit stream given as "0" and "1" characters.
QByteArray FromBits(const std::string &bits)
{
    QByteArray bytes((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1')
            bytes[i / 8] = char(bytes[i / 8] | (0x80 >> (i % 8)));
    }
    return "A" + bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

TEST(Evidence, EveryGameReadsBackExactly)
{
    GameEvidence edges;
    edges.startSeconds = 1'765'000'000;
    // Zero, the Rice code's boundaries, an 8-second pause, a whole game's pause.
    for (qint64 ms : {0, 1, 255, 256, 257, 511, 512, 8000, 299'999, 300'000})
        edges.answers.push_back({ms % 2 == 0, ms});

    const GameEvidence cases[] = {
        GameEvidence{1'765'000'000, {}},
        GameEvidence{0, {{true, 0}}},
        GameEvidence{(qint64(1) << 40) - 1, {{false, 400}}},
        edges,
        MakeEvidence(1'765'012'345, 900, 250, 1),
        MakeEvidence(1'765'012'345, kMaxEvidenceAnswers, 10, 2),
    };
    for (const GameEvidence &g : cases) {
        const QByteArray text = EncodeEvidence(g);
        for (char c : text)
            ASSERT_TRUE(QByteArray("-_").contains(c) || QChar::isLetterOrNumber(uchar(c))) << text.constData();
        const EvidenceReading r = DecodeEvidence(text);
        ASSERT_TRUE(r.evidence) << qPrintable(r.fault);
        ExpectSame(g, *r.evidence);
    }
}

TEST(Evidence, AFiveMinuteGameFitsInAnAddress)
{
    // 900 answers in five minutes: 333 ms apiece on average.
    const QByteArray text = EncodeEvidence(MakeEvidence(1'765'000'000, 900, 233, 7));
    EXPECT_LE(text.size(), 2048);
    // The most answers at the longest spacing a game allows stays within
    // what the decoder reads.
    GameEvidence longest = MakeEvidence(1'765'000'000, kMaxEvidenceAnswers, 0, 3);
    longest.answers.back().intervalMs = 300'000;
    EXPECT_LE(EncodeEvidence(longest).size(), kMaxEvidenceChars);
}

TEST(Evidence, BrokenOrHostileTextsAreRefused)
{
    const QByteArray good = EncodeEvidence(MakeEvidence(1'765'000'000, 30, 300, 5));
    QByteArray flipped = good;
    flipped[flipped.size() - 1] = flipped.back() == 'A' ? 'B' : 'A'; // padding or last bits changed
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"unknown version", "B" + good.sliced(1)},
        {"not base64url", good.left(10) + "+/" + good.sliced(12)},
        {"blank inside", good.left(10) + " " + good.sliced(10)},
        {"cut short", good.left(good.size() - 5)},
        {"only the version", "A"},
        {"extra characters", good + "AAAA"},
        {"changed tail", flipped},
        {"too long", "A" + QByteArray(kMaxEvidenceChars, 'A')},
        {"padding bits set", FromBits(std::string(40, '0') + "1" + "1")},
        // 40 bits of start, then the gamma code of 2^20: a million answers
        // announced by fourteen characters.
        {"count beyond the limit", FromBits(std::string(40, '0') + std::string(20, '0') + "1"
                                            + std::string(20, '0'))},
        // One answer whose interval's unary part runs to the end of the text.
        {"endless interval", FromBits(std::string(40, '0') + "010" + "1"
                                      + std::string(8'400'000 / 1000, '1'))},
    };
    for (const auto &c : cases) {
        const EvidenceReading r = DecodeEvidence(c.text);
        EXPECT_FALSE(r.evidence) << c.name;
        EXPECT_FALSE(r.fault.isEmpty()) << c.name;
    }
}

TEST(Evidence, TheSeedIsTheStartSecond)
{
    GameEvidence g;
    g.startSeconds = 1'765'000'123;
    EXPECT_EQ(SeedOf(g), SeedOfStart(1'765'000'123));
}
