// Arms the end of the program's guard, then either ends by itself (its
// status: 3) or never does on its own, as a program whose toolkit waits for
// ever at its end.
#include "platform/ExitGuard.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

int main(int argc, char **argv)
{
    platform::EndWithin(std::chrono::milliseconds(200), 7);
    if (argc > 1 && std::strcmp(argv[1], "hang") == 0) {
        std::mutex m;
        std::condition_variable never;
        std::unique_lock<std::mutex> lock(m);
        never.wait(lock, [] { return false; });
    }
    return 3;
}
