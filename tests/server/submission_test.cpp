/*
 * Checks that a submitted game result is either accepted with the right values or refused by the
 * expected check. Table rows start from a good record or a deliberately broken one and go through
 * CheckSubmission, which takes separate text fields, or CheckQuery, which takes the raw query
 * bytes. Both give a Verdict, whose failed check RowOf turns into a rule text for the failure
 * messages. Two further tests cover the table of checks itself and the match between a printed
 * speed and an answer count. The tests share only the constant kGood, so their order does not
 * matter.
 */
#include "server/Submission.h"

#include "common/ScoreRecord.h"

#include <gtest/gtest.h>

#include <QTime>

using namespace server;

namespace {

// A record as the game builds it from its labels.
QString Rec(int score, const char *speed, int right, int wrong, QTime at = QTime(12, 34, 56))
{
    // The plain text behind a record has five fields split by slashes, with the numbers stored as
    // 50000 minus the value. Score 57, 90 right and 10 wrong at the default time give
    // 49943/0.33/49910/49990/123456, the text the hand-written cases below vary.
    return common::BuildScoreRecord(QString::number(score), QString::fromLatin1(speed),
                                     QString::number(right), QString::number(wrong), at);
}

// Scrambles hand-written plain text without BuildScoreRecord, so a case can hold what Rec's typed
// arguments cannot express, such as a missing field or hour 24.
QString Scrambled(const char *plain)
{
    return common::ScrambleRecord(QString::fromLatin1(plain));
}

struct Case {
    const char *label;
    // Already scrambled, as CheckSubmission expects it; only upper-case letters pass.
    QString record;
    QString kind;
    QString name;
    QString url;
    std::optional<Check> refused; // nullopt: accepted
};

// Base: 100 answers by tick 1199 over 299 s prints "0.33".
const QString kGood = Rec(57, "0.33", 90, 10);

// A refused row must name the one check that refuses it, so a new row should break a single rule;
// with two faults the result would depend on the order of the checks.
TEST(CheckSubmission, TableOfChecks)
{
    const QString four = QStringLiteral("4");
    const QString name = QStringLiteral("Player-1");
    // The limits sit between neighbouring rows. 90 right answers allow at most 90 * 1000 = 90000
    // points and 10 wrong ones at least 10 * -5000 = -50000. 100 answers over 299 s give 0.334, so
    // "0.34" is too high, while "0.32", which 97 answers print, passes because late answers may be
    // missing from the speed. The URL limit counts bytes, two for a Japanese character: 50 of them
    // fill the 100. The literal after \x7F is split because "b" would otherwise be read as part of
    // the hex escape.
    const std::vector<Case> cases = {
        {"a good record", kGood, four, name, {}, std::nullopt},
        {"three-word mode", kGood, QStringLiteral("3"), name, {}, std::nullopt},
        {"name with % and - and a URL", kGood, four, QStringLiteral("50%-x"), QStringLiteral("http://example.com/a?b=1&c=2"), std::nullopt},
        {"blanks around name and URL are trimmed", kGood, four, QStringLiteral("  Ann\t"), QStringLiteral(" http://x.jp/ "), std::nullopt},
        {"no answers at all", Rec(0, "0.00", 0, 0), four, name, {}, std::nullopt},
        {"empty record", {}, four, name, {}, Check::Fields},
        {"a digit in the record", QStringLiteral("1") + kGood, four, name, {}, Check::RecordLetters},
        {"lower-case letters", kGood.toLower(), four, name, {}, Check::RecordLetters},
        {"four fields", Scrambled("49943/0.33/49910/49990"), four, name, {}, Check::RecordShape},
        {"six fields", Scrambled("49943/0.33/49910/49990/123456/1"), four, name, {}, Check::RecordShape},
        {"empty score field", Scrambled("/0.33/49910/49990/123456"), four, name, {}, Check::RecordNumbers},
        {"a point in a count", Scrambled("49943/0.33/49910.5/49990/123456"), four, name, {}, Check::RecordNumbers},
        {"a count beyond 32 bits", Scrambled("49943/0.33/-99999999999/49990/123456"), four, name, {}, Check::RecordNumbers},
        {"speed without decimals", Scrambled("49943/1/49910/49990/123456"), four, name, {}, Check::SpeedFormat},
        {"speed with one decimal", Scrambled("49943/0.3/49910/49990/123456"), four, name, {}, Check::SpeedFormat},
        {"speed with a leading zero", Scrambled("49943/00.33/49910/49990/123456"), four, name, {}, Check::SpeedFormat},
        {"speed with two points", Scrambled("49943/0.3.3/49910/49990/123456"), four, name, {}, Check::SpeedFormat},
        {"negative speed", Scrambled("49943/-0.33/49910/49990/123456"), four, name, {}, Check::SpeedFormat},
        {"hour 24", Scrambled("49943/0.33/49910/49990/240000"), four, name, {}, Check::TimeStamp},
        {"minute 60", Scrambled("49943/0.33/49910/49990/126000"), four, name, {}, Check::TimeStamp},
        {"five-digit time", Scrambled("49943/0.33/49910/49990/12345"), four, name, {}, Check::TimeStamp},
        {"midnight is a time", Scrambled("49943/0.33/49910/49990/000000"), four, name, {}, std::nullopt},
        {"mode error of the game", kGood, QStringLiteral("0"), name, {}, Check::ModeError},
        {"mode 5", kGood, QStringLiteral("5"), name, {}, Check::Mode},
        {"mode 04", kGood, QStringLiteral("04"), name, {}, Check::Mode},
        {"empty mode", kGood, QString(), name, {}, Check::Mode},
        {"empty name", kGood, four, QString(), {}, Check::Name},
        {"only blanks", kGood, four, QStringLiteral("   "), {}, Check::Name},
        {"blank inside", kGood, four, QStringLiteral("Taro Yamada"), {}, Check::Name},
        {"16 characters", kGood, four, QStringLiteral("ABCDEFGHIJKLMNOP"), {}, Check::Name},
        {"15 characters", kGood, four, QStringLiteral("ABCDEFGHIJKLMNO"), {}, std::nullopt},
        {"Japanese name", kGood, four, QStringLiteral("表ソ"), {}, Check::Name},
        {"markup in the name", kGood, four, QStringLiteral("<script>"), {}, Check::Name},
        {"URL of 100 bytes", kGood, four, name, QString(100, u'a'), std::nullopt},
        {"URL of 101 bytes", kGood, four, name, QString(101, u'a'), Check::Url},
        {"URL of 50 double-byte characters", kGood, four, name, QString(50, u'表'), std::nullopt},
        {"URL of 51 double-byte characters", kGood, four, name, QString(51, u'表'), Check::Url},
        {"control character inside the URL", kGood, four, name, QStringLiteral("http://a/\nb"), Check::Url},
        {"DEL inside the URL", kGood, four, name, QStringLiteral("http://a/\x7F" "b"), Check::Url},
        {"negative right answers", Rec(0, "0.00", -1, 0), four, name, {}, Check::Counts},
        {"negative wrong answers", Rec(0, "0.00", 0, -3), four, name, {}, Check::Counts},
        {"speed too high for the counts", Rec(57, "0.34", 90, 10), four, name, {}, Check::SpeedAgrees},
        {"speed a little low: answers in the last quarter second", Rec(57, "0.32", 90, 10), four, name, {}, std::nullopt},
        {"speed of no answers with answers in the last quarter second", Rec(5, "0.00", 5, 0), four, name, {}, std::nullopt},
        {"a speed above zero with no answers", Scrambled("50000/0.01/50000/50000/123456"), four, name, {}, Check::SpeedAgrees},
        {"score at the right answers' bound", Rec(90000, "0.33", 90, 10), four, name, {}, std::nullopt},
        {"score above the right answers' bound", Rec(90001, "0.33", 90, 10), four, name, {}, Check::ScoreBounds},
        {"score at the wrong answers' bound", Rec(-50000, "0.33", 90, 10), four, name, {}, std::nullopt},
        {"score below the wrong answers' bound", Rec(-50001, "0.33", 90, 10), four, name, {}, Check::ScoreBounds},
        {"a score without any answer", Rec(1, "0.00", 0, 0), four, name, {}, Check::ScoreBounds},
        {"negative score with only right answers", Rec(-1, "0.00", 3, 0), four, name, {}, Check::ScoreBounds},
    };
    for (const Case &c : cases) {
        const Verdict v = CheckSubmission(c.record, c.kind, c.name, c.url);
        // Tests whether a check is expected at all, not its value, so an enumerator equal to zero
        // would still count as a refusal.
        if (c.refused) {
            EXPECT_FALSE(v.accepted.has_value()) << c.label;
            EXPECT_EQ(int(v.failed), int(*c.refused)) << c.label << ": refused by " << RowOf(v.failed).rule;
        } else {
            // The streamed text is evaluated only when the expectation fails, so RowOf is not
            // asked about an accepted verdict.
            EXPECT_TRUE(v.accepted.has_value()) << c.label << ": refused by " << RowOf(v.failed).rule;
        }
    }
}

TEST(CheckSubmission, AcceptedValuesAreDecodedAndTrimmed)
{
    // 380 answers over 299 s print "1.27" and 382 would print "1.28", so this record also relies
    // on the allowance for late answers. The negative score is stored as 50012, and the time as
    // 090507, whose leading zero must survive.
    const Verdict v = CheckSubmission(Rec(-12, "1.27", 380, 2, QTime(9, 5, 7)), QStringLiteral("3"),
                                      QStringLiteral(" Ann "), QStringLiteral("\thttps://x.jp/?a&b "));
    // Must be ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(v.accepted);
    EXPECT_EQ(v.accepted->Kind, 3);
    EXPECT_EQ(v.accepted->Name, QStringLiteral("Ann"));
    EXPECT_EQ(v.accepted->Url, QStringLiteral("https://x.jp/?a&b"));
    EXPECT_EQ(v.accepted->Decoded.Score, -12);
    EXPECT_EQ(v.accepted->Decoded.Speed, QStringLiteral("1.27"));
    EXPECT_EQ(v.accepted->Decoded.Success, 380);
    EXPECT_EQ(v.accepted->Decoded.Failer, 2);
    EXPECT_EQ(v.accepted->Decoded.Time, QTime(9, 5, 7));
}

TEST(CheckSubmission, EveryCheckHasAMessageForThePlayer)
{
    for (const CheckRow &row : Checks()) {
        // A null QString compares equal to an empty one, so a row with an empty message fails here
        // too.
        EXPECT_NE(QString::fromUtf16(row.message), QString()) << row.rule;
        // Compares addresses, so RowOf must return the row inside the table and not a copy. Two
        // rows for the same check would also fail, since the lookup can return only one of them.
        EXPECT_EQ(&RowOf(row.check), &row);
    }
}

TEST(SpeedFitsAnswers, EveryCountUpTo300000PrintsASpeedThatFits)
{
    // Each count the game can reach, printed as the game prints it, must be
    // accepted for that count, and refused for any smaller count that
    // cannot print it.
    for (qint64 n = 0; n <= 300000; n += (n < 3000 ? 1 : 997)) {
        // Counts from 3000 on are sampled in steps of 997, which is no multiple of 299, so the
        // rounding falls differently from one sample to the next.
        const QString speed = QString::asprintf("%3.2f", double(n) / SpeedSeconds);
        ASSERT_TRUE(SpeedFitsAnswers(speed, n)) << n;
        // Four answers change the speed by 4 / 299 = 0.0134, more than the 0.01 one printed value
        // spans, so n - 4 can never print the same text. Counts below 4 are skipped to keep n - 4
        // from going negative.
        if (n >= 4)
            ASSERT_FALSE(SpeedFitsAnswers(speed, n - 4)) << n;
    }
}

struct QueryCase {
    const char *label;
    // Still percent-encoded, as it arrives; name and url below hold the decoded values and are
    // compared only for accepted cases.
    QByteArray query;
    std::optional<Check> refused;
    QString name;
    QString url;
};

// The values are known by position: record, mode, name, URL. Only the URL may be left out, and
// being last it may contain a raw "&".
TEST(CheckQuery, SplitsThePositionalQueryAndDecodesBothWays)
{
    // The record is all upper-case letters, so Latin-1 loses nothing and it needs no
    // percent-encoding.
    const QByteArray rec = kGood.toLatin1();
    // Decoding is lenient with escapes but strict with bytes: "50%" and "x%2" stay as they are,
    // while %FF%FE decodes to bytes that are not UTF-8 and is refused. "+" does not become a
    // blank, unlike in form encoding. %0A is refused as a URL character, so the field checks see
    // the decoded text.
    const std::vector<QueryCase> cases = {
        {"the game's encoding", rec + "&4&Player-1&http%3A%2F%2Fexample.com%2F%3Fa%3D1%26b%3D2", std::nullopt,
         QStringLiteral("Player-1"), QStringLiteral("http://example.com/?a=1&b=2")},
        {"a raw URL with & keeps everything after the third &", rec + "&4&Player-1&http://example.com/?a=1&b=2", std::nullopt,
         QStringLiteral("Player-1"), QStringLiteral("http://example.com/?a=1&b=2")},
        {"an empty URL", rec + "&4&Player-1&", std::nullopt, QStringLiteral("Player-1"), QString()},
        {"no URL field at all", rec + "&4&Player-1", std::nullopt, QStringLiteral("Player-1"), QString()},
        {"percent in a name, encoded", rec + "&4&50%25&", std::nullopt, QStringLiteral("50%"), QString()},
        {"percent in a name, raw, not a valid escape", rec + "&4&50%&", std::nullopt, QStringLiteral("50%"), QString()},
        {"a half escape is kept literally", rec + "&4&A&x%2", std::nullopt, QStringLiteral("A"), QStringLiteral("x%2")},
        {"+ stays +", rec + "&4&A&a+b", std::nullopt, QStringLiteral("A"), QStringLiteral("a+b")},
        {"UTF-8 in the URL", rec + "&4&A&http://x.jp/%E8%A1%A8", std::nullopt, QStringLiteral("A"), QStringLiteral("http://x.jp/表")},
        {"invalid UTF-8", rec + "&4&A&%FF%FE", Check::Encoding, {}, {}},
        {"only two values", rec + "&4", Check::Fields, {}, {}},
        {"nothing", "", Check::Fields, {}, {}},
        {"encoded control character", rec + "&4&A&a%0Ab", Check::Url, {}, {}},
        {"mode 0", rec + "&0&A&", Check::ModeError, {}, {}},
    };
    for (const QueryCase &c : cases) {
        const Verdict v = CheckQuery(c.query);
        if (c.refused) {
            EXPECT_FALSE(v.accepted) << c.label;
            EXPECT_EQ(int(v.failed), int(*c.refused)) << c.label << ": " << RowOf(v.failed).rule;
            continue;
        }
        // Ends the whole test on failure, leaving later rows untried, because the next lines read
        // the accepted values.
        ASSERT_TRUE(v.accepted) << c.label << ": " << RowOf(v.failed).rule;
        EXPECT_EQ(v.accepted->Name, c.name) << c.label;
        EXPECT_EQ(v.accepted->Url, c.url) << c.label;
    }
}

} // namespace
