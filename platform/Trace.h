#pragma once

#include <QtGlobal>

// Measurements for the timing benchmarks. When HVX_TRACE_FILE names a file,
// the game appends one line per event, each starting with the event's name
// and the system's monotonic time in microseconds:
//   answer <us> <interval in seconds the answer was valued by>
//   tick <us> <clock position>
//   start|abort|end|reset|shown|paint <us>
// Without the variable nothing is written and nothing is measured.
namespace platform {

bool tracing();
void traceAnswer(double intervalSeconds);
void traceTick(int position);
void traceEvent(const char *name);

} // namespace platform
