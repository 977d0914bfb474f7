/*
 * Fixes the bytes a registration is signed over and the text its signature travels as.
 * SignedMessage writes a first line and then each value with its label and length; EncodeSignature
 * joins key and signature with a dot, and DecodeSignature reads back that one spelling.
 * BuildSubmissionAddress attaches the result to the record. Nothing is signed or verified here:
 * keys and signatures are plain byte patterns.
 */
#include "common/SignedRegistration.h"

#include "common/ScoreRecord.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace common;

namespace {

// Games already out sign these bytes: a service of any later version must
// verify them, so the layout never changes under the same first line.
TEST(SignedMessage, IsTheLabelledValuesWithTheirLengths)
{
    // Lengths count UTF-8 bytes, not characters: the URL has 13 characters, but its two Japanese
    // ones take three bytes each, giving 17.
    EXPECT_EQ(SignedMessage(QStringLiteral("TEKX"), "AAB-_", 4, QStringLiteral("Player-1"),
                            QStringLiteral("http://例え.jp/")),
              QByteArray("huevex registration 1\n"
                         "record 4:TEKX\n"
                         "answers 5:AAB-_\n"
                         "kind 1:4\n"
                         "name 8:Player-1\n"
                         "url 17:http://\xe4\xbe\x8b\xe3\x81\x88.jp/\n"));
}

// No change of what is stored leaves the signed bytes as they were: not a
// value changed, nor bytes moved from one value into its neighbour.
TEST(SignedMessage, EveryChangeOfTheRegistrationChangesIt)
{
    struct Registration {
        const char *label;
        QString record;
        QByteArray evidence;
        int kind;
        QString name;
        QString url;
    };
    // The lengths keep neighbouring values apart: "ab" and "c" are written as 2:ab and 1:c, while
    // "a" and "bc" give 1:a and 2:bc. A name containing its own "url 1:c" line is announced with
    // length 10, so it cannot pass for a shorter name followed by a URL.
    const QString record = QStringLiteral("TEKX");
    const Registration variants[] = {
        {"as signed", record, "AAB", 4, QStringLiteral("ab"), QStringLiteral("c")},
        {"another record", QStringLiteral("TEKW"), "AAB", 4, QStringLiteral("ab"), QStringLiteral("c")},
        {"other answers", record, "AAC", 4, QStringLiteral("ab"), QStringLiteral("c")},
        {"no answers", record, "", 4, QStringLiteral("ab"), QStringLiteral("c")},
        {"the other mode", record, "AAB", 3, QStringLiteral("ab"), QStringLiteral("c")},
        {"another name", record, "AAB", 4, QStringLiteral("aB"), QStringLiteral("c")},
        {"another URL", record, "AAB", 4, QStringLiteral("ab"), QStringLiteral("d")},
        {"no URL", record, "AAB", 4, QStringLiteral("ab"), QString()},
        {"a byte of the name moved into the URL", record, "AAB", 4, QStringLiteral("a"), QStringLiteral("bc")},
        {"a byte of the URL moved into the name", record, "AAB", 4, QStringLiteral("abc"), QString()},
        {"the answers' end moved into the record", QStringLiteral("TEKXB"), "AA", 4, QStringLiteral("ab"),
         QStringLiteral("c")},
        {"a line of its own in the name", record, "AAB", 4, QStringLiteral("ab\nurl 1:c"), QString()},
    };
    // insert reports false for bytes already present, so each variant is compared with all those
    // before it, not just with the first.
    std::set<QByteArray> seen;
    for (const Registration &r : variants)
        EXPECT_TRUE(seen.insert(SignedMessage(r.record, r.evidence, r.kind, r.name, r.url)).second) << r.label;
}

TEST(Signature, TravelsAsTwoBase64UrlValuesAndReadsBackOnlyInThatForm)
{
    RegistrationSignature s;
    // The first byte, 250, starts with the bits 111110, which base64url writes as "-" and standard
    // base64 as "+". The key therefore shows which alphabet is in use.
    for (int i = 0; i < kPlayerKeyBytes; ++i)
        s.publicKey += char(250 - i);
    for (int i = 0; i < kSignatureBytes; ++i)
        s.signature += char(i * 4 + 3);
    const QByteArray text = EncodeSignature(s);
    const qsizetype dot = text.indexOf('.');
    // Without padding, 32 bytes need 43 characters and 64 bytes need 86. The cuts at 42 and at the
    // dot below rely on this position.
    ASSERT_EQ(dot, 43);
    EXPECT_EQ(text.size(), 43 + 1 + 86);
    for (char c : text)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') << c;
    const auto back = DecodeSignature(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->publicKey, s.publicKey);
    EXPECT_EQ(back->signature, s.signature);

    const QByteArray key = text.first(dot);
    const QByteArray signature = text.sliced(dot + 1);
    // The last character of each holds bits past the value's end; only its
    // own encoding has them 0.
    QByteArray looseKey = key;
    // 43 characters carry 258 bits for a 256-bit key, leaving two spare. Here the last character
    // is "s", value 44, and the next one, "t", changes only a spare bit. A lenient decoder would
    // return the same key for both, giving one signature two spellings.
    looseKey.back() = looseKey.back() == 'A' ? 'B' : char(looseKey.back() + 1);
    const struct {
        const char *label;
        QByteArray text;
    } refused[] = {
        {"nothing", ""},
        {"the key alone", key},
        {"no signature", key + '.'},
        {"a third value", text + ".AA"},
        {"a key one byte short", key.first(42) + '.' + signature},
        {"a signature one byte long", key + '.' + signature + "AA"},
        {"padding", key + "=." + signature},
        {"standard base64", QByteArray(key).replace('-', '+').replace('_', '/') + "+." + signature},
        {"a character outside base64", key.first(42) + "*." + signature},
        {"bits past the key's end", looseKey + '.' + signature},
    };
    for (const auto &r : refused)
        EXPECT_FALSE(DecodeSignature(r.text)) << r.label;
}

TEST(BuildSubmissionAddress, CarriesTheSignatureAfterTheEvidence)
{
    const QString url = QStringLiteral("http://localhost:8080/soft/hvx/rank300sec/record.cgi");
    const QString record = BuildScoreRecord(QStringLiteral(" 72"), QStringLiteral("1.27"), QStringLiteral("80"),
                                            QStringLiteral("3"), QTime(9, 5, 7));
    // Evidence and signature join the record by dots inside the first value, so kind, name and URL
    // keep their positions. Scrambling turns the point of the speed into a letter, so the first
    // dot marks the record's end.
    EXPECT_EQ(BuildSubmissionAddress(url, record, 4, QStringLiteral("ab"), QString(), "EVID", "KEY.SIG"),
              url + u'?' + record + QStringLiteral(".EVID.KEY.SIG&4&ab&"));
    // A signature needs the answers it covers.
    EXPECT_EQ(BuildSubmissionAddress(url, record, 4, QStringLiteral("ab"), QString(), QByteArray(), "KEY.SIG"),
              url + u'?' + record + QStringLiteral("&4&ab&"));
}

} // namespace
