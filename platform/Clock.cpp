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
    g_clock = c;
}

namespace {

// Event time stamps count on a clock of the window system's own. The offset
// to ours is the smallest difference seen between our reading at handling
// time and the stamp: that difference is the offset plus the delivery
// delay, and its minimum is the offset plus the shortest delay.
struct KeyInput {
    bool active = false;
    quint64 stamp = 0;
    bool haveOffset = false;
    qint64 offset = 0;
};
KeyInput g_input;

} // namespace

void beginKeyInput(quint64 eventTimestampMs)
{
    g_input.active = eventTimestampMs != 0;
    g_input.stamp = eventTimestampMs;
}

void endKeyInput()
{
    g_input.active = false;
}

qint64 inputTimeMs()
{
    Clock &c = clock();
    const qint64 now = c.monotonicMs();
    if (!g_input.active || !c.trustsEventTimestamps())
        return now;
    const qint64 seen = now - static_cast<qint64>(g_input.stamp);
    if (!g_input.haveOffset || seen < g_input.offset) {
        g_input.offset = seen;
        g_input.haveOffset = true;
    }
    const qint64 at = static_cast<qint64>(g_input.stamp) + g_input.offset;
    // A stamp from another epoch (the window system's clock wrapped or
    // restarted) would put the press far in the past: start over from it.
    if (now - at > 1000) {
        g_input.offset = seen;
        return now;
    }
    return at;
}

void FakeClock::advanceMs(qint64 ms)
{
    m_mono += ms;
    m_time = m_time.addMSecs(static_cast<int>(ms % 86400000));
}

} // namespace platform
