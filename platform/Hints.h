#pragma once

namespace platform {

// Tooltip timing for the whole application: how long the pointer rests
// before a hint shows, and how long the hint then stays up.
void setHintTiming(int pauseMs, int hidePauseMs);
int hintPause();
int hintHidePause();

} // namespace platform
