// Sends key presses to a Wayland compositor through the virtual-keyboard
// protocol on a fixed schedule, the way hvx_xtest_sender does under X, and
// writes down when each press went out and the time stamp it carried.
//
// Usage: hvx_wl_key_sender [--hold MS] [--lead MS] [--stamp-step MS] [--follow TRACE] OUT [SCHEDULE]
//
// The schedule (a file, or standard input when none or "-" is named) is
// described in KeySchedule.h; keys are XKB key names (Return, space, q).
// Each key is held for --hold ms (default 30), but never for more than half
// the gap to the next press; the schedule starts --lead ms (default 20)
// after the keyboard is ready. With --follow TRACE each press goes out its
// delay after the onset of the next word a study session writes to TRACE
// (see KeySchedule.h).
//
// A virtual keyboard gives each key event the time stamp its client sends,
// and the compositor hands that stamp on to the focused window as the key's
// own time. This sender stamps each event with CLOCK_MONOTONIC in
// milliseconds, the clock a real keyboard's events are stamped with, read
// just before the event goes out. With --stamp-step MS the presses are
// stamped MS apart instead, whenever they are really sent, so a test can
// tell intervals taken from the stamps from intervals the program measured
// itself.
//
// OUT receives one line a press:   press <us> <key> <stamp ms>
// where <us> is CLOCK_MONOTONIC in microseconds read just before the press
// went out, and <stamp ms> the time stamp it carried, cut to 32 bits.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KeySchedule.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

using keyschedule::Event;
using keyschedule::nowNs;
using keyschedule::sleepUntil;

constexpr const char *kProgram = "hvx_wl_key_sender";

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::exit(1);
}

[[noreturn]] void usage(const char *message)
{
    if (message)
        std::fprintf(stderr, "%s: %s\n", kProgram, message);
    std::fprintf(stderr, "usage: %s [--hold MS] [--lead MS] [--stamp-step MS] [--follow TRACE] OUT [SCHEDULE]\n"
                         "schedule lines: <delay ms from the previous press> <key>, e.g. \"250 Return\"\n",
                 kProgram);
    std::exit(2);
}

struct Globals {
    wl_seat *seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *manager = nullptr;
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *g = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        g->manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

// The US keymap of the evdev rules, as text in a memory file.
struct Keymap {
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    int fd = -1;
    uint32_t size = 0;
};

Keymap makeKeymap()
{
    Keymap k;
    k.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!k.context)
        fail("cannot make an XKB context");
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = "us";
    k.keymap = xkb_keymap_new_from_names(k.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!k.keymap)
        fail("cannot compile the US keymap (are the XKB data files installed?)");
    char *text = xkb_keymap_get_as_string(k.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        fail("cannot write the keymap as text");
    k.size = static_cast<uint32_t>(std::strlen(text) + 1);
    k.fd = memfd_create("hvx-keymap", MFD_CLOEXEC);
    if (k.fd < 0 || write(k.fd, text, k.size) != static_cast<ssize_t>(k.size))
        fail(std::string("cannot hand over the keymap: ") + std::strerror(errno));
    std::free(text);
    return k;
}

// The evdev code of the key that gives NAME on the keymap's first level.
uint32_t evdevCode(const Keymap &k, const std::string &name, const std::string &line)
{
    const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
        fail("unknown key name \"" + name + "\" in: " + line);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(k.keymap); code <= xkb_keymap_max_keycode(k.keymap);
         ++code) {
        const xkb_keysym_t *syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(k.keymap, code, 0, 0, &syms) > 0 && syms[0] == sym)
            return code - 8; // XKB key codes are evdev codes plus 8
    }
    fail("the keymap has no key for \"" + name + "\"");
}

using Press = keyschedule::CodedPress<uint32_t>;

} // namespace

int main(int argc, char **argv)
{
    const keyschedule::Arguments args = keyschedule::parseArguments(argc, argv, {{"--stamp-step", 0.0}}, usage);
    const double holdMs = args.holdMs;
    const double leadMs = args.leadMs;
    const double stampStepMs = args.number("--stamp-step");
    const std::vector<std::string> &positional = args.positional;

    const std::vector<keyschedule::Press> schedule = keyschedule::readScheduleArgument(positional, kProgram);

    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        fail("cannot connect to the Wayland display (WAYLAND_DISPLAY, XDG_RUNTIME_DIR)");
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat)
        fail("the compositor offers no seat");
    if (!globals.manager)
        fail("the compositor does not offer the virtual-keyboard protocol");

    const Keymap keymap = makeKeymap();
    const std::vector<Press> presses = keyschedule::codePresses<uint32_t>(
        schedule, [&keymap](const std::string &name, const std::string &key) { return evdevCode(keymap, name, key); });

    zwp_virtual_keyboard_v1 *keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap.fd, keymap.size);
    wl_display_roundtrip(display);

    // The modifiers follow the keys through a state of the same keymap.
    xkb_state *state = xkb_state_new(keymap.keymap);
    std::vector<long long> sentUs(presses.size(), 0);
    std::vector<uint32_t> stamps(presses.size(), 0);
    long long firstStampMs = -1;
    std::size_t pressed = 0;
    auto send = [&](uint32_t code, bool down, uint32_t stamp) {
        zwp_virtual_keyboard_v1_key(keyboard, stamp, code,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    };

    auto event = [&](std::size_t i, bool down) {
        const Press &p = presses[i];
        const long long now = nowNs();
        uint32_t stamp = static_cast<uint32_t>(now / 1000000);
        if (stampStepMs > 0) {
            if (firstStampMs < 0)
                firstStampMs = now / 1000000;
            // A release carries its press's stamp plus the time it was held.
            stamp = static_cast<uint32_t>(firstStampMs + static_cast<long long>(stampStepMs * pressed));
            if (!down)
                stamp = stamps[i] + 1;
        }
        if (down) {
            for (uint32_t m : p.modifiers)
                send(m, true, stamp);
            sentUs[i] = now / 1000;
            stamps[i] = stamp;
            send(p.code, true, stamp);
            ++pressed;
        } else {
            send(p.code, false, stamp);
            for (auto m = p.modifiers.rbegin(); m != p.modifiers.rend(); ++m)
                send(*m, false, stamp);
        }
        wl_display_flush(display);
    };
    if (!args.follow.empty()) {
        keyschedule::followOnsets(args.follow, schedule, holdMs, event);
    } else {
        for (const Event &e : keyschedule::timetable(keyschedule::pressTimes(schedule, leadMs), holdMs)) {
            sleepUntil(e.atNs);
            event(e.press, e.down);
        }
    }
    wl_display_roundtrip(display);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    // Everything is given back, so that a sanitizer build finds no leak.
    xkb_state_unref(state);
    xkb_keymap_unref(keymap.keymap);
    xkb_context_unref(keymap.context);
    close(keymap.fd);
    zwp_virtual_keyboard_manager_v1_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);

    std::FILE *out = std::fopen(positional[0].c_str(), "w");
    if (!out)
        fail("cannot write " + positional[0] + ": " + std::strerror(errno));
    for (std::size_t i = 0; i < presses.size(); ++i)
        std::fprintf(out, "press %lld %s %u\n", sentUs[i], presses[i].key.c_str(), stamps[i]);
    std::fclose(out);
    return 0;
}
