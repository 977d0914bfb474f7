#!/usr/bin/env bash
# Every window of the real program shows exactly its own caption as its title
# (_NET_WM_NAME and WM_NAME), with nothing such as the program's name added:
# the main window, the version dialog (Ctrl+V), the warning box of F1 when
# the help file is missing, the results dialog after a game, the
# registration dialog (Ctrl+R) and the policy box (Alt+S) in front of it.
# Every window's WM_CLASS names the program as the desktop entry's
# StartupWMClass expects, so desktops group them under the entry "Huevex!".
# Usage: x11_captions.sh path/to/huevex path/to/HVX.chm
# With HVX_SHOT_DIR set, a screenshot of each window is saved there.
source "$(dirname "$0")/lib.sh"
hvx_init "$@"

desktop_file=$(dirname "$0")/../../resources/desktop/io.github.huevex.desktop
[ -f "$desktop_file" ] || hvx_fail "the desktop entry is not there: $desktop_file"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
[ -n "$wm_class" ] || hvx_fail "the desktop entry names no StartupWMClass"
command -v xprop >/dev/null 2>&1 || hvx_fail "xprop is missing (scripts/deps.sh installs x11-utils)"

# xprop_value WINDOW PROPERTY: the property's value as xprop prints it
# (strings in double quotes, separated by ", "), read in UTF-8.
xprop_value()
{
    LC_ALL=C.UTF-8 xprop -id "$1" -notype "$2" | sed -n "s/^$2 = //p"
}

# expect_window WINDOW CAPTION: the window's titles are exactly CAPTION and
# its WM_CLASS is the desktop entry's.
expect_window()
{
    local win=$1 caption=$2 got
    got=$(xprop_value "$win" _NET_WM_NAME)
    [ "$got" = "\"$caption\"" ] \
        || hvx_fail "the window \"$caption\" shows _NET_WM_NAME [$got], expected exactly [\"$caption\"]"
    got=$(xprop_value "$win" WM_NAME)
    [ "$got" = "\"$caption\"" ] \
        || hvx_fail "the window \"$caption\" has WM_NAME [$got], expected exactly [\"$caption\"]"
    got=$(xprop_value "$win" WM_CLASS)
    [ "$got" = "\"$wm_class\", \"$wm_class\"" ] \
        || hvx_fail "the window \"$caption\" has WM_CLASS [$got], expected [\"$wm_class\", \"$wm_class\"] (the desktop entry's StartupWMClass)"
    hvx_note "\"$caption\": title and WM_CLASS ($wm_class) as expected"
}

# expect_caption PATTERN CAPTION: waits for the window whose title matches
# PATTERN (without anchors, so a title with something added still matches)
# and checks its titles are exactly CAPTION.
expect_caption()
{
    hvx_wait_window "$1"
    expect_window "$(hvx_window_id "$1")" "$2"
}

hvx_make_program_folder
hvx_start_game
hvx_focus_game
expect_window "$HVX_WIN" 'Huevex !!!   Ver 2.00β [ 5分バージョン ]'
hvx_screenshot main

# ---- The version dialog, and the warning box of F1 without the help file -------
hvx_walk_version_and_help_box expect_caption

# ---- The results dialog after one game ---------------------------------------
hvx_focus_game
hvx_start_round
hvx_answer_right 3
hvx_key Tab
hvx_wait_game_end 1
expect_caption 'ゲーム結果' 'ゲーム結果'
hvx_screenshot results

# ---- The registration dialog and the policy box in front of it --------------
hvx_walk_registration_dialogs expect_caption

hvx_focus_game
hvx_quit_game
[ ! -s "$HVX_OPEN_LOG" ] || hvx_fail "the opener was asked to open: $(paste -sd'|' "$HVX_OPEN_LOG")"
hvx_note "ok"
