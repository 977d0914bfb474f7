#pragma once

#include "platform/FrameTiming.h"

// The display's own sources of onsets, each in a file of its own. Each
// returns null, with the reason in *why, when its window system does not
// answer (a compositor without presentation feedback, an X server without
// Present, a build without the protocol's library).
namespace platform {

// How long a frame waits for the display's answer before its hand-over
// stands in for its onset.
inline constexpr int kAnswerTimeoutMs = 1000;

std::unique_ptr<FrameTiming> createWaylandTiming(QWindow *window, QString *why);
std::unique_ptr<FrameTiming> createXPresentTiming(QWindow *window, QString *why);

} // namespace platform
