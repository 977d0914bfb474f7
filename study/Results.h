#pragma once

#include "study/Protocol.h"
#include "study/Trials.h"

#include <QSize>
#include <QString>

#include <optional>

// What a session records of each trial, and of the display it ran on.
namespace study {

// Where a trial's onset time came from, best first.
enum class OnsetSource {
    // The Wayland compositor's presentation feedback (wp_presentation): the
    // time the frame with the word was shown.
    WaylandPresentation,
    // The X Present extension's completion event for the window.
    X11Present,
    // GLX's OML sync values at the swap that showed the frame.
    GlxOml,
    // The time the frame was handed to the display; when it was shown is
    // not known.
    HandedOver,
};
// "wp_presentation", "x11_present", "glx_oml", "handover": the names in the
// output files.
QString OnsetSourceName(OnsetSource source);
std::optional<OnsetSource> OnsetSourceNamed(const QString &name);

// The display a session ran on, as the window found it.
struct DisplayInfo {
    QString platform;      // Qt's platform name: "wayland", "xcb"
    QSize screenSize;      // the screen's size in pixels
    QSize windowSize;      // the study window's size in pixels
    double refreshHz = 0;  // the screen's refresh rate; 0 when unknown
};

// One trial as the participant met it.
struct TrialResult {
    Trial trial;
    // The answer the key gave; none when the deadline passed without one.
    std::optional<Answer> answer;
    // The key's time stamp minus the onset, in milliseconds; none without a
    // key.
    std::optional<double> rtMs;
    // The onset of the word, in milliseconds since the session began, on the
    // clock the key time stamps use.
    double onsetMs = 0;
    OnsetSource onsetSource = OnsetSource::HandedOver;
    // The flags the display gave with the onset, as lowercase words
    // separated by spaces ("vsync hw_clock hw_completion"); empty for none.
    QString onsetFlags;
    // The display's frame interval at the onset in milliseconds; 0 when
    // unknown.
    double frameIntervalMs = 0;
    // Frames the word was shown late by (0 when it came on the frame it was
    // meant for).
    int missedFrames = 0;
    // Anything the window wants kept with the trial (the window lost the
    // focus, a key was held down...).
    QString note;

    // A key before the deadline, and the right one.
    bool correct() const { return answer && *answer == trial.correctAnswer(); }
};

// How a session ended.
enum class SessionStatus {
    Complete,   // every block was run
    Stopped,    // the researcher stopped it (Esc)
    Incomplete, // it never ended: the program was killed or crashed, or it still runs
};
// "complete", "stopped", "incomplete"
QString SessionStatusName(SessionStatus status);
std::optional<SessionStatus> SessionStatusNamed(const QString &name);

} // namespace study
