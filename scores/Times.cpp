/*
 * Writes a time as ISO 8601 text with milliseconds and a numeric offset, and reads such text back.
 */
#include "scores/Times.h"

#include <cstdlib>

namespace scores {

namespace {

// Seconds ahead of UTC as "+09:00" / "-03:30" / "+00:00".
QString OffsetText(int seconds)
{
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign is dropped before dividing: -12600 seconds are 210 minutes, giving "-03:30".
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(sign)
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString IsoTime(const QDateTime &t)
{
    if (!t.isValid())
        return QString();
    // The offset in force at t itself, so daylight saving is included.
    const int offset = t.offsetFromUtc();
    const QDateTime wall = t.toOffsetFromUtc(offset);
    return wall.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + OffsetText(offset);
}

QDateTime ParseIsoTime(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace scores
