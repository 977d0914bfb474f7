// Onsets from the X server's Present extension. Qt draws a widget window by
// putting its image into the window (no Present of its own), and the X
// server processes one connection's requests in order. So right after the
// repaint has gone out on Qt's connection we ask, on that same connection,
// for a PresentNotifyMSC at the next refresh (target 0, divisor 1,
// remainder 0: the first MSC after the one current when the server reaches
// the request). Its PresentCompleteNotify carries that refresh's counter
// (MSC) and time (UST, microseconds on the server's CLOCK_MONOTONIC): the
// first refresh that scans the whole new picture out.
//
// The display's refresh period is not part of Present: it is measured from
// two refreshes some frames apart when the timing starts, and refined by
// every later answer (UST difference over MSC difference).
//
// The special-event queue of libxcb keeps Present's events away from Qt's
// event queue; Qt's event thread reads the socket, and we take our events
// from that queue in the event loop while an answer is due.
#include "platform/FrameTimingBackends.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/present.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>

namespace platform {

namespace {

// Serials of the two requests that measure the refresh period; frames use
// their numbers, which stay below this.
constexpr quint32 kCalibrationSerial = 0x8000'0000u;
// Refreshes between the two measuring requests.
constexpr quint64 kCalibrationSpan = 6;

template <typename T>
struct FreeReply {
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

class XPresentTiming final : public FrameTiming {
public:
    XPresentTiming(QWindow *window, xcb_connection_t *connection)
        : FrameTiming(window, OnsetSource::XPresent, QString()),
          m_connection(connection),
          m_window(static_cast<xcb_window_t>(window->winId()))
    {
        m_poll.setInterval(1);
        m_poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { take(); });
    }

    ~XPresentTiming() override
    {
        if (m_special) {
            xcb_present_select_input(m_connection, m_eventId, m_window, 0);
            xcb_unregister_for_special_event(m_connection, m_special);
            xcb_flush(m_connection);
        }
    }

    bool start(QString *why)
    {
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_connection, &xcb_present_id);
        if (!ext || !ext->present) {
            *why = QStringLiteral("the X server has no Present extension");
            return false;
        }
        Reply<xcb_present_query_version_reply_t> version(xcb_present_query_version_reply(
            m_connection, xcb_present_query_version(m_connection, 1, 0), nullptr));
        if (!version) {
            *why = QStringLiteral("the X server's Present extension did not answer");
            return false;
        }
        m_eventId = xcb_generate_id(m_connection);
        m_special = xcb_register_for_special_xge(m_connection, &xcb_present_id, m_eventId, nullptr);
        xcb_void_cookie_t selected = xcb_present_select_input_checked(m_connection, m_eventId, m_window,
                                                                      XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, selected)) {
            std::free(error);
            *why = QStringLiteral("the X server refused Present's events for the window");
            return false;
        }
        QString text = QStringLiteral("X Present %1.%2, next refresh after the frame reached the window")
                           .arg(version->major_version)
                           .arg(version->minor_version);
        if (composited()) {
            m_caveat = QStringLiteral("a compositing manager runs: the picture may reach the screen one or more "
                                      "refreshes later than this onset");
            text += QStringLiteral("; ") + m_caveat;
        }
        setDescription(text);
        calibrate(kCalibrationSerial, 0, 1);
        return true;
    }

protected:
    void handOver() override { xcb_flush(m_connection); }

    void afterPaint(const Frame &frame) override
    {
        const quint32 serial = static_cast<quint32>(frame.number % kCalibrationSerial);
        m_pending[serial] = Pending{frame, {}};
        m_pending[serial].deadline.start();
        xcb_present_notify_msc(m_connection, m_window, serial, 0, 1, 0);
        xcb_flush(m_connection);
        m_poll.start();
    }

private:
    struct Pending {
        Frame frame;
        QElapsedTimer deadline;
    };

    // Whether a compositing manager owns the screen's _NET_WM_CM_S<n>
    // selection: then our picture goes to it, not straight to the screen.
    bool composited()
    {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_window), nullptr));
        if (!tree)
            return false;
        int screen = 0;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem;
             xcb_screen_next(&it), ++screen) {
            if (it.data->root == tree->root)
                break;
        }
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, name.size(), name.constData()), nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE)
            return false;
        Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    }

    void calibrate(quint32 serial, quint64 targetMsc, quint64 divisor)
    {
        m_calibrationSentNs = monotonicNs();
        xcb_present_notify_msc(m_connection, m_window, serial, targetMsc, divisor, 0);
        xcb_flush(m_connection);
        m_calibrating = true;
        m_calibration.start();
        m_poll.start();
    }

    // Refines the refresh period from one more refresh's UST and MSC.
    void learn(qint64 ustNs, quint64 msc)
    {
        if (!m_anchored) {
            m_anchored = true;
            m_anchorNs = ustNs;
            m_anchorMsc = msc;
            return;
        }
        if (msc > m_anchorMsc)
            m_intervalNs = (ustNs - m_anchorNs) / static_cast<qint64>(msc - m_anchorMsc);
    }

    void take()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_special_event(m_connection, m_special)) {
            const auto *generic = reinterpret_cast<xcb_present_generic_event_t *>(event);
            if (generic->evtype == XCB_PRESENT_EVENT_COMPLETE_NOTIFY)
                completed(*reinterpret_cast<xcb_present_complete_notify_event_t *>(event));
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection)) {
            for (auto &[serial, p] : m_pending)
                fallBack(p.frame, QStringLiteral("the X connection failed"));
            m_pending.clear();
            m_calibrating = false;
        }
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second.deadline.hasExpired(kAnswerTimeoutMs)) {
                fallBack(it->second.frame,
                         QStringLiteral("the X server gave no Present answer within %1 ms").arg(kAnswerTimeoutMs));
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        if (m_calibrating && m_calibration.hasExpired(kAnswerTimeoutMs))
            m_calibrating = false;
        if (m_pending.empty() && !m_calibrating)
            m_poll.stop();
    }

    void completed(const xcb_present_complete_notify_event_t &e)
    {
        if (e.kind != XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC)
            return;
        const qint64 now = monotonicNs();
        const qint64 ustNs = static_cast<qint64>(e.ust) * 1000;
        if (e.serial & kCalibrationSerial) {
            m_calibrating = false;
            // A refresh time outside the request's life means the server's
            // clock is not ours (a display on another machine).
            if (ustNs < m_calibrationSentNs || ustNs > now) {
                m_foreignClock = true;
                return;
            }
            learn(ustNs, e.msc);
            if (e.serial == kCalibrationSerial)
                calibrate(kCalibrationSerial + 1, e.msc + kCalibrationSpan, 1);
            return;
        }
        auto it = m_pending.find(e.serial);
        if (it == m_pending.end())
            return;
        const Frame frame = it->second.frame;
        m_pending.erase(it);
        if (m_foreignClock || ustNs < frame.requestNs || ustNs > now) {
            fallBack(frame, QStringLiteral("the X server's refresh time lies outside the frame's life (%1 ns after "
                                           "drawing began): its clock is not ours")
                                .arg(ustNs - frame.requestNs));
            return;
        }
        learn(ustNs, e.msc);
        FrameOnset o;
        o.frame = frame.number;
        o.source = OnsetSource::XPresent;
        o.onsetNs = ustNs;
        o.requestNs = frame.requestNs;
        o.handedOverNs = frame.handedOverNs;
        o.frameIntervalNs = m_intervalNs;
        o.sequence = e.msc;
        o.note = m_caveat;
        deliver(o);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
    uint32_t m_eventId = 0;
    xcb_special_event_t *m_special = nullptr;
    std::map<quint32, Pending> m_pending;
    QTimer m_poll;
    bool m_calibrating = false;
    QElapsedTimer m_calibration;
    qint64 m_calibrationSentNs = 0;
    bool m_foreignClock = false;
    QString m_caveat;
    bool m_anchored = false;
    qint64 m_anchorNs = 0;
    quint64 m_anchorMsc = 0;
    qint64 m_intervalNs = 0;
};

} // namespace

std::unique_ptr<FrameTiming> createXPresentTiming(QWindow *window, QString *why)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        *why = QStringLiteral("Qt gave no X connection");
        return nullptr;
    }
    auto timing = std::make_unique<XPresentTiming>(window, connection);
    if (!timing->start(why))
        return nullptr;
    return timing;
}

} // namespace platform
