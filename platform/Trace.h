#pragma once

#include <QtGlobal>

namespace platform {

// When HVX_TRACE_FILE names a file, every answer appends one line to it:
// the monotonic time of the answer in ms and the interval it was valued by,
// in seconds ("answer <ms> <seconds>"). Without the variable nothing is written.
void traceAnswer(qint64 monotonicMs, double intervalSeconds);
// Records a named game event ("start", "abort", "end", ...) the same way.
void traceEvent(const char *name);
// Whether a trace file is being written.
bool tracing();

} // namespace platform
