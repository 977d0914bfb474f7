/*
 * Appends one text line per event to a file opened on first use; each writer fetches the shared
 * handle and does nothing when it is null.
 */
#include "platform/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

std::FILE *traceFile()
{
    // The initialiser runs once, so the variable is read at the first call and later changes to it
    // have no effect. A failed open also leaves tracing off for the whole run.
    static std::FILE *out = []() -> std::FILE * {
        const char *path = std::getenv("HVX_TRACE_FILE");
        if (!path || !*path)
            return nullptr;
        return std::fopen(path, "a");
    }();
    return out;
}

long long nowMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole microseconds, rounded down: 2 s and 5999 ns give 2000005.
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace

bool tracing()
{
    return traceFile() != nullptr;
}

void traceAnswer(double intervalSeconds)
{
    if (std::FILE *out = traceFile()) {
        std::fprintf(out, "answer %lld %.6f\n", nowMicros(), intervalSeconds);
        // Flushed line by line, so lines already written survive if the program crashes.
        std::fflush(out);
    }
}

void traceTick(int position)
{
    if (std::FILE *out = traceFile()) {
        std::fprintf(out, "tick %lld %d\n", nowMicros(), position);
        std::fflush(out);
    }
}

void traceEvent(const char *name)
{
    if (std::FILE *out = traceFile()) {
        std::fprintf(out, "%s %lld\n", name, nowMicros());
        std::fflush(out);
    }
}

void traceOnset(int trialIndex, qint64 onsetUs, const QString &source)
{
    if (std::FILE *out = traceFile()) {
        // The temporary UTF-8 array lives until the fprintf call is done, so its pointer stays
        // valid.
        std::fprintf(out, "onset %lld %d %lld %s\n", nowMicros(), trialIndex, static_cast<long long>(onsetUs),
                     source.toUtf8().constData());
        std::fflush(out);
    }
}

void traceResponse(int trialIndex, double rtMs)
{
    if (std::FILE *out = traceFile()) {
        std::fprintf(out, "response %lld %d %.6f\n", nowMicros(), trialIndex, rtMs);
        std::fflush(out);
    }
}

} // namespace platform
