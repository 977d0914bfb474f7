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

void FakeClock::advanceMs(qint64 ms)
{
    m_mono += ms;
    m_time = m_time.addMSecs(static_cast<int>(ms % 86400000));
}

} // namespace platform
