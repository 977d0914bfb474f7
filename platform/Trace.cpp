#include "platform/Trace.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"

namespace platform {

namespace {
std::FILE *traceFile()
{
    static std::FILE *out = []() -> std::FILE * {
        const char *path = std::getenv("HVX_TRACE_FILE");
        if (!path || !*path)
            return nullptr;
        return std::fopen(path, "a");
    }();
    return out;
}
} // namespace

bool tracing()
{
    return traceFile() != nullptr;
}

void traceAnswer(qint64 monotonicMs, double intervalSeconds)
{
    std::FILE *out = traceFile();
    if (!out)
        return;
    std::fprintf(out, "answer %lld %.6f\n", static_cast<long long>(monotonicMs), intervalSeconds);
    std::fflush(out);
}

void traceEvent(const char *name)
{
    std::FILE *out = traceFile();
    if (!out)
        return;
    std::fprintf(out, "%s %lld\n", name, static_cast<long long>(clock().monotonicMs()));
    std::fflush(out);
}

} // namespace platform
