#!/usr/bin/env bash
# Every window of the real program, run as a native Wayland client in a
# headless sway, shows exactly its own caption as its title, is an xdg-shell
# window and carries the desktop entry's app id (io.github.huevex, the name
# of resources/desktop/io.github.huevex.desktop): the main window, the
# version dialog (Ctrl+V), the warning box of F1 when the help file is
# missing, the statistics window (Ctrl+T), the results dialog after a game,
# the registration dialog (Ctrl+R) and the policy box (Alt+S) in front of it.
# The main window's frame is the compositor's (sway decorates windows), and
# showing it did not load Mesa's EGL, DRI driver or LLVM into the game.
# Usage: wayland_captions.sh path/to/huevex path/to/HVX.chm
# Skips (77) when sway, wtype, grim or Qt's Wayland plugin is missing. With
# HVX_SHOT_DIR set, a picture of the output is saved for each window.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

desktop_file=$(dirname "$0")/../../resources/desktop/$HVX_APP_ID.desktop
[ -f "$desktop_file" ] || hvx_fail "the desktop entry is not there: $desktop_file"
module=$(dirname "$1")/libhuevex-stats.so
[ -f "$module" ] || hvx_fail "the chart module is not beside the program: $module"
cp "$module" "$HVX_PROG_DIR/"
wl_give "$HVX_PROG_DIR/libhuevex-stats.so"

hvx_start_game
hvx_focus_game
wl_expect_window '^Huevex' 'Huevex !!!   Ver 2.00β [ 5分バージョン ]'
hvx_screenshot main
# Nothing but the game's own windows: no Xwayland, no other client.
others=$(wl_views | awk -F'\t' -v id="$HVX_APP_ID" '$1 != id')
[ -z "$others" ] || hvx_fail "the compositor shows windows that are not the game's: $others"
# sway decorates windows itself: the main window's frame is the
# compositor's, and the game has not loaded Mesa's EGL, its DRI driver or
# LLVM just to learn whether it could draw one itself.
border=$(wl_run swaymsg -r -t get_tree | "$HVX_WL_PYTHON" -c '
import json, sys
def walk(n):
    if n.get("app_id") == sys.argv[1]:
        print(n.get("border")); sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))' "$HVX_APP_ID")
[ -n "$border" ] && [ "$border" != csd ] || hvx_fail "the main window's frame is \"$border\", not the compositor's"
game_pid=$(wl_view '^Huevex' | cut -f8)
loaded=$(grep -oE '[^/]*(swrast_dri|libEGL_mesa|libLLVM)[^/ ]*$' "/proc/$game_pid/maps" | sort -u | paste -sd' ' -) || true
[ -z "$loaded" ] || hvx_fail "the game loaded $loaded to show its window, although the compositor decorates it"

# ---- The version dialog, and the warning box of F1 without the help file -------
hvx_walk_version_and_help_box wl_expect_window

# ---- The statistics window ---------------------------------------------------
hvx_focus_game
hvx_key ctrl+t
wl_expect_window '成績と統計' '成績と統計'
hvx_wait_trace stats-paint 1
hvx_screenshot stats
hvx_key Escape
hvx_wait_window_gone '成績と統計'

# ---- The results dialog after a game without answers -------------------------
hvx_focus_game
hvx_start_round
hvx_key Tab
hvx_wait_game_end 1
wl_expect_window 'ゲーム結果' 'ゲーム結果'
hvx_screenshot results

# ---- The registration dialog and the policy box in front of it ---------------
hvx_walk_registration_dialogs wl_expect_window

hvx_focus_game
hvx_quit_game
[ ! -s "$HVX_OPEN_LOG" ] || hvx_fail "the opener was asked to open: $(paste -sd'|' "$HVX_OPEN_LOG")"
hvx_note "ok"
