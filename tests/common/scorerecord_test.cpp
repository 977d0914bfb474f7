/*
 * Covers the path of a score from label texts to the address that submits it. BuildRecordText
 * joins five fields with slashes, BuildScoreRecord also scrambles them into letters, and
 * DecodeScoreRecord reverses both steps or returns nothing for a malformed record.
 * BuildSubmissionAddress then places the record, kind, name and URL in a positional query,
 * trimming and percent-encoding the last two. Most tests go forward and back again, so the writing
 * and reading sides have to change together.
 */
#include "common/ScoreRecord.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <climits>

using namespace common;

namespace {

// The text a record holds for a number: with a base of 50000, Base(72) is "49928" and Base(-12) is
// "50012". The subtraction is done in 64 bits so that no int value can overflow it.
QString Base(qint64 minus)
{
    return QString::number(static_cast<qint64>(RecordBase) - minus);
}

// ---- The score record ------------------------------------------------------

TEST(ScrambleTable, MapsTheTwelveRecordCharactersOntoDistinctCapitals)
{
    // Sets drop duplicates, so twelve distinct letters in the end mean that no two plain
    // characters share one. A shared letter could not be unscrambled to a single character.
    QSet<QChar> plain;
    QSet<QChar> letters;
    for (const ScramblePair &p : ScrambleTable) {
        plain.insert(QChar(p.Plain));
        letters.insert(QChar(p.Letter));
        EXPECT_TRUE(QChar(p.Letter).isUpper());
    }
    EXPECT_EQ(plain, (QSet<QChar>{u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9',
                                  u'.', u'/'}));
    EXPECT_EQ(letters.size(), 12);
}

TEST(ScrambleRecord, ReplacesEveryTableCharacterAndKeepsTheRest)
{
    // The twelve table characters come first and the minus sign last. The minus has no letter and
    // passes through unchanged in both directions, which is how negative differences survive
    // scrambling.
    const QString plain = QStringLiteral("0123456789./-");
    const QString scrambled = ScrambleRecord(plain);
    ASSERT_EQ(scrambled.size(), plain.size());
    for (qsizetype i = 0; i < 12; ++i)
        EXPECT_TRUE(scrambled.at(i).isUpper()) << i;
    EXPECT_EQ(scrambled.back(), u'-');
    EXPECT_EQ(UnscrambleRecord(scrambled), plain);
}

struct ReadCase {
    const char *text;
    int expected;
};

TEST(ReadLabelInt, ReadsLabelTextsAsWholeNumbers)
{
    // Leading blanks are skipped, a sign is accepted, and reading stops at the first character
    // that is not a digit, so "12abc" gives 12. Text without digits gives 0, and numbers out of
    // range are held at INT_MIN or INT_MAX instead of wrapping.
    const ReadCase cases[] = {
        {" 72", 72},        {"  0", 0},          {"-12", -12},        {"+5", 5},
        {"1234", 1234},     {"", 0},             {"   ", 0},          {"-", 0},
        {"12abc", 12},      {"007", 7},          {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},                {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const ReadCase &c : cases)
        EXPECT_EQ(ReadLabelInt(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
}

// The four inputs are texts as a label shows them, blank padding included. expectedPlain is the
// record before scrambling.
struct RecordCase {
    const char *name;
    const char *score, *speed, *success, *failer;
    QTime at;
    QString expectedPlain;
};

TEST(BuildRecordText, JoinsTheFiveFields)
{
    // Score and both counts are written as 50000 minus the value, so " 72" becomes 49928 and 70000
    // becomes -20000. The speed is copied as text, and the time is always six digits: 9:05:07
    // gives 090507.
    const RecordCase cases[] = {
        {"no answers", "  0", "0.00", "0", "0", QTime(12, 0, 0),
         Base(0) + "/0.00/" + Base(0) + '/' + Base(0) + "/120000"},
        {"blank-padded score", " 72", "1.27", "80", "3", QTime(23, 59, 59),
         Base(72) + "/1.27/" + Base(80) + '/' + Base(3) + "/235959"},
        {"negative score", "-12", "0.50", "10", "20", QTime(0, 0, 0),
         Base(-12) + "/0.50/" + Base(10) + '/' + Base(20) + "/000000"},
        {"time with leading zeros", "100", "2.00", "120", "0", QTime(9, 5, 7),
         Base(100) + "/2.00/" + Base(120) + '/' + Base(0) + "/090507"},
        {"counts above the base", "60000", "9.99", "50001", "70000", QTime(1, 2, 3),
         "-10000/9.99/-1/-20000/010203"},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString plain = BuildRecordText(QString::fromLatin1(c.score),
                                              QString::fromLatin1(c.speed),
                                              QString::fromLatin1(c.success),
                                              QString::fromLatin1(c.failer), c.at);
        EXPECT_EQ(plain, c.expectedPlain);

        const QString scrambled = BuildScoreRecord(QString::fromLatin1(c.score),
                                                   QString::fromLatin1(c.speed),
                                                   QString::fromLatin1(c.success),
                                                   QString::fromLatin1(c.failer), c.at);
        EXPECT_EQ(scrambled, ScrambleRecord(plain));
        // Scrambling swaps one character for one, so index i means the same place in both texts in
        // the loop below.
        EXPECT_EQ(scrambled.size(), plain.size());
        // Only capitals remain, except the "-" of a negative difference, which
        // stays where it was.
        for (qsizetype i = 0; i < scrambled.size(); ++i) {
            if (plain.at(i) == u'-')
                EXPECT_EQ(scrambled.at(i), u'-') << i;
            else
                EXPECT_TRUE(scrambled.at(i) >= u'A' && scrambled.at(i) <= u'Z') << i;
        }

        // Decoding subtracts again: 50000 - (-20000) gives back 70000. Numbers are compared
        // through ReadLabelInt because the padding of " 72" is not kept, whereas the speed must
        // return as the same text.
        const auto decoded = DecodeScoreRecord(scrambled);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->Score, ReadLabelInt(QString::fromLatin1(c.score)));
        EXPECT_EQ(decoded->Speed, QString::fromLatin1(c.speed));
        EXPECT_EQ(decoded->Success, ReadLabelInt(QString::fromLatin1(c.success)));
        EXPECT_EQ(decoded->Failer, ReadLabelInt(QString::fromLatin1(c.failer)));
        EXPECT_EQ(decoded->Time, c.at);
    }
}

TEST(DecodeScoreRecord, RoundTripsTheExtremesOfTheIntRange)
{
    // For INT_MIN the stored difference is 50000 + 2147483648 = 2147533648, more than an int can
    // hold. Both building and decoding therefore need wider arithmetic, with the range check
    // applied to the final value.
    const QString record = BuildScoreRecord(QStringLiteral("-2147483648"), QStringLiteral("0.00"),
                                            QStringLiteral("2147483647"), QStringLiteral("0"),
                                            QTime(23, 0, 0));
    const auto decoded = DecodeScoreRecord(record);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Score, INT_MIN);
    EXPECT_EQ(decoded->Success, INT_MAX);
}

TEST(DecodeScoreRecord, RefusesMalformedRecords)
{
    // The refused records below are variations of this one. It must decode first, or their refusal
    // would say nothing about the change made to each.
    const QString good = BuildRecordText(QStringLiteral(" 72"), QStringLiteral("1.27"),
                                         QStringLiteral("80"), QStringLiteral("3"),
                                         QTime(9, 5, 7));
    ASSERT_TRUE(DecodeScoreRecord(ScrambleRecord(good)).has_value());

    const QString plainCases[] = {
        QString(),
        Base(72) + "/1.27/" + Base(80) + '/' + Base(3),                 // four fields
        good + "/1",                                                    // six fields
        Base(72) + "//" + Base(80) + '/' + Base(3) + "/090507",         // no speed
        "/1.27/" + Base(80) + '/' + Base(3) + "/090507",                // empty score
        "-/1.27/" + Base(80) + '/' + Base(3) + "/090507",               // sign only
        Base(72) + "/1.27/4.5/" + Base(3) + "/090507",                  // not whole
        Base(72) + "/1.27/" + Base(80) + '/' + Base(3) + "/95070",      // short stamp
        Base(72) + "/1.27/" + Base(80) + '/' + Base(3) + "/250000",     // no such hour
        Base(72) + "/1.27/" + Base(80) + '/' + Base(3) + "/096000",     // no such minute
        "-99999999999/1.27/" + Base(80) + '/' + Base(3) + "/090507",    // past the int range
    };
    for (const QString &plain : plainCases)
        EXPECT_FALSE(DecodeScoreRecord(ScrambleRecord(plain)).has_value()) << plain.toStdString();

    // Text that was never scrambled, or holds letters outside the table.
    EXPECT_FALSE(DecodeScoreRecord(good).has_value());
    // Letters are matched by case, and the trailing blank in the next check is refused, not
    // trimmed.
    EXPECT_FALSE(DecodeScoreRecord(ScrambleRecord(good).toLower()).has_value());
    EXPECT_FALSE(DecodeScoreRecord(ScrambleRecord(good) + u' ').has_value());
}

// ---- The submission address -------------------------------------------------

const QString RecordUrl = QStringLiteral("http://localhost:8080/soft/hvx/rank300sec/record.cgi");

TEST(TrimControl, RemovesControlCharactersAndBlanksAtBothEndsOnly)
{
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and the A and b would become part of it. The blank between "Ab" and "c" must stay.
    EXPECT_EQ(TrimControl(QStringLiteral(" \t\r\n\x01" "Ab c\x1f \n")), QStringLiteral("Ab c"));
    EXPECT_EQ(TrimControl(QStringLiteral(" \t ")), QString());
    EXPECT_EQ(TrimControl(QString()), QString());
    // U+3000 (ideographic space) and U+00A0 are above 32 and stay.
    EXPECT_EQ(TrimControl(QStringLiteral("\u3000x\u00a0")), QStringLiteral("\u3000x\u00a0"));
}

TEST(BuildSubmissionAddress, LaysOutThePositionalQuery)
{
    const QString record = BuildScoreRecord(QStringLiteral(" 72"), QStringLiteral("1.27"),
                                            QStringLiteral("80"), QStringLiteral("3"),
                                            QTime(9, 5, 7));
    // Values are known by position alone. Name and URL lose their outer blanks before encoding, so
    // no %20 appears at their ends, and the URL's colon and slashes become %3A and %2F.
    EXPECT_EQ(BuildSubmissionAddress(RecordUrl, record, 4, QStringLiteral("  Player-1 "),
                                     QStringLiteral(" http://example.org/ ")),
              RecordUrl + '?' + record + "&4&Player-1&http%3A%2F%2Fexample.org%2F");
    // Kind 3, kind 0 after a mode error, and an empty URL ending the address in "&".
    EXPECT_EQ(BuildSubmissionAddress(RecordUrl, record, 3, QStringLiteral("ab"), QString()),
              RecordUrl + '?' + record + "&3&ab&");
    // A URL of blanks trims to nothing, yet its "&" is still written, so the query keeps four
    // values.
    EXPECT_EQ(BuildSubmissionAddress(RecordUrl, record, 0, QStringLiteral("ab"), QStringLiteral(" \t")),
              RecordUrl + '?' + record + "&0&ab&");
}

struct HostileCase {
    const char *label;
    QString name;
    QString url;
};

// Each address is parsed again with QUrl, split at "&" and decoded, and must give back the trimmed
// inputs. A character that escaped its value would show up as a fragment, a changed path or an
// extra value.
TEST(BuildSubmissionAddress, HostileNamesAndUrlsStayInsideTheirValues)
{
    // The count 60001 is stored as -10001, so the record in the address also carries a minus sign.
    const QString record = BuildScoreRecord(QStringLiteral("-3"), QStringLiteral("0.25"),
                                            QStringLiteral("60001"), QStringLiteral("2"),
                                            QTime(18, 30, 0));
    const HostileCase cases[] = {
        {"blank inside", QStringLiteral("John Smith"), QStringLiteral("http://a.example/x y")},
        {"ampersand", QStringLiteral("a&b"), QStringLiteral("http://a.example/?p=1&q=2")},
        {"hash", QStringLiteral("#1"), QStringLiteral("http://a.example/#top")},
        {"percent", QStringLiteral("50%"), QStringLiteral("http://a.example/%zz%41")},
        {"plus and equals", QStringLiteral("a+b=c"), QStringLiteral("+=+")},
        {"question and slash", QStringLiteral("?/?"), QStringLiteral("//?x?/")},
        {"pasted newline", QStringLiteral("ab\ncd\n"), QStringLiteral("\r\nhttp://a.example/\r\n")},
        {"non-ASCII", QStringLiteral("赤青黄緑"), QStringLiteral("http://例え.jp/ｶﾀｶﾅ/😀")},
        {"shell substitution", QStringLiteral("$(touch x)"), QStringLiteral("`touch x`;rm -rf ~")},
        {"quotes and angles", QStringLiteral("\"'<>"), QStringLiteral("<script>\"'</script>")},
        {"empty", QString(), QString()},
        {"only blanks", QStringLiteral("   "), QStringLiteral("\t \t")},
    };
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString address = BuildSubmissionAddress(RecordUrl, record, 4, c.name, c.url);

        // The default tolerant mode repairs stray percent signs and would hide a missing escape;
        // strict mode rejects them.
        const QUrl url(address, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
        // A raw "#" would start a fragment and cut off the rest of the query.
        EXPECT_FALSE(url.hasFragment());
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), RecordUrl);
        // Equality here means QUrl found nothing left to encode.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), address);

        // The query is split while still encoded: "a&b" travels as a%26b and stays whole, whereas
        // a raw ampersand would make a fifth value. The size is asserted because the fixed indexes
        // below depend on it.
        const QStringList values = url.query(QUrl::FullyEncoded).split(u'&');
        ASSERT_EQ(values.size(), 4);
        EXPECT_EQ(values.at(0), record);
        EXPECT_EQ(values.at(1), QStringLiteral("4"));
        // Only the ends are trimmed, so "ab\ncd\n" must come back as "ab\ncd", with the inner
        // newline carried as %0A.
        EXPECT_EQ(QUrl::fromPercentEncoding(values.at(2).toLatin1()), TrimControl(c.name));
        EXPECT_EQ(QUrl::fromPercentEncoding(values.at(3).toLatin1()), TrimControl(c.url));
        for (const QString &v : values) {
            for (QChar ch : v) {
                // These are the unreserved URL characters plus the percent sign of an escape. "+"
                // is left out because form decoding reads it as a blank.
                const bool plain = (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z')
                                   || (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'.'
                                   || ch == u'_' || ch == u'~' || ch == u'%';
                EXPECT_TRUE(plain) << "unescaped U+" << std::hex << int(ch.unicode());
            }
        }
    }
}

} // namespace
