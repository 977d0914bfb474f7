/*
 * Turns the game's figures into display text, the score and speeds through snprintf, the rest
 * through whole numbers. Both millisecond texts go through WholeMs, so a figure it rejects shows
 * as a dash in either.
 */
#include "common/Formats.h"

#include <cmath>
#include <cstdio>

namespace common {

namespace {
QString cFormat(const char *fmt, double v)
{
    // The largest double has 309 digits before the point, so either format fits whole.
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, v);
    return QString::fromLatin1(buf);
}
} // namespace

QString FormatScore(double score)
{
    return cFormat("%3.0f", score);
}

QString FormatSpeed(double speed)
{
    return cFormat("%3.2f", speed);
}

QString FormatPercent(int successCount, int failerCount)
{
    // Widened before adding, so that two large counts cannot overflow an int.
    const qint64 n = qint64(successCount) + failerCount;
    if (n <= 0)
        return QStringLiteral("---%");
    return QString::number(qint64(successCount) * 100 / n) + QLatin1Char('%');
}

QString FormatLimitTime(int secondsLeft)
{
    return QStringLiteral("残り: ") + QString::number(secondsLeft) + QStringLiteral("秒");
}

std::optional<qint64> WholeMs(const std::optional<double> &ms)
{
    // The range is checked before llround, whose result is unspecified when the value does not
    // fit.
    if (!ms || !std::isfinite(*ms) || std::fabs(*ms) > 9.0e15)
        return std::nullopt;
    return qint64(std::llround(*ms));
}

QString FormatMs(const std::optional<double> &ms)
{
    const std::optional<qint64> whole = WholeMs(ms);
    if (!whole)
        return QStringLiteral("—");
    return QString::number(*whole) + QStringLiteral(" ms");
}

QString SignedMsText(const std::optional<double> &ms)
{
    const std::optional<qint64> whole = WholeMs(ms);
    if (!whole)
        return QStringLiteral("—");
    // -0.4 has already become the integer 0 here, so no sign survives.
    return *whole > 0 ? QLatin1Char('+') + QString::number(*whole) : QString::number(*whole);
}

} // namespace common
