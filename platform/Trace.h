#pragma once

#include <QString>
#include <QtGlobal>

// Measurements for the timing benchmarks. When HVX_TRACE_FILE names a file,
// the game appends one line per event, each starting with the event's name
// and the system's monotonic time in microseconds:
//   answer <us> <interval in seconds the answer was valued by>
//   tick <us> <clock position>
//   start|abort|end|reset|shown|paint <us>
//   onset <us> <trial index> <onset us> <source>
//   response <us> <trial index> <reaction time in ms>
// (the last two from a study: the onset of a trial's word and where its
// time came from, and the reaction time written for it).
// Without the variable nothing is written and nothing is measured.
namespace platform {

bool tracing();
void traceAnswer(double intervalSeconds);
void traceTick(int position);
void traceEvent(const char *name);
void traceOnset(int trialIndex, qint64 onsetUs, const QString &source);
void traceResponse(int trialIndex, double rtMs);

} // namespace platform
