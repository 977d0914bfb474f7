// Sends key presses to the X server through XTest on a fixed schedule and
// writes down the monotonic time just before each press went out, so that
// the game's own measurements can be checked against what was really sent.
//
// Usage: hvx_xtest_sender [--hold MS] [--lead MS] [--follow TRACE] OUT [SCHEDULE]
//
// The schedule (a file, or standard input when none or "-" is named) is
// described in KeySchedule.h; keys are X key names.
//
// Press times follow the schedule from one starting point, so a late wake-up
// does not push back the presses after it. Each key is held for --hold ms
// (default 30), but never for more than half the gap to the next press.
// The schedule starts --lead ms (default 20) after the sender is ready.
// With --follow TRACE each press goes out its delay after the onset of the
// next word a study session writes to TRACE (see KeySchedule.h).
//
// OUT receives one line a press:   press <us> <key> <server ms>
// where <us> is CLOCK_MONOTONIC in microseconds read just before the call to
// XTestFakeKeyEvent, and <server ms> the time stamp the X server gave the
// press (what a program receiving the key sees as its time), or -1 when it
// is not known. The server's stamps come from the XInput 2 raw key events,
// which are read only after the last press. The file is written after the
// last press as well, so neither delays a press.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#ifdef HVX_SENDER_XI2
#include <X11/extensions/XInput2.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KeySchedule.h"

namespace {

using keyschedule::Event;
using keyschedule::nowNs;
using keyschedule::sleepUntil;

using Press = keyschedule::CodedPress<KeyCode>;

[[noreturn]] void usage(const char *message)
{
    if (message)
        std::fprintf(stderr, "hvx_xtest_sender: %s\n", message);
    std::fprintf(stderr, "usage: hvx_xtest_sender [--hold MS] [--lead MS] [--follow TRACE] OUT [SCHEDULE]\n"
                         "schedule lines: <delay ms from the previous press> <key>, e.g. \"250 Return\"\n");
    std::exit(2);
}

KeyCode keyCodeOf(Display *dpy, const std::string &name, const std::string &line)
{
    const KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol) {
        std::fprintf(stderr, "hvx_xtest_sender: unknown key name \"%s\" in line: %s\n", name.c_str(),
                     line.c_str());
        std::exit(2);
    }
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0) {
        std::fprintf(stderr, "hvx_xtest_sender: the keyboard has no key for \"%s\"\n", name.c_str());
        std::exit(2);
    }
    return code;
}

void sendKey(Display *dpy, KeyCode code, bool down)
{
    XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
}

// Asks for the raw key presses of every keyboard, which the X server sends
// to the root window with their time stamps. Returns the XInput opcode, or
// -1 when the server cannot do this.
int watchRawPresses(Display *dpy)
{
#ifdef HVX_SENDER_XI2
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error))
        return -1;
    int major = 2, minor = 0;
    if (XIQueryVersion(dpy, &major, &minor) != Success)
        return -1;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    return opcode;
#else
    (void)dpy;
    return -1;
#endif
}

// The raw presses received so far, in order: (key code, server time).
std::vector<std::pair<KeyCode, unsigned long>> rawPresses(Display *dpy, int opcode)
{
    std::vector<std::pair<KeyCode, unsigned long>> out;
#ifdef HVX_SENDER_XI2
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        XGenericEventCookie *cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(dpy, cookie))
            continue;
        if (cookie->evtype == XI_RawKeyPress) {
            const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
            out.emplace_back(static_cast<KeyCode>(raw->detail), raw->time);
        }
        XFreeEventData(dpy, cookie);
    }
#else
    (void)dpy;
    (void)opcode;
#endif
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const keyschedule::Arguments args = keyschedule::parseArguments(argc, argv, {}, usage);
    const double holdMs = args.holdMs;
    const double leadMs = args.leadMs;
    const std::vector<std::string> &positional = args.positional;

    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "hvx_xtest_sender: cannot open display \"%s\"\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "hvx_xtest_sender: the X server has no XTest extension\n");
        return 1;
    }

    const std::vector<keyschedule::Press> schedule = keyschedule::readScheduleArgument(positional, "hvx_xtest_sender");
    const std::vector<Press> presses = keyschedule::codePresses<KeyCode>(
        schedule, [dpy](const std::string &name, const std::string &key) { return keyCodeOf(dpy, name, key); });

    // The whole timetable, worked out before the first press.
    const std::vector<Event> events = keyschedule::timetable(keyschedule::pressTimes(schedule, leadMs), holdMs);

    const int xiOpcode = watchRawPresses(dpy);
    std::vector<long long> sentUs(presses.size(), 0);
    auto send = [&](std::size_t i, bool down) {
        const Press &p = presses[i];
        if (down) {
            for (KeyCode m : p.modifiers)
                sendKey(dpy, m, true);
            sentUs[i] = nowNs() / 1000;
            sendKey(dpy, p.code, true);
        } else {
            sendKey(dpy, p.code, false);
            for (auto m = p.modifiers.rbegin(); m != p.modifiers.rend(); ++m)
                sendKey(dpy, *m, false);
        }
        XFlush(dpy);
    };
    XSync(dpy, False);
    if (!args.follow.empty()) {
        keyschedule::followOnsets(args.follow, schedule, holdMs, send);
    } else {
        for (const Event &e : events) {
            sleepUntil(e.atNs);
            send(e.press, e.down);
        }
    }
    XSync(dpy, False);

    // Each press's own stamp: the next raw press of its key code.
    std::vector<long long> serverMs(presses.size(), -1);
    if (xiOpcode >= 0) {
        const auto raw = rawPresses(dpy, xiOpcode);
        std::size_t next = 0;
        for (std::size_t i = 0; i < presses.size(); ++i) {
            std::size_t j = next;
            while (j < raw.size() && raw[j].first != presses[i].code)
                ++j;
            if (j == raw.size())
                break;
            serverMs[i] = static_cast<long long>(raw[j].second);
            next = j + 1;
        }
    }
    XCloseDisplay(dpy);

    std::FILE *out = std::fopen(positional[0].c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "hvx_xtest_sender: cannot write %s: %s\n", positional[0].c_str(),
                     std::strerror(errno));
        return 1;
    }
    for (std::size_t i = 0; i < presses.size(); ++i)
        std::fprintf(out, "press %lld %s %lld\n", sentUs[i], presses[i].key.c_str(), serverMs[i]);
    std::fclose(out);
    return 0;
}
