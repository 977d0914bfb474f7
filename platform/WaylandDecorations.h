#pragma once

// Under Wayland, Qt asks its EGL integration whether it could draw window
// decorations itself before it shows the first window, and so loads Mesa's
// EGL, its DRI driver and LLVM with it: most of a window's start-up, for a
// program that draws with the CPU alone. A compositor that decorates windows
// itself (the xdg-decoration protocol) never needs decorations from the
// client, so there the check is skipped (Qt's QT_WAYLAND_DISABLE_WINDOWDECORATION),
// and the window looks the same. Elsewhere nothing changes.
namespace platform {

// Before the first window is shown: asks the compositor (its own short
// connection) whether it decorates windows, and if so has Qt skip the
// check. Does nothing off Wayland or when the variable is set already.
// True when it set it.
bool skipClientDecorationsWhereServerDecorates();

// After the first window is shown (Qt has read the setting by then): takes
// the setting back out of the environment, so that programs started from
// the game (the help viewer, the browser) do not inherit it.
void forgetDecorationSetting();

} // namespace platform
