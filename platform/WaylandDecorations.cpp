/*
 * Finds out over a throwaway Wayland connection whether the compositor can decorate windows, and
 * if so sets an environment variable for Qt. The two public functions share a flag that records
 * who set the variable, so the later call removes only a value set here and leaves a user's own in
 * place.
 */
#include "platform/WaylandDecorations.h"

#include <QGuiApplication>

#include <wayland-client.h>

#include <cstring>

namespace platform {

namespace {

constexpr char kVariable[] = "QT_WAYLAND_DISABLE_WINDOWDECORATION";
bool g_setByUs = false;

// Whether the compositor at WAYLAND_DISPLAY offers the decoration manager.
bool CompositorDecorates()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool offered = false;
    wl_registry *registry = wl_display_get_registry(display);
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool *>(data) = true;
        },
        [](void *, wl_registry *, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &offered);
    // The compositor's globals arrive as events, so offered stays false until this round trip has
    // dispatched them. A failed round trip counts as no decorations.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}

} // namespace

bool skipClientDecorationsWhereServerDecorates()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || qEnvironmentVariableIsSet(kVariable))
        return false;
    if (!CompositorDecorates())
        return false;
    qputenv(kVariable, "1");
    g_setByUs = true;
    return true;
}

void forgetDecorationSetting()
{
    if (g_setByUs)
        qunsetenv(kVariable);
    g_setByUs = false;
}

} // namespace platform
