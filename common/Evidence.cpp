#include "common/Evidence.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace common {

namespace {

constexpr int kStartBits = 40;
constexpr int kRiceBits = 8;
// An interval's unary part never needs more 1 bits than this: 2^31 ms.
constexpr quint64 kMaxUnary = (quint64(1) << 31) >> kRiceBits;

// Bits are written and read highest first, eight to a byte.
class BitWriter {
public:
    explicit BitWriter(qsizetype reserveBytes) { m_bytes.reserve(reserveBytes); }
    // The low `count` bits of value.
    void bits(quint64 value, int count)
    {
        while (count > kChunk) {
            count -= kChunk;
            put(value >> count, kChunk);
        }
        put(value, count);
    }
    void bit(bool b) { put(b ? 1u : 0u, 1); }
    // `count` 1 bits.
    void ones(quint64 count)
    {
        for (; count > quint64(kChunk); count -= kChunk)
            put(~quint64(0), kChunk);
        put(~quint64(0), int(count));
    }
    QByteArray finish()
    {
        if (m_used > 0)
            m_bytes.append(char(m_pending << (8 - m_used)));
        return m_bytes;
    }

private:
    // At most this many bits at once, so that the pending bits (fewer than
    // eight) and the new ones fit in 64.
    static constexpr int kChunk = 56;
    void put(quint64 value, int count) // count <= kChunk
    {
        if (count == 0)
            return;
        m_pending = (m_pending << count) | (value & ((quint64(1) << count) - 1));
        m_used += count;
        while (m_used >= 8) {
            m_used -= 8;
            m_bytes.append(char(m_pending >> m_used));
        }
        m_pending &= (quint64(1) << m_used) - 1;
    }

    QByteArray m_bytes;
    quint64 m_pending = 0; // the low m_used bits are not written yet
    int m_used = 0;
};

class BitReader {
public:
    explicit BitReader(const QByteArray &bytes) : m_bytes(bytes), m_end(qint64(bytes.size()) * 8) {}
    std::optional<bool> bit()
    {
        if (m_pos >= m_end)
            return std::nullopt;
        const bool b = (quint8(m_bytes[m_pos / 8]) >> (7 - m_pos % 8)) & 1u;
        ++m_pos;
        return b;
    }
    std::optional<quint64> bits(int count) // count <= 64
    {
        if (count > left())
            return std::nullopt;
        quint64 v = 0;
        while (count > 0) {
            const int offset = int(m_pos % 8);
            const int take = std::min(8 - offset, count);
            const unsigned byte = quint8(m_bytes[m_pos / 8]);
            v = (v << take) | ((byte >> (8 - offset - take)) & ((1u << take) - 1));
            m_pos += take;
            count -= take;
        }
        return v;
    }
    // Reads a run of 1 bits and the 0 that ends it, and gives the run's
    // length; cap + 1 as soon as the run is longer than cap; nullopt when
    // the bits end first.
    std::optional<quint64> ones(quint64 cap)
    {
        quint64 run = 0;
        while (m_pos < m_end) {
            const int offset = int(m_pos % 8);
            // The byte's unread bits at its top, 0s after them.
            const auto rest = quint8(quint8(m_bytes[m_pos / 8]) << offset);
            const int n = std::countl_one(rest);
            if (n < 8 - offset) {
                run += quint64(n);
                m_pos += n + 1;
                return std::min(run, cap + 1);
            }
            run += quint64(8 - offset);
            m_pos += 8 - offset;
            if (run > cap)
                return cap + 1;
        }
        return std::nullopt;
    }
    // Bits left after the reading position.
    qint64 left() const { return m_end - m_pos; }

private:
    const QByteArray &m_bytes;
    qint64 m_end;
    qint64 m_pos = 0;
};

int BitLength(quint64 v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

void WriteGamma(BitWriter &w, quint64 v) // v >= 1
{
    const int n = BitLength(v);
    w.bits(0, n - 1);
    w.bits(v, n);
}

std::optional<quint64> ReadGamma(BitReader &r)
{
    int zeros = 0;
    for (;;) {
        const auto b = r.bit();
        if (!b)
            return std::nullopt;
        if (*b)
            break;
        if (++zeros > 40)
            return std::nullopt;
    }
    const auto rest = r.bits(zeros);
    if (!rest)
        return std::nullopt;
    return (quint64(1) << zeros) | *rest;
}

EvidenceReading Fault(const char *why)
{
    EvidenceReading r;
    r.fault = QString::fromLatin1(why);
    return r;
}

} // namespace

QByteArray EncodeEvidence(const GameEvidence &evidence)
{
    // About two bytes an answer at a person's pace.
    BitWriter w(16 + 2 * qsizetype(evidence.answers.size()));
    w.bits(quint64(std::max<qint64>(evidence.startSeconds, 0)), kStartBits);
    WriteGamma(w, quint64(evidence.answers.size()) + 1);
    for (const KeyAnswer &a : evidence.answers) {
        w.bit(a.enterKey);
        const quint64 ms = quint64(std::clamp<qint64>(a.intervalMs, 0, (qint64(1) << 31) - 1));
        w.ones(ms >> kRiceBits);
        w.bit(false);
        w.bits(ms, kRiceBits);
    }
    return kEvidenceVersion
           + w.finish().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

EvidenceReading DecodeEvidence(QByteArrayView text)
{
    if (text.isEmpty())
        return Fault("the evidence is empty");
    if (text.front() != kEvidenceVersion)
        return Fault("the evidence has an unknown version");
    if (text.size() > kMaxEvidenceChars)
        return Fault("the evidence is too long");
    const QByteArrayView body = text.sliced(1);
    for (char c : body) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || c == '-' || c == '_';
        if (!ok)
            return Fault("the evidence has a character outside base64url");
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        body.toByteArray(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Fault("the evidence is not base64url");
    const QByteArray bytes = *decoded;
    BitReader r(bytes);
    GameEvidence g;
    const auto start = r.bits(kStartBits);
    const auto count = start ? ReadGamma(r) : std::nullopt;
    if (!count)
        return Fault("the evidence ends early");
    if (*count - 1 > kMaxEvidenceAnswers)
        return Fault("the evidence holds too many answers");
    g.startSeconds = qint64(*start);
    // Every answer takes at least 10 bits: a count beyond what the text
    // can hold is a fault before anything is allocated for it.
    if (qint64(*count - 1) * 10 > r.left())
        return Fault("the evidence ends early");
    g.answers.reserve(*count - 1);
    for (quint64 i = 0; i + 1 < *count; ++i) {
        const auto key = r.bit();
        if (!key)
            return Fault("the evidence ends early");
        const auto high = r.ones(kMaxUnary);
        if (!high)
            return Fault("the evidence ends early");
        if (*high > kMaxUnary)
            return Fault("an interval in the evidence is too long");
        const auto low = r.bits(kRiceBits);
        if (!low)
            return Fault("the evidence ends early");
        g.answers.push_back({*key, qint64((*high << kRiceBits) | *low)});
    }
    // One game has one written form: padding bits that are not 0, or
    // characters after the last answer, make another text of the same game.
    if (EncodeEvidence(g) != text)
        return Fault("the evidence has bits after its last answer");
    EvidenceReading reading;
    reading.evidence = std::move(g);
    return reading;
}

std::uint32_t SeedOf(const GameEvidence &evidence)
{
    return SeedOfStart(evidence.startSeconds);
}

} // namespace common
