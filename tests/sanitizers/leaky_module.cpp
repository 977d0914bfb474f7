// A module of our own that leaks on purpose: what it allocates is held only
// by its own global, so once it is unloaded, nothing holds it.
#include <cstdlib>

namespace {
void *g_held = nullptr;
}

extern "C" __attribute__((visibility("default"))) void hvx_leak_into_global()
{
    g_held = std::malloc(96);
}
