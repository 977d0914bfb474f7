// Linked into every program of the sanitizer build (cmake/sanitizers.cmake).
//
// A shared library that is unloaded before the program ends takes its global
// data with it, and with it the only pointers to what it allocated: at exit
// LeakSanitizer then reports that memory as leaked, from "<unknown module>",
// since the code that allocated it is gone too, and a suppression cannot
// name a module that is no longer there. Under Wayland, Qt's EGL client
// buffer integration starts Mesa's EGL (libEGL_mesa.so.0), which loads its
// DRI driver (dri/swrast_dri.so) and unloads both again.
//
// This dlclose() keeps the system's libraries (those under /usr and /lib)
// loaded to the program's end, as unloading is always free to be put off:
// what their globals hold is then seen as held, not leaked. Modules of our
// own, wherever they lie, are closed as before, so a leak of theirs is still
// found. The program's own definition comes before the C library's for
// every caller, Qt's plugin loader and libglvnd included.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

bool IsSystemLibrary(const char *path)
{
    return path && (std::strncmp(path, "/usr/", 5) == 0 || std::strncmp(path, "/lib/", 5) == 0
                    || std::strncmp(path, "/lib64/", 7) == 0);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int dlclose(void *handle)
{
    link_map *map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && IsSystemLibrary(map->l_name))
        return 0;
    using Close = int (*)(void *);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    return next ? next(handle) : -1;
}
