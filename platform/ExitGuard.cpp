#include "platform/ExitGuard.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace platform {

void EndWithin(std::chrono::milliseconds limit, int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Detached: when the process ends by itself, the thread ends with it.
    std::thread([limit, exitCode] {
        std::this_thread::sleep_for(limit);
        // Said with write(), which takes no lock another thread may hold.
        static const char said[] = "the program's tear-down did not end in time; it ends now, its work saved\n";
        [[maybe_unused]] const ssize_t n = ::write(2, said, sizeof said - 1);
        std::_Exit(exitCode);
    }).detach();
}

} // namespace platform
