/*
 * Builds the text of a finished game's record, disguises it letter by letter and puts it into the
 * submission address; the inverse functions serve the reading side. BuildScoreRecord reads the
 * labels as numbers, writes their differences from RecordBase and scrambles the joined fields.
 * DecodeScoreRecord goes the other way through ReadScoreRecord, which uses UnscrambleRecord and
 * ValueFromDifference. The functions share nothing but the constant table and base, so a change to
 * either makes records already written unreadable.
 */
#include "common/ScoreRecord.h"

#include "common/RankingContract.h"

#include <QStringList>
#include <QUrl>

#include <climits>

namespace common {

namespace {

// Writes RecordBase minus value; 64 bits so that no int value can overflow it.
QString RecordDifference(int value)
{
    return QString::number(static_cast<qint64>(RecordBase) - value);
}

} // namespace

bool IsScrambledLetter(QChar c)
{
    for (const ScramblePair &p : ScrambleTable) {
        if (p.Letter == c.unicode())
            return true;
    }
    return false;
}

// A score of 1234 travels as 48766 and comes back as 50000 - 48766. A score above the base has a
// negative difference: 50001 travels as "-1".
std::optional<int> ValueFromDifference(const QString &field)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && field.at(i) == u'-') {
        negative = true;
        ++i;
    }
    // Refuses an empty field and a lone "-". Twelve digits stay far below the 64-bit limit, so the
    // range check can wait until the whole number is read.
    if (i == field.size() || field.size() - i > 12)
        return std::nullopt;
    qint64 diff = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        diff = diff * 10 + (c - u'0');
    }
    if (negative)
        diff = -diff;
    const qint64 value = static_cast<qint64>(RecordBase) - diff;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// "48766/1.27" becomes "NUHQQXTPAH". The table is one-to-one and no letter is also a plain
// character, so UnscrambleRecord restores a text that held no table letters beforehand.
QString ScrambleRecord(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        for (const ScramblePair &p : ScrambleTable) {
            if (c.unicode() == p.Plain) {
                c = QChar(p.Letter);
                break;
            }
        }
    }
    return out;
}

QString UnscrambleRecord(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        for (const ScramblePair &p : ScrambleTable) {
            if (c.unicode() == p.Letter) {
                c = QChar(p.Plain);
                break;
            }
        }
    }
    return out;
}

int ReadLabelInt(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Accumulate in 64 bits and clamp once past the int range.
    const qint64 limit = negative ? -static_cast<qint64>(INT_MIN) : INT_MAX;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        magnitude = magnitude * 10 + (c - u'0');
        // Clamping at each digit keeps the next multiplication within 64 bits however long the
        // text is. The negative limit is one larger, 2147483648, so that INT_MIN itself can be
        // reached.
        if (magnitude > limit)
            magnitude = limit;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QString BuildRecordText(const QString &scoreLabel, const QString &speedLabel,
                        const QString &successLabel, const QString &failerLabel, QTime at)
{
    // The parts of an invalid QTime are -1, which would put minus signs into the stamp and make
    // ReadScoreRecord refuse the record.
    if (!at.isValid())
        at = QTime(0, 0);
    const QString stamp = QStringLiteral("%1%2%3")
                              .arg(at.hour(), 2, 10, QLatin1Char('0'))
                              .arg(at.minute(), 2, 10, QLatin1Char('0'))
                              .arg(at.second(), 2, 10, QLatin1Char('0'));
    // The field order is the one ReadScoreRecord indexes. The speed text goes in as it is and must
    // hold no "/", since a sixth field is refused as RecordFault::Shape.
    return QStringList{RecordDifference(ReadLabelInt(scoreLabel)), speedLabel,
                       RecordDifference(ReadLabelInt(successLabel)),
                       RecordDifference(ReadLabelInt(failerLabel)), stamp}
        .join(u'/');
}

QString BuildScoreRecord(const QString &scoreLabel, const QString &speedLabel,
                         const QString &successLabel, const QString &failerLabel, QTime at)
{
    return ScrambleRecord(BuildRecordText(scoreLabel, speedLabel, successLabel, failerLabel, at));
}

std::optional<DecodedRecord> DecodeScoreRecord(const QString &scrambled)
{
    // The reason for a refusal is dropped here; a caller that needs it uses ReadScoreRecord. A
    // speed of "1.2" is accepted by this rule but not by TwoDecimals.
    return ReadScoreRecord(scrambled, SpeedRule::NotEmpty).record;
}

QString TrimControl(const QString &text)
{
    // Unlike QString::trimmed, this keeps blanks above code 32, such as the ideographic space. The
    // bounds meet on an all-blank text, which gives an empty result.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

QString BuildSubmissionAddress(const QString &recordUrl, const QString &scrambledRecord,
                               int gameKind, const QString &name, const QString &url,
                               const QByteArray &evidence, const QByteArray &signature)
{
    // toPercentEncoding leaves only A-Z a-z 0-9 and "-._~" as they are.
    const auto encode = [](const QString &value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(TrimControl(value)));
    };
    QString record = scrambledRecord;
    if (!evidence.isEmpty())
        record += u'.' + QString::fromLatin1(evidence);
    // The parts after the record are told apart by position, so a signature without evidence is
    // left out; it would otherwise stand where the evidence belongs.
    if (!evidence.isEmpty() && !signature.isEmpty())
        record += u'.' + QString::fromLatin1(signature);
    // The record goes in unencoded, so it must already be fit for a query. A name "A&B" becomes
    // "A%26B" and stays one field.
    return recordUrl + u'?' + record + u'&' + QString::number(gameKind) + u'&'
           + encode(name) + u'&' + encode(url);
}

} // namespace common
