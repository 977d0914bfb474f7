/*
 * Turns the drawing of a frame into a later report of when it was shown. presentNow() numbers and
 * times the frame around the caller's paint, then afterPaint() leaves the answer to the subclass.
 * That answer reaches deliver() directly or, with the hand-over time as the onset, through
 * fallBack(). deliver() counts missed refreshes against the quickest frame so far and emits
 * onset() from the event loop. create() picks the subclass by Qt's platform name.
 */
#include "platform/FrameTiming.h"

#include "platform/FrameTimingBackends.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QStringList>
#include <QWindow>

#include <ctime>

namespace platform {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

QString onsetSourceName(OnsetSource source)
{
    switch (source) {
    case OnsetSource::WaylandPresentation:
        return QStringLiteral("wayland-presentation");
    case OnsetSource::XPresent:
        return QStringLiteral("x-present");
    case OnsetSource::HandedOver:
        break;
    }
    return QStringLiteral("handed-over");
}

QString presentationFlagsText(quint32 flags)
{
    static const struct {
        quint32 bit;
        const char *name;
    } names[] = {{PresentedVsync, "vsync"},
                 {PresentedHwClock, "hw_clock"},
                 {PresentedHwCompletion, "hw_completion"},
                 {PresentedZeroCopy, "zero_copy"}};
    QStringList words;
    for (const auto &n : names) {
        // Bits outside the table are dropped: 0x11 yields just "vsync".
        if (flags & n.bit)
            words << QLatin1String(n.name);
    }
    return words.join(QLatin1Char('|'));
}

int refreshesToOnset(qint64 handedOverNs, qint64 onsetNs, qint64 intervalNs)
{
    if (intervalNs <= 0)
        return -1;
    if (onsetNs <= handedOverNs)
        return 0;
    // The division drops a part refresh: 40 ms at a 16 ms period counts as 2.
    return static_cast<int>((onsetNs - handedOverNs) / intervalNs);
}

std::optional<qint64> keyStampNs(quint64 stampMs, qint64 handledNs, qint64 maxAgeMs)
{
    constexpr qint64 msNs = 1'000'000;
    // A stamp of 0 is how window systems say a press has none.
    if (stampMs == 0 || handledNs < 0)
        return std::nullopt;
    const qint64 handledMs = handledNs / msNs;
    // How far the stamp lies before the reading, in the 32-bit arithmetic the
    // stamp wraps in; a stamp up to a millisecond ahead (a window system that
    // rounds where we cut) reads as a tiny negative age.
    const quint32 behind = static_cast<quint32>(handledMs) - static_cast<quint32>(stampMs);
    // At a reading of 5000 ms, stamp 5001 gives age -1 and is kept; stamp 5002 wraps to 4294967294
    // and fails the age limit below.
    const qint64 ageMs = behind == 0xFFFF'FFFFu ? -1 : static_cast<qint64>(behind);
    if (ageMs > maxAgeMs)
        return std::nullopt;
    // Counting back from the full 64-bit reading restores the high bits that a wrapped stamp has
    // lost.
    return (handledMs - ageMs) * msNs;
}

FrameTiming::FrameTiming(QWindow *window, OnsetSource source, QString description)
    : m_window(window), m_source(source), m_description(std::move(description))
{
    qRegisterMetaType<platform::FrameOnset>();
}

FrameTiming::~FrameTiming() = default;

quint64 FrameTiming::presentNow(const std::function<void()> &paint)
{
    Frame frame;
    frame.number = ++m_frames;
    frame.requestNs = monotonicNs();
    beforePaint(frame);
    paint();
    handOver();
    // Read after handOver(), so that the time spent sending the frame counts as before the
    // hand-over.
    frame.handedOverNs = monotonicNs();
    afterPaint(frame);
    return frame.number;
}

void FrameTiming::beforePaint(const Frame &) {}

void FrameTiming::handOver() {}

// Taken by value: missedFrames is filled in here, and the queued call needs its own copy. A call
// still queued when this object is destroyed is dropped.
void FrameTiming::deliver(FrameOnset onset)
{
    // A hand-over onset would count as 0 refreshes and falsely lower the minimum, so it keeps
    // missedFrames at -1.
    if (onset.source != OnsetSource::HandedOver) {
        const int refreshes = refreshesToOnset(onset.handedOverNs, onset.onsetNs, onset.frameIntervalNs);
        if (refreshes >= 0) {
            // The minimum is updated before the subtraction, so the result is never negative:
            // frames taking 2, 1 and 3 refreshes report 0, 0 and 2 missed.
            if (m_fewestRefreshes < 0 || refreshes < m_fewestRefreshes)
                m_fewestRefreshes = refreshes;
            onset.missedFrames = refreshes - m_fewestRefreshes;
        }
    }
    // Always from the event loop, so that a caller hears of a frame only
    // after presentNow() has told it the frame's number.
    QMetaObject::invokeMethod(
        this, [this, onset] { emit this->onset(onset); }, Qt::QueuedConnection);
}

void FrameTiming::fallBack(const Frame &frame, const QString &why)
{
    FrameOnset onset;
    onset.frame = frame.number;
    onset.source = OnsetSource::HandedOver;
    onset.onsetNs = frame.handedOverNs;
    onset.requestNs = frame.requestNs;
    onset.handedOverNs = frame.handedOverNs;
    onset.note = why;
    deliver(onset);
}

namespace {

// Where the display gives no answer: every onset is the hand-over.
class HandOverTiming final : public FrameTiming {
public:
    // The base is initialised first and gets a copy of why, which leaves the original to be moved
    // into m_why.
    HandOverTiming(QWindow *window, QString why)
        : FrameTiming(window, OnsetSource::HandedOver, why), m_why(std::move(why))
    {
    }

protected:
    void afterPaint(const Frame &frame) override { fallBack(frame, m_why); }

private:
    QString m_why;
};

} // namespace

std::unique_ptr<FrameTiming> FrameTiming::create(QWindow *window)
{
    const QString platform = QGuiApplication::platformName();
    QString why;
    if (platform.startsWith(QLatin1String("wayland"))) {
#ifdef HVX_FRAME_TIMING_WAYLAND
        // On null, the backend's reason stays in why and control falls through to the hand-over
        // timing at the end.
        if (std::unique_ptr<FrameTiming> t = createWaylandTiming(window, &why))
            return t;
#else
        why = QStringLiteral("built without the Wayland client library");
#endif
    } else if (platform == QLatin1String("xcb")) {
#ifdef HVX_FRAME_TIMING_XPRESENT
        if (std::unique_ptr<FrameTiming> t = createXPresentTiming(window, &why))
            return t;
#else
        why = QStringLiteral("built without xcb's Present library");
#endif
    } else {
        why = QStringLiteral("the platform %1 reports no presentation times").arg(platform);
    }
    return std::make_unique<HandOverTiming>(window, why);
}

} // namespace platform
