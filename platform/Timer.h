#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

// A window timer as the game's logic expects one: switching it on while it
// runs, or setting the interval it already has, changes nothing (a QTimer
// would restart its count in both cases). Changing the interval of a running
// timer starts the new period from now.
class PTimer : public QObject {
    Q_OBJECT
public:
    PTimer(int intervalMs, Qt::TimerType type, QObject *parent = nullptr);

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setInterval(int ms);
    int interval() const { return m_interval; }

    // Delivers one tick now, as if the period had run out; nothing when the
    // timer is off. Tests drive the game clock with this.
    void fire();

    // When on, no timer ticks by itself: ticks come only from fire().
    static void setManualTicks(bool manual);
    static bool manualTicks();

    // How many times the period has been started from zero (switching on,
    // or a new interval while on). Lets tests see a restart without waiting.
    int startCount() const { return m_starts; }

signals:
    void tick();

private:
    void restart();

    QTimer m_timer;
    int m_interval;
    bool m_enabled = false;
    int m_starts = 0;
};

} // namespace platform
