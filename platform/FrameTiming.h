#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace platform {

// CLOCK_MONOTONIC in nanoseconds: the clock every onset and key moment of
// this file is given on.
qint64 monotonicNs();

// Where the onset of a frame came from, the display's own answer first.
enum class OnsetSource {
    // The Wayland compositor's presentation feedback for the commit that
    // carried the frame (wp_presentation).
    WaylandPresentation,
    // The X server's Present completion event for the first refresh after
    // the frame reached the window.
    XPresent,
    // No answer from the display: the moment the frame was handed to the
    // window system. The note says why.
    HandedOver,
};

// The name an onset source is written with: "wayland-presentation",
// "x-present", "handed-over".
QString onsetSourceName(OnsetSource source);

// The flags a Wayland compositor reports with a presentation.
enum PresentationFlag : quint32 {
    PresentedVsync = 0x1,        // synchronised to the vertical retrace
    PresentedHwClock = 0x2,      // the time stamp came from the display hardware
    PresentedHwCompletion = 0x4, // the hardware signalled the start of the frame
    PresentedZeroCopy = 0x8,     // the client's buffer went to the display as it was
};

// The flags as words joined by "|" ("vsync|hw_clock"), "" for none.
QString presentationFlagsText(quint32 flags);

// When the frame holding a picture was shown, and how well that is known.
// Times are CLOCK_MONOTONIC nanoseconds.
struct FrameOnset {
    quint64 frame = 0;            // the number presentNow() gave the frame
    OnsetSource source = OnsetSource::HandedOver;
    qint64 onsetNs = 0;           // the frame became visible (or was handed over)
    qint64 requestNs = 0;         // drawing of the frame began
    qint64 handedOverNs = 0;      // the frame went to the window system
    qint64 frameIntervalNs = 0;   // the display's refresh period; 0 when unknown
    quint32 flags = 0;            // PresentationFlag bits (Wayland only)
    quint64 sequence = 0;         // the display's refresh counter at the onset; 0 when it has none
    // Whole refreshes the frame came later than the quickest frame this
    // window has shown since its timing began; -1 when the refresh period
    // is unknown.
    int missedFrames = -1;
    QString note;                 // why the display gave no answer, or what limits the answer
};

// Whole refreshes from the hand-over of a frame to its onset.
// -1 when the refresh period is unknown.
int refreshesToOnset(qint64 handedOverNs, qint64 onsetNs, qint64 intervalNs);

// The moment of a key press on CLOCK_MONOTONIC, from the time stamp the
// window system gave the press (whole milliseconds, 32 bits, so it wraps
// every 49.7 days) and `handledNs`, the monotonic reading taken while the
// press is handled. The stamp is taken as the last whole millisecond up to
// the reading (or the one after it) whose low 32 bits are the stamp. Empty
// when the stamp cannot be on that clock (it lies more than a millisecond
// after the reading, or more than `maxAgeMs` before it), and for a stamp of
// 0, which is how window systems give a press no stamp.
std::optional<qint64> keyStampNs(quint64 stampMs, qint64 handledNs, qint64 maxAgeMs = 1000);

// The timing of the frames one window shows: "the next frame this window
// presents: tell me when it was shown". create() picks the best source the
// platform offers; the answer comes later, through onset().
class FrameTiming : public QObject {
    Q_OBJECT
public:
    ~FrameTiming() override;

    // The best source for `window`, which must already be shown: Wayland
    // presentation feedback, the X Present extension, or else the moment of
    // hand-over. Never null.
    static std::unique_ptr<FrameTiming> create(QWindow *window);

    // The source this window's frames are timed by (a single frame may
    // still fall back to its hand-over; its onset says so).
    OnsetSource source() const { return m_source; }
    // What the source is, and any limit it has, in one line (the
    // compositor's clock, the X server's Present, why it fell back).
    QString description() const { return m_description; }

    // Runs `paint`, which must draw the window and hand the frame to the
    // window system before it returns (QWidget::repaint does), and reports
    // that frame's onset through onset(), always later than this call
    // returns. Returns the frame's number, counting from 1.
    quint64 presentNow(const std::function<void()> &paint);

signals:
    void onset(const platform::FrameOnset &onset);

protected:
    FrameTiming(QWindow *window, OnsetSource source, QString description);

    struct Frame {
        quint64 number = 0;
        qint64 requestNs = 0;
        qint64 handedOverNs = 0;
    };

    // The steps of presentNow(): beforePaint() just before `paint` runs;
    // handOver() just after, to send what `paint` left in the connection's
    // buffer; then afterPaint(), with the hand-over time set. The display's
    // answer goes to deliver(); a frame the display will not answer for goes
    // to fallBack().
    virtual void beforePaint(const Frame &frame);
    virtual void handOver();
    virtual void afterPaint(const Frame &frame) = 0;

    // Hands an onset to the caller (later, from the event loop), with its
    // missed refreshes counted.
    void deliver(FrameOnset onset);
    // Hands the frame's hand-over time as its onset, with the reason.
    void fallBack(const Frame &frame, const QString &why);

    QWindow *window() const { return m_window; }
    void setDescription(const QString &text) { m_description = text; }
    // For a display that stops answering: its frames are timed by their
    // hand-over from now on.
    void giveUp(const QString &why)
    {
        m_source = OnsetSource::HandedOver;
        m_description = why;
    }

private:
    QWindow *m_window;
    OnsetSource m_source;
    QString m_description;
    quint64 m_frames = 0;
    int m_fewestRefreshes = -1;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::FrameOnset)
