#include "common/Evidence.h"

#include <limits>

namespace common {

namespace {

constexpr int kStartBits = 40;
constexpr int kRiceBits = 8;
// An interval's unary part never needs more 1 bits than this: 2^31 ms.
constexpr quint64 kMaxUnary = (quint64(1) << 31) >> kRiceBits;

class BitWriter {
public:
    void bits(quint64 value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    void bit(bool b)
    {
        m_current = quint8((m_current << 1) | (b ? 1 : 0));
        if (++m_used == 8) {
            m_bytes.append(char(m_current));
            m_current = 0;
            m_used = 0;
        }
    }
    QByteArray finish()
    {
        if (m_used > 0)
            m_bytes.append(char(m_current << (8 - m_used)));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint8 m_current = 0;
    int m_used = 0;
};

class BitReader {
public:
    explicit BitReader(const QByteArray &bytes) : m_bytes(bytes) {}
    std::optional<bool> bit()
    {
        if (m_pos >= qint64(m_bytes.size()) * 8)
            return std::nullopt;
        const bool b = (quint8(m_bytes[m_pos / 8]) >> (7 - m_pos % 8)) & 1u;
        ++m_pos;
        return b;
    }
    std::optional<quint64> bits(int count)
    {
        quint64 v = 0;
        for (int i = 0; i < count; ++i) {
            const auto b = bit();
            if (!b)
                return std::nullopt;
            v = (v << 1) | (*b ? 1 : 0);
        }
        return v;
    }
    // Bits left after the reading position.
    qint64 left() const { return qint64(m_bytes.size()) * 8 - m_pos; }

private:
    const QByteArray &m_bytes;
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
    BitWriter w;
    w.bits(quint64(std::max<qint64>(evidence.startSeconds, 0)), kStartBits);
    WriteGamma(w, quint64(evidence.answers.size()) + 1);
    for (const KeyAnswer &a : evidence.answers) {
        w.bit(a.enterKey);
        const quint64 ms = quint64(std::clamp<qint64>(a.intervalMs, 0, (qint64(1) << 31) - 1));
        for (quint64 i = 0; i < (ms >> kRiceBits); ++i)
            w.bit(true);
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
        quint64 high = 0;
        for (;;) {
            const auto b = r.bit();
            if (!b)
                return Fault("the evidence ends early");
            if (!*b)
                break;
            if (++high > kMaxUnary)
                return Fault("an interval in the evidence is too long");
        }
        const auto low = r.bits(kRiceBits);
        if (!low)
            return Fault("the evidence ends early");
        g.answers.push_back({*key, qint64((high << kRiceBits) | *low)});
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
