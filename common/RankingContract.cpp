/*
 * Turns a scrambled score record back into its values, reporting the first check that refuses it,
 * and recognises the names of help files. The letter table and the number parsing come from
 * ScoreRecord.cpp, whose DecodeScoreRecord in turn calls ReadScoreRecord here with the looser
 * speed rule. No state is kept between calls.
 */
#include "common/RankingContract.h"

#include <QStringList>

namespace common {

bool IsHelpFile(QStringView name)
{
    if (name == QLatin1StringView(HelpStylesheet))
        return true;
    for (const HelpPage &page : HelpPages) {
        if (name == QLatin1StringView(page.file))
            return true;
    }
    return false;
}

std::optional<qint64> SpeedHundredths(const QString &speed)
{
    // A missing point gives -1 and is refused with the empty whole part. In "12.34" the point is
    // at 2, which is 5 - 3. With at most 9 + 2 digits the value below cannot overflow.
    const qsizetype point = speed.indexOf(u'.');
    if (point < 1 || point != speed.size() - 3 || point > 9)
        return std::nullopt;
    // "0.50" passes because its point is at 1; "01.27" is refused, so a speed has one spelling.
    if (point > 1 && speed.at(0) == u'0')
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = 0; i < speed.size(); ++i) {
        if (i == point)
            continue;
        const char16_t c = speed.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Skipping the point makes "1.27" read as 127.
        value = value * 10 + (c - u'0');
    }
    return value;
}

RecordReading ReadScoreRecord(const QString &scrambled, SpeedRule speedRule)
{
    const auto refuse = [](RecordFault fault) {
        RecordReading reading;
        reading.fault = fault;
        return reading;
    };
    // This must come before unscrambling: UnscrambleRecord leaves unknown characters alone, so a
    // plain "5" or "/" in the input would otherwise be read as if it had been a letter.
    for (QChar c : scrambled) {
        if (c != u'-' && !IsScrambledLetter(c))
            return refuse(RecordFault::Letters);
    }
    const QStringList fields = UnscrambleRecord(scrambled).split(u'/');
    if (fields.size() != 5)
        return refuse(RecordFault::Shape);

    const auto score = ValueFromDifference(fields.at(0));
    const auto success = ValueFromDifference(fields.at(2));
    const auto failer = ValueFromDifference(fields.at(3));
    if (!score || !success || !failer)
        return refuse(RecordFault::Numbers);

    const QString &speed = fields.at(1);
    if (speedRule == SpeedRule::TwoDecimals ? !SpeedHundredths(speed) : speed.isEmpty())
        return refuse(RecordFault::SpeedFormat);

    const QString &stamp = fields.at(4);
    // The digits are checked first because toInt also accepts signs and blanks. QTime then checks
    // the ranges: "235959" is valid, "240000" is not.
    bool digits = stamp.size() == 6;
    for (QChar c : stamp)
        digits = digits && c >= u'0' && c <= u'9';
    const QTime time = digits ? QTime(stamp.left(2).toInt(), stamp.mid(2, 2).toInt(),
                                      stamp.mid(4, 2).toInt())
                              : QTime();
    if (!time.isValid())
        return refuse(RecordFault::TimeStamp);

    RecordReading reading;
    reading.record.emplace();
    reading.record->Score = *score;
    reading.record->Speed = speed;
    reading.record->Success = *success;
    reading.record->Failer = *failer;
    reading.record->Time = time;
    return reading;
}

} // namespace common
