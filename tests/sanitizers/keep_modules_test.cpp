// The sanitizer build's dlclose (KeepSystemModules.cpp), in a program of that
// build:
//   1. a system library that is closed stays loaded (dlopen with RTLD_NOLOAD
//      still finds it), so what its globals hold is not reported;
//   2. a module of our own is unloaded as always, and what it leaked is
//      reported: this program runs itself with "own MODULE", which loads the
//      module, has it leak into its global and closes it, and LeakSanitizer
//      must end that run with a report.
// Prints what it found; exit status 0 when both hold.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Fail(const char *what)
{
    std::fprintf(stderr, "keep_modules_test: FAIL: %s\n", what);
    return 1;
}

// A library of the system that this program has not loaded yet.
const char *UnloadedSystemLibrary()
{
    for (const char *name : {"libbz2.so.1.0", "liblzma.so.5", "libexpat.so.1", "libzstd.so.1", "libz.so.1"}) {
        if (dlopen(name, RTLD_NOW | RTLD_NOLOAD))
            continue;
        if (void *h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
            dlclose(h);
            return name;
        }
    }
    return nullptr;
}

int LeakFromOwnModule(const char *module)
{
    void *h = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return Fail(dlerror());
    auto leak = reinterpret_cast<void (*)()>(dlsym(h, "hvx_leak_into_global"));
    if (!leak)
        return Fail("the module has no hvx_leak_into_global");
    leak();
    dlclose(h);
    if (dlopen(module, RTLD_NOW | RTLD_NOLOAD))
        return Fail("a module of our own stayed loaded after dlclose");
    return 0; // LeakSanitizer reports at exit
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "own") == 0)
        return LeakFromOwnModule(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: keep_modules_test LEAKY_MODULE\n");
        return 2;
    }

    const char *system = UnloadedSystemLibrary();
    if (!system)
        return Fail("none of the system libraries tried could be loaded");
    if (!dlopen(system, RTLD_NOW | RTLD_NOLOAD))
        return Fail("a system library was unloaded by dlclose");
    std::printf("keep_modules_test: %s stays loaded after dlclose\n", system);

    // The leaking run, its error output caught through a pipe.
    int out[2];
    if (pipe(out) != 0)
        return Fail("pipe");
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0", 1);
        unsetenv("LSAN_OPTIONS"); // no suppressions
        execl(argv[0], argv[0], "own", argv[1], static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0 || report.find("LeakSanitizer") == std::string::npos
        || report.find("96 byte(s)") == std::string::npos) {
        std::fputs(report.c_str(), stderr);
        return Fail("the leak of an unloaded module of our own was not reported");
    }
    std::printf("keep_modules_test: the leak of our own unloaded module is reported (exit status %d)\n",
                WEXITSTATUS(status));
    return 0;
}
