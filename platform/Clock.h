#pragma once

#include <QTime>
#include <QtGlobal>

namespace platform {

// The three clocks the game reads. The program uses the system's; tests put
// a fake in place so that every reading is known in advance.
class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time of day, millisecond resolution.
    virtual QTime localTime() const = 0;
    // Calendar time in whole seconds since the epoch (seeds the questions).
    virtual qint64 calendarSeconds() const = 0;
    // Monotonic milliseconds from an arbitrary start; never goes back.
    virtual qint64 monotonicMs() const = 0;

    // Time of day as the fraction of the day that has passed (0.5 is noon).
    double timeOfDay() const;

    // Whether the time stamps that key events carry may stand in for this
    // clock's reading at the moment of the press (see inputTimeMs).
    virtual bool trustsEventTimestamps() const { return false; }
};

Clock &clock();
// Installs a clock for the whole program; nullptr puts the system clock back.
void setClock(Clock *clock);

// A clock that only moves when told to.
class FakeClock : public Clock {
public:
    QTime localTime() const override { return m_time; }
    qint64 calendarSeconds() const override { return m_calendar; }
    qint64 monotonicMs() const override { return m_mono; }

    void setLocalTime(QTime t) { m_time = t; }
    void setCalendarSeconds(qint64 s) { m_calendar = s; }
    void setMonotonicMs(qint64 ms) { m_mono = ms; }
    // Moves the local time and the monotonic clock forward together.
    void advanceMs(qint64 ms);

private:
    QTime m_time{12, 0, 0, 0};
    qint64 m_calendar = 1'700'000'000;
    qint64 m_mono = 1'000'000;
};

// The moment of an input: our monotonic reading when it was handled and,
// for a key press, the time stamp the window system gave the press when it
// went down (0 when there is none or the clock does not trust it).
struct InputInstant {
    qint64 ms = 0;
    quint64 stamp = 0;
};

// The instant of the key press being handled, or of now outside one.
InputInstant inputInstant();

// Milliseconds from one instant to a later one: the difference of the two
// presses' own stamps when both have one, so that queueing and a busy
// machine add nothing to an answer's interval; otherwise the difference of
// the readings. Stamps that disagree with the readings by more than a
// second (the window system's clock wrapped or restarted) are not used.
qint64 intervalMs(const InputInstant &from, const InputInstant &to);

// Set by the key router around the command that a key press runs.
void beginKeyInput(quint64 eventTimestampMs);
void endKeyInput();

} // namespace platform
