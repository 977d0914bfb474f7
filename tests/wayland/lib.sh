# Helpers for the tests that run the real game as a native Wayland client in
# a private headless sway. They build on the X tests' helpers (tests/x11/
# lib.sh: waits, the trace, the score file, the stand-in opener, reading the
# question off the screen, playing a round) and put the Wayland tools in
# place of the X ones:
#
#   hvx_init HUEVEX HVX_CHM   checks the tools (skips with 77 when sway or
#                             its tools are missing), makes a work folder
#                             owned by the user the compositor runs as, and
#                             starts sway (output HEADLESS-1, no Xwayland)
#   hvx_start_game            starts the game (QT_QPA_PLATFORM=wayland) and
#                             waits for its window in the compositor's tree
#   hvx_focus_game            focuses its window; Delete proves keys arrive
#   hvx_key KEY...            xdotool-style keys ("Return", "ctrl+q") sent
#                             through the virtual-keyboard protocol (wtype)
#   hvx_hold KEY MS           holds KEY down for MS milliseconds
#   hvx_screenshot NAME       grim's picture of the output in $HVX_SHOT_DIR
#   wl_views                  one line per window: app_id, shell, focused,
#                             x, y, width, height of the client area, pid,
#                             the compositor's id, title
#   wl_expect_window NAME CAPTION  the window's exact title, xdg-shell and
#                             the desktop entry's app id
#   wl_run COMMAND...         runs COMMAND as the compositor's user, in the
#                             compositor's session
#   wl_start_session          the runtime folder and sway, for a work folder
#                             made by the caller (scripts/bench.sh)
#
# sway refuses to run as root, so under root the compositor, the game and
# every client run as the user "nobody" (HVX_WL_USER to choose another),
# with a runtime folder of mode 0700 owned by that user. HVX_WL_SCALE sets
# the output's scale (default 1).

source "$(dirname "${BASH_SOURCE[0]}")/../x11/lib.sh"

HVX_SWAY_PID=""
HVX_KEEPER_PID=""
HVX_WL_RUNTIME=""
HVX_WAYLAND_DISPLAY=""
HVX_SWAYSOCK=""
HVX_WL_AS=()
HVX_WL_SCALE=${HVX_WL_SCALE:-1}
HVX_APP_ID=io.github.huevex
HVX_SERVER_LOG=sway.log
# The system's Python reads sway's tree: a version manager's shim in front
# of it on PATH can take seconds to start on a busy machine.
HVX_WL_PYTHON=/usr/bin/python3
[ -x "$HVX_WL_PYTHON" ] || HVX_WL_PYTHON=python3

wl_cleanup()
{
    local rc=$? pid
    set +e
    for pid in "$HVX_GAME_PID" "$HVX_KEEPER_PID" "$HVX_SWAY_PID"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    HVX_GAME_PID=""
    (exit "$rc")
    hvx_cleanup
}

# The tools a test needs; missing ones skip the test (77), as the compositor
# is an optional part of the set-up on machines that only run X.
wl_need_tools()
{
    local t missing=()
    for t in sway swaymsg wtype grim setpriv "$HVX_WL_PYTHON" perl; do
        command -v "$t" >/dev/null 2>&1 || missing+=("$t")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "$HVX_TEST_NAME: SKIP: missing ${missing[*]} (scripts/deps.sh installs sway, wtype, grim and qt6-wayland)"
        exit 77
    fi
    if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
        echo "$HVX_TEST_NAME: SKIP: Qt's Wayland plugin is not installed (Debian qt6-wayland)"
        exit 77
    fi
}

# Who runs the compositor and its clients: the caller, or under root an
# unprivileged user, with setpriv so that the process keeps its id.
wl_choose_user()
{
    if [ "$(id -u)" -ne 0 ]; then
        HVX_WL_AS=()
        return 0
    fi
    local user=${HVX_WL_USER:-nobody}
    id -u "$user" >/dev/null 2>&1 || hvx_fail "the user $user to run the compositor as does not exist"
    HVX_WL_AS=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
    chown -R "$user:$(id -gn "$user")" "$HVX_WORK"
}

# wl_env: the environment every process in the session gets: the home of
# its own that wl_start_session made (hvx_private_home: every XDG folder, the
# time zone UTC), with the session's runtime folder, display and sway socket.
wl_env()
{
    printf '%s\n' "${HVX_HOME_ENV[@]}" | grep -v '^XDG_RUNTIME_DIR='
    printf '%s\n' XDG_RUNTIME_DIR="$HVX_WL_RUNTIME" WAYLAND_DISPLAY="$HVX_WAYLAND_DISPLAY" \
        SWAYSOCK="$HVX_SWAYSOCK"
}

# wl_run COMMAND...: COMMAND as the session's user with the session's
# environment and the caller's PATH.
wl_run()
{
    local envs
    mapfile -t envs < <(wl_env)
    "${HVX_WL_AS[@]}" env -i "${envs[@]}" PATH="$PATH" "$@"
}

hvx_init()
{
    hvx_take_program "$@"
    wl_need_tools
    # Directly under /tmp: the runtime folder's sockets need a short path.
    HVX_WORK=$(mktemp -d /tmp/hvx-wl.XXXXXX)
    trap wl_cleanup EXIT
    trap 'exit 130' INT TERM
    hvx_need_exec_folder "$HVX_WORK" || hvx_fail "the game cannot be run from the work folder, which must be directly under /tmp for the sockets' short paths"
    HVX_TRACE=$HVX_WORK/trace.log
    HVX_OPEN_LOG=$HVX_WORK/open.log
    hvx_make_program_folder
    hvx_make_stand_ins
    wl_start_session
}

# wl_start_session: the runtime and home folders in HVX_WORK, handed to the
# compositor's user with everything already in HVX_WORK, and sway.
wl_start_session()
{
    chmod 755 "$HVX_WORK"
    HVX_WL_RUNTIME=$HVX_WORK/runtime
    mkdir -p "$HVX_WL_RUNTIME"
    chmod 700 "$HVX_WL_RUNTIME"
    hvx_private_home "$HVX_WORK/home"
    wl_choose_user
    wl_start_sway
}

wl_sway_up_or_gone()
{
    ! kill -0 "$HVX_SWAY_PID" 2>/dev/null && return 0
    local display
    display=$(cd "$HVX_WL_RUNTIME" && ls wayland-[0-9] wayland-[0-9][0-9] 2>/dev/null | head -n 1)
    [ -S "$HVX_SWAYSOCK" ] && [ -n "$display" ] || return 1
    HVX_WAYLAND_DISPLAY=$display
    wl_run swaymsg -t get_version >/dev/null 2>&1
}

# Starts sway with the headless back end and the pixman renderer, one output
# of 1024 x 768 logical pixels at HVX_WL_SCALE, no bar and no Xwayland, so that only native
# Wayland clients can show a window. A virtual keyboard stays present for the
# whole session (an idle wtype): without any keyboard the seat has none to
# offer, and a client would only get one when the first key arrives, too
# late for that key.
wl_start_sway()
{
    cat >"$HVX_WORK/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 resolution $((1024 * HVX_WL_SCALE))x$((768 * HVX_WL_SCALE)) position 0 0 scale $HVX_WL_SCALE
focus_follows_mouse no
EOF
    # sway makes its IPC socket where SWAYSOCK says; the display's socket
    # is the first free name in the runtime folder.
    HVX_SWAYSOCK=$HVX_WL_RUNTIME/sway-ipc.sock
    local envs
    mapfile -t envs < <(wl_env | grep -v '^WAYLAND_DISPLAY=')
    (
        cd "$HVX_WORK"
        exec "${HVX_WL_AS[@]}" env -i "${envs[@]}" PATH="$PATH" \
            WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
            sway -c "$HVX_WORK/sway.conf"
    ) >"$HVX_WORK/sway.log" 2>&1 &
    HVX_SWAY_PID=$!
    if ! hvx_until "$HVX_WAIT" wl_sway_up_or_gone; then
        hvx_fail "sway did not answer within $HVX_WAIT s"
    fi
    kill -0 "$HVX_SWAY_PID" 2>/dev/null || hvx_fail "sway ended at its start"
    mapfile -t envs < <(wl_env)
    "${HVX_WL_AS[@]}" env -i "${envs[@]}" PATH="$PATH" wtype -s 2000000000 >>"$HVX_WORK/sway.log" 2>&1 &
    HVX_KEEPER_PID=$!
}

# wl_views: the windows in sway's tree, one a line, tab-separated:
#   app_id shell focused x y width height pid con_id title
# x, y, width and height are the client area's, in the output's logical
# pixels; con_id is the compositor's name for the window.
wl_views()
{
    wl_run swaymsg -r -t get_tree | "$HVX_WL_PYTHON" -c '
import json, sys
def walk(n):
    if n.get("type") in ("con", "floating_con") and n.get("shell"):
        r, w = n["rect"], n.get("window_rect") or {"x": 0, "y": 0, "width": 0, "height": 0}
        print("\t".join(str(v) for v in (n.get("app_id"), n.get("shell"), int(bool(n.get("focused"))),
              r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"], n.get("pid"), n.get("id"),
              (n.get("name") or "").replace("\t", " "))))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}

# wl_view NAME: the line of wl_views of the first window whose title matches
# the extended regular expression NAME.
wl_view()
{
    wl_views | awk -F'\t' -v re="$1" '$10 ~ re { print; exit }'
}

hvx_window_named() { [ -n "$(wl_view "$1")" ]; }

# hvx_window_id NAME: the title of the first window matching NAME (windows
# have no ids outside the compositor; the title names them for swaymsg).
hvx_window_id() { wl_view "$1" | cut -f10; }

hvx_find_window()
{
    HVX_WIN=$(wl_view '^Huevex' | cut -f10)
    [ -n "$HVX_WIN" ]
}

# wl_focus NAME: focuses the window whose title matches NAME exactly.
wl_focus()
{
    local id
    id=$(wl_view "$1" | cut -f9)
    [ -n "$id" ] || hvx_fail "no window named \"$1\" to give the focus to"
    wl_run swaymsg "[con_id=$id] focus" >/dev/null || hvx_fail "sway could not focus the window named \"$1\""
}

hvx_focus_window() { wl_focus "$1"; }

# The compositor focuses a new window by itself; hvx_focus_game (which then
# checks that keys arrive) makes sure the main window has it.
hvx_give_focus() { wl_focus '^Huevex'; }

# wl_key_args KEY: wtype's arguments for one xdotool-style key such as
# "ctrl+shift+Tab": modifiers pressed around the key.
wl_key_args()
{
    local combo=$1 mods=() mod
    while [[ "$combo" == *+?* ]]; do
        mod=${combo%%+*}
        combo=${combo#*+}
        case "$mod" in
            ctrl) mods+=(ctrl) ;;
            shift) mods+=(shift) ;;
            alt) mods+=(alt) ;;
            *) hvx_fail "unknown modifier \"$mod\" in the key \"$1\"" ;;
        esac
    done
    for mod in "${mods[@]}"; do printf '%s\n' -M "$mod"; done
    printf '%s\n' -k "$combo"
    for mod in "${mods[@]}"; do printf '%s\n' -m "$mod"; done
}

hvx_key()
{
    local k args=() one
    for k in "$@"; do
        mapfile -t one < <(wl_key_args "$k")
        args+=("${one[@]}")
    done
    wl_run wtype "${args[@]}" || hvx_fail "wtype could not send the keys: $*"
}

# hvx_hold KEY MS: presses KEY, keeps it down for MS milliseconds (the
# client's key repeat runs meanwhile) and releases it.
hvx_hold() { wl_run wtype -P "$1" -s "$2" -p "$1" || hvx_fail "wtype could not hold $1"; }

# hvx_type TEXT: types TEXT as the keys that make it.
hvx_type() { wl_run wtype -d 20 "$1" || hvx_fail "wtype could not type [$1]"; }

# Starts the game in its private folder as a native Wayland client, with the
# session's environment, the trace file and the stand-in opener first on
# PATH (HVX_GAME_PATH replaces that PATH). HVX_GAME_ENV may add variables,
# and the array HVX_GAME_ARGS arguments.
hvx_start_game()
{
    local envs extra=()
    mapfile -t envs < <(wl_env)
    [ -z "${HVX_GAME_ENV:-}" ] || read -r -a extra <<<"$HVX_GAME_ENV"
    (
        cd "$HVX_PROG_DIR"
        exec "${HVX_WL_AS[@]}" env -i "${envs[@]}" QT_QPA_PLATFORM=wayland \
            PATH="${HVX_GAME_PATH:-$HVX_WORK/bin:$PATH}" HVX_TRACE_FILE="$HVX_TRACE" \
            ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
            "${extra[@]}" ./huevex "${HVX_GAME_ARGS[@]}"
    ) >>"$HVX_WORK/game.log" 2>&1 &
    HVX_GAME_PID=$!
    HVX_GAME_RC=""
    HVX_WIN_X=""
    if ! hvx_until "$HVX_WAIT" hvx_game_gone_or_window; then
        hvx_fail "the game window did not appear within $HVX_WAIT s"
    fi
    hvx_game_gone && hvx_fail "the game ended before showing its window"
    if ! hvx_until "$HVX_WAIT" test -s "$HVX_TRACE"; then
        hvx_fail "the game wrote nothing to the trace file named by HVX_TRACE_FILE ($HVX_TRACE)"
    fi
}

hvx_window_origin()
{
    local view
    view=$(wl_view '^Huevex')
    [ -n "$view" ] || hvx_fail "could not find the game window in the compositor's tree"
    HVX_WIN_X=$(cut -f4 <<<"$view")
    HVX_WIN_Y=$(cut -f5 <<<"$view")
}

# hvx_screen_file: grim's picture of the whole output, as a binary PPM.
hvx_screen_file()
{
    wl_run grim -t ppm "$HVX_WORK/screen.ppm" || hvx_fail "grim could not take a picture of the output"
    echo "$HVX_WORK/screen.ppm"
}

hvx_screenshot()
{
    [ -n "${HVX_SHOT_DIR:-}" ] || return 0
    mkdir -p "$HVX_SHOT_DIR"
    wl_run grim "$HVX_WORK/shot.png" || hvx_fail "grim could not take a picture of the output"
    cp "$HVX_WORK/shot.png" "$HVX_SHOT_DIR/$1.png"
    hvx_note "screenshot $HVX_SHOT_DIR/$1.png"
}

# wl_expect_window NAME CAPTION: the window whose title matches NAME shows
# exactly CAPTION, is a native xdg-shell window and carries the desktop
# entry's app id.
wl_expect_window()
{
    hvx_wait_window "$1"
    local view app shell title
    view=$(wl_view "$1")
    app=$(cut -f1 <<<"$view")
    shell=$(cut -f2 <<<"$view")
    title=$(cut -f10 <<<"$view")
    [ "$title" = "$2" ] || hvx_fail "the window \"$2\" shows the title [$title], expected exactly [$2]"
    [ "$shell" = xdg_shell ] || hvx_fail "the window \"$2\" is a $shell window, expected a native xdg_shell one"
    [ "$app" = "$HVX_APP_ID" ] || hvx_fail "the window \"$2\" has the app id [$app], expected [$HVX_APP_ID]"
    hvx_note "\"$2\": title, xdg_shell and app id $app as expected"
}

# wl_give FILE...: hands files the test wrote to the session's user, so the
# game can rewrite them.
wl_give()
{
    [ "$(id -u)" -eq 0 ] || return 0
    chown --reference="$HVX_WORK/home" "$@"
}
