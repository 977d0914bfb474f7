/*
 * Wraps a repeating QTimer and passes its timeout on as tick(), keeping the enabled state
 * separately because a timer can be on while its QTimer stands still.
 */
#include "platform/Timer.h"

namespace platform {

namespace {
bool g_manual = false;
}

PTimer::PTimer(int intervalMs, Qt::TimerType type, QObject *parent)
    : QObject(parent), m_interval(intervalMs)
{
    m_timer.setTimerType(type);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &PTimer::tick);
}

void PTimer::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        restart();
    else
        m_timer.stop();
}

void PTimer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_enabled)
        restart();
}

void PTimer::restart()
{
    // Counted even when the QTimer stays stopped below; an interval of 0 would otherwise fire on
    // every pass of the event loop.
    ++m_starts;
    if (g_manual || m_interval <= 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(m_interval);
}

void PTimer::fire()
{
    if (m_enabled)
        emit tick();
}

void PTimer::setManualTicks(bool manual)
{
    g_manual = manual;
}

bool PTimer::manualTicks()
{
    return g_manual;
}

} // namespace platform
