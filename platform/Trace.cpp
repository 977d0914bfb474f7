#include "platform/Trace.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void traceAnswer(qint64 monotonicMs, double intervalSeconds)
{
    static std::FILE *out = [] () -> std::FILE * {
        const char *path = std::getenv("HVX_TRACE_FILE");
        if (!path || !*path)
            return nullptr;
        return std::fopen(path, "a");
    }();
    if (!out)
        return;
    std::fprintf(out, "%lld %.6f\n", static_cast<long long>(monotonicMs), intervalSeconds);
    std::fflush(out);
}

} // namespace platform
