// Onsets from a Wayland compositor's presentation feedback (the
// presentation-time protocol, wp_presentation): for one wl_surface commit
// the compositor says when the content turned into light, on a clock it
// names, with the refresh period, the refresh counter and how it knows.
//
// The window's wl_surface and the wl_display come from Qt's platform native
// interface. Everything of ours lives on an event queue of our own, so that
// Qt's queue never sees our objects: Qt's event thread reads the display's
// socket and sorts our events into our queue, and we dispatch that queue
// from the event loop while an answer is due.
#include "platform/FrameTimingBackends.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <ctime>
#include <list>

#include "presentation-time-client-protocol.h"

namespace platform {

namespace {

// Frames in a row without an answer after which the compositor is taken to
// answer none (wlroots 0.15's headless back end, for one, never sends
// "presented": it signals the output's presentation before the commit the
// feedback waits for), so that later frames do not each wait in vain.
constexpr int kSilentFramesToGiveUp = 3;

class WaylandTiming final : public FrameTiming {
public:
    WaylandTiming(QWindow *window, wl_display *display)
        : FrameTiming(window, OnsetSource::WaylandPresentation, QString()), m_display(display)
    {
        m_poll.setInterval(1);
        m_poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { dispatch(); });
    }

    ~WaylandTiming() override
    {
        for (Pending &p : m_pending) {
            if (p.feedback)
                wp_presentation_feedback_destroy(p.feedback);
        }
        if (m_presentation)
            wp_presentation_destroy(m_presentation);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_wrapper)
            wl_proxy_wrapper_destroy(m_wrapper);
        if (m_queue)
            wl_event_queue_destroy(m_queue);
    }

    // Binds wp_presentation on our queue and waits for the compositor's
    // clock; false, with the reason, when the compositor lacks either.
    bool start(QString *why)
    {
        m_queue = wl_display_create_queue(m_display);
        m_wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(m_display));
        if (!m_queue || !m_wrapper) {
            *why = QStringLiteral("could not make a Wayland event queue");
            return false;
        }
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_wrapper), m_queue);
        m_registry = wl_display_get_registry(m_wrapper);
        wl_registry_add_listener(m_registry, &kRegistryListener, this);
        if (wl_display_roundtrip_queue(m_display, m_queue) < 0) {
            *why = QStringLiteral("the Wayland connection failed");
            return false;
        }
        if (!m_presentation) {
            *why = QStringLiteral("the compositor offers no presentation feedback (wp_presentation)");
            return false;
        }
        // The compositor names its clock as soon as the global is bound.
        if (m_clock < 0 && wl_display_roundtrip_queue(m_display, m_queue) < 0) {
            *why = QStringLiteral("the Wayland connection failed");
            return false;
        }
        if (m_clock < 0) {
            *why = QStringLiteral("the compositor did not name its presentation clock");
            return false;
        }
        timespec probe{};
        if (clock_gettime(static_cast<clockid_t>(m_clock), &probe) != 0) {
            *why = QStringLiteral("the compositor's presentation clock %1 cannot be read here").arg(m_clock);
            return false;
        }
        setDescription(QStringLiteral("wp_presentation, compositor clock %1%2")
                           .arg(clockName(m_clock))
                           .arg(m_clock == CLOCK_MONOTONIC ? QString()
                                                           : QStringLiteral(" (converted to CLOCK_MONOTONIC)")));
        return true;
    }

protected:
    void beforePaint(const Frame &frame) override
    {
        auto *surface = static_cast<wl_surface *>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window()));
        m_pending.push_back(Pending{this, frame, nullptr, false});
        Pending &p = m_pending.back();
        if (!surface || !window()->isExposed() || source() == OnsetSource::HandedOver)
            return;
        // The feedback belongs to the surface's next commit: the one the
        // repaint that follows makes, since nothing runs in between.
        p.feedback = wp_presentation_feedback(m_presentation, surface);
        wp_presentation_feedback_add_listener(p.feedback, &kFeedbackListener, &p);
    }

    // Qt leaves the commit in the connection's buffer until its event loop
    // flushes; the compositor should have it now.
    void handOver() override { wl_display_flush(m_display); }

    void afterPaint(const Frame &frame) override
    {
        Pending &p = m_pending.back();
        p.frame.handedOverNs = frame.handedOverNs;
        if (!p.feedback) {
            const QString why = source() == OnsetSource::HandedOver
                                    ? description()
                                    : QStringLiteral("the window was not on the screen");
            m_pending.pop_back();
            fallBack(frame, why);
            return;
        }
        p.deadline.start();
        if (!m_poll.isActive())
            m_poll.start();
    }

private:
    struct Pending {
        WaylandTiming *self;
        Frame frame;
        struct wp_presentation_feedback *feedback;
        bool done;
        QElapsedTimer deadline{};
    };

    static QString clockName(int id)
    {
        switch (id) {
        case CLOCK_MONOTONIC:
            return QStringLiteral("CLOCK_MONOTONIC");
        case CLOCK_MONOTONIC_RAW:
            return QStringLiteral("CLOCK_MONOTONIC_RAW");
        case CLOCK_REALTIME:
            return QStringLiteral("CLOCK_REALTIME");
        case CLOCK_BOOTTIME:
            return QStringLiteral("CLOCK_BOOTTIME");
        default:
            return QStringLiteral("%1").arg(id);
        }
    }

    // Runs our queue's events that Qt's event thread has read, then answers
    // for frames the compositor has kept silent about too long.
    void dispatch()
    {
        if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0) {
            for (Pending &p : m_pending)
                finish(p, QStringLiteral("the Wayland connection failed"));
        }
        for (Pending &p : m_pending) {
            if (!p.done && p.deadline.isValid() && p.deadline.hasExpired(kAnswerTimeoutMs)) {
                finish(p, QStringLiteral("the compositor gave no presentation time within %1 ms")
                              .arg(kAnswerTimeoutMs));
                if (++m_silentFrames == kSilentFramesToGiveUp)
                    giveUp(QStringLiteral("the compositor gave no presentation time for %1 frames in a row: "
                                          "onsets are hand-over times")
                               .arg(kSilentFramesToGiveUp));
            }
        }
        m_pending.remove_if([](const Pending &p) { return p.done; });
        if (m_pending.empty())
            m_poll.stop();
    }

    // Ends a frame without the compositor's answer.
    void finish(Pending &p, const QString &why)
    {
        if (p.done)
            return;
        p.done = true;
        if (p.feedback) {
            wp_presentation_feedback_destroy(p.feedback);
            p.feedback = nullptr;
        }
        fallBack(p.frame, why);
    }

    // CLOCK_MONOTONIC nanoseconds of a time on the compositor's clock.
    qint64 onMonotonic(qint64 ns) const
    {
        if (m_clock == CLOCK_MONOTONIC)
            return ns;
        timespec other{};
        clock_gettime(static_cast<clockid_t>(m_clock), &other);
        const qint64 mono = monotonicNs();
        return ns - (static_cast<qint64>(other.tv_sec) * 1'000'000'000 + other.tv_nsec) + mono;
    }

    void presented(Pending &p, quint64 seconds, quint32 nanoseconds, quint32 refresh, quint64 sequence,
                   quint32 flags)
    {
        wp_presentation_feedback_destroy(p.feedback);
        p.feedback = nullptr;
        if (p.done)
            return;
        const qint64 now = monotonicNs();
        const qint64 onsetNs = onMonotonic(static_cast<qint64>(seconds) * 1'000'000'000 + nanoseconds);
        // The content cannot be shown before it was drawn, nor after we hear
        // of it: otherwise the compositor's clock is not the one it named.
        if (onsetNs < p.frame.requestNs || onsetNs > now) {
            finish(p, QStringLiteral("the compositor's presentation time lies outside the frame's life "
                                     "(%1 ns after drawing began): its clock is not ours")
                          .arg(onsetNs - p.frame.requestNs));
            return;
        }
        if (sequence != 0 && m_lastSequence != 0 && sequence <= m_lastSequence) {
            finish(p, QStringLiteral("the compositor reported refresh %1 again (after %2): the feedback "
                                     "belongs to an earlier commit")
                          .arg(sequence)
                          .arg(m_lastSequence));
            return;
        }
        if (sequence != 0)
            m_lastSequence = sequence;
        m_silentFrames = 0;
        p.done = true;
        FrameOnset o;
        o.frame = p.frame.number;
        o.source = OnsetSource::WaylandPresentation;
        o.onsetNs = onsetNs;
        o.requestNs = p.frame.requestNs;
        o.handedOverNs = p.frame.handedOverNs;
        o.frameIntervalNs = refresh;
        o.flags = flags;
        o.sequence = sequence;
        deliver(o);
    }

    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
    {
        auto *self = static_cast<WaylandTiming *>(data);
        if (std::strcmp(interface, wp_presentation_interface.name) == 0 && !self->m_presentation) {
            self->m_presentation =
                static_cast<wp_presentation *>(wl_registry_bind(registry, name, &wp_presentation_interface, 1));
            wp_presentation_add_listener(self->m_presentation, &kPresentationListener, self);
        }
    }
    static void onGlobalRemove(void *, wl_registry *, uint32_t) {}
    static void onClock(void *data, wp_presentation *, uint32_t clock)
    {
        static_cast<WaylandTiming *>(data)->m_clock = static_cast<int>(clock);
    }
    static void onSyncOutput(void *, struct wp_presentation_feedback *, wl_output *) {}
    static void onPresented(void *data, struct wp_presentation_feedback *, uint32_t secHi, uint32_t secLo, uint32_t nsec,
                            uint32_t refresh, uint32_t seqHi, uint32_t seqLo, uint32_t flags)
    {
        auto *p = static_cast<Pending *>(data);
        p->self->presented(*p, (quint64(secHi) << 32) | secLo, nsec, refresh, (quint64(seqHi) << 32) | seqLo,
                           flags);
    }
    static void onDiscarded(void *data, struct wp_presentation_feedback *)
    {
        auto *p = static_cast<Pending *>(data);
        p->self->finish(*p, QStringLiteral("the compositor discarded the frame: it was never shown"));
    }

    static constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};
    static constexpr wp_presentation_listener kPresentationListener = {onClock};
    static constexpr wp_presentation_feedback_listener kFeedbackListener = {onSyncOutput, onPresented,
                                                                           onDiscarded};

    wl_display *m_display;
    wl_event_queue *m_queue = nullptr;
    wl_display *m_wrapper = nullptr;
    wl_registry *m_registry = nullptr;
    wp_presentation *m_presentation = nullptr;
    int m_clock = -1;
    quint64 m_lastSequence = 0;
    int m_silentFrames = 0;
    // A list, so that the feedback listeners' pointers stay put.
    std::list<Pending> m_pending;
    QTimer m_poll;
};

} // namespace

std::unique_ptr<FrameTiming> createWaylandTiming(QWindow *window, QString *why)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *display =
        native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display) {
        *why = QStringLiteral("Qt gave no Wayland display");
        return nullptr;
    }
    auto timing = std::make_unique<WaylandTiming>(window, display);
    if (!timing->start(why))
        return nullptr;
    return timing;
}

} // namespace platform
