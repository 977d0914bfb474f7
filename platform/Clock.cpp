/*
 * Gives the program one replaceable clock and measures the time between two inputs.
 * beginKeyInput() and endKeyInput() bracket a key's command and share its stamp through globals;
 * inputInstant(), called between them, pairs that stamp with the clock's reading, and intervalMs()
 * compares two such pairs.
 */
#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace platform {

double Clock::timeOfDay() const
{
    return localTime().msecsSinceStartOfDay() / 86400000.0;
}

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }
    QTime localTime() const override { return QTime::currentTime(); }
    qint64 calendarSeconds() const override { return QDateTime::currentSecsSinceEpoch(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }
    bool trustsEventTimestamps() const override { return true; }

private:
    QElapsedTimer m_elapsed;
};

SystemClock &systemClock()
{
    static SystemClock c;
    return c;
}

Clock *g_clock = nullptr;

} // namespace

Clock &clock()
{
    return g_clock ? *g_clock : systemClock();
}

void setClock(Clock *c)
{
    // Only the pointer is kept, so the clock must outlive its installation.
    g_clock = c;
}

namespace {
bool g_keyActive = false;
quint64 g_keyStamp = 0;
} // namespace

void beginKeyInput(quint64 eventTimestampMs)
{
    g_keyActive = true;
    g_keyStamp = eventTimestampMs;
}

void endKeyInput()
{
    g_keyActive = false;
    g_keyStamp = 0;
}

InputInstant inputInstant()
{
    Clock &c = clock();
    InputInstant i;
    i.ms = c.monotonicMs();
    if (g_keyActive && c.trustsEventTimestamps())
        i.stamp = g_keyStamp;
    return i;
}

qint64 intervalMs(const InputInstant &from, const InputInstant &to)
{
    const qint64 byReading = to.ms - from.ms;
    if (from.stamp == 0 || to.stamp == 0)
        return byReading;
    const qint64 byStamp = static_cast<qint64>(to.stamp) - static_cast<qint64>(from.stamp);
    // With readings 5000 ms apart, stamps 4000 to 6000 ms apart are believed; 6001 or a negative
    // difference gives 5000.
    if (byStamp < 0 || byStamp > byReading + 1000 || byStamp < byReading - 1000)
        return byReading;
    return byStamp;
}

void FakeClock::advanceMs(qint64 ms)
{
    m_mono += ms;
    // QTime wraps at midnight, so whole days can be dropped to fit its int argument: 90,000,000 ms
    // moves the time of day by one hour.
    m_time = m_time.addMSecs(static_cast<int>(ms % 86400000));
}

} // namespace platform
