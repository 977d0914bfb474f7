#pragma once

#include <chrono>

// The program's end, bounded. Once the event loop has returned, everything
// the player or participant made is on disk; what is left is tearing down
// Qt. Qt's Wayland client can wait for ever there: at its display's
// destruction it stops its event threads one after the other, and when the
// main thread has just prepared a read for the first one, that thread ends
// without cancelling it, so the second waits in wl_display_read_events for
// a reader that never reads. A program should end whatever its toolkit
// does at its end.
namespace platform {

// From now on the process ends with exitCode after `limit` at the latest,
// should it not have ended by itself, saying so on the standard error.
// Standard output is flushed first.
void EndWithin(std::chrono::milliseconds limit, int exitCode);

} // namespace platform
