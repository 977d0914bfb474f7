#!/usr/bin/env bash
# F1 in the real game with the real opener: the game hands HVX.chm (in a
# folder whose name holds a blank, "#" and Japanese) to the desktop's opener,
# xdg-open, which with no desktop session running finds the viewer for
# compiled HTML help that scripts/deps.sh installs, kchmviewer: the player's
# own mimeapps.list (in the game's private home) names it as the default for
# the help's type, so that no other viewer in the machine's MIME tables and
# no setting of the machine's is taken instead. The viewer's window shows
# the help's title, its process was handed the very file beside the program,
# and Ctrl+Q closes it while the game goes on. No stand-in is put on the
# game's PATH.
# Skips (77) when xdg-open or kchmviewer is not installed.
# Usage: x11_help_viewer.sh path/to/huevex path/to/HVX.chm
# With HVX_SHOT_DIR set, a screenshot of the help in the viewer is saved there.
source "$(dirname "$0")/lib.sh"

# The game's PATH: the caller's own, so the opener found is the system's.
HVX_GAME_PATH=$PATH
for tool in xdg-open xdg-mime kchmviewer; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "x11_help_viewer: SKIP: $tool is not installed (scripts/deps.sh installs xdg-utils and kchmviewer)"
        exit 77
    fi
done

hvx_init "$@"

help_mime=application/vnd.ms-htmlhelp
help_title='Huevex! ヘルプ'
viewer_pid=""

# The viewer outlives nothing: it is closed when the test ends however it ends.
stop_viewer()
{
    if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
        kill "$viewer_pid" 2>/dev/null || true
    fi
}
trap 'rc=$?; stop_viewer; (exit "$rc"); hvx_cleanup' EXIT

# in_game_env COMMAND...: runs COMMAND in the environment the game gets
# (its private home and configuration folders, no desktop session).
in_game_env()
{
    env -i "${HVX_X11_ENV[@]}" PATH="$HVX_GAME_PATH" "$@"
}

# find_viewer: the visible kchmviewer window showing the help, in VIEWER_WIN.
find_viewer()
{
    local w
    VIEWER_WIN=""
    for w in $(xdotool search --onlyvisible --class kchmviewer 2>/dev/null); do
        case "$(xdotool getwindowname "$w" 2>/dev/null)" in
            *"$help_title"*)
                VIEWER_WIN=$w
                return 0
                ;;
        esac
    done
    return 1
}

viewer_gone() { ! kill -0 "$viewer_pid" 2>/dev/null; }

hvx_make_program_folder
mkdir -p "$HVX_WORK/home/config"
printf '[Default Applications]\n%s=kchmviewer.desktop\n' "$help_mime" >"$HVX_WORK/home/config/mimeapps.list"
hvx_start_game
hvx_focus_game

# What xdg-open will do with the file, asked the way it asks: the file's
# type, then the desktop file that opens that type by default.
filetype=$(in_game_env xdg-mime query filetype "$HVX_PROG_DIR/HVX.chm" | sed 's/;.*//') || true
[ "$filetype" = "$help_mime" ] \
    || hvx_fail "xdg-mime tells the help file's type as [$filetype], expected [$help_mime] (is the \"file\" program installed?)"
default_app=$(in_game_env xdg-mime query default "$help_mime") || true
[ "$default_app" = kchmviewer.desktop ] \
    || hvx_fail "xdg-mime's default for $help_mime is [$default_app], expected [kchmviewer.desktop]"

hvx_key F1
if ! hvx_until "$HVX_WAIT" find_viewer; then
    hvx_screenshot no-viewer
    hvx_fail "no kchmviewer window titled \"$help_title\" appeared within $HVX_WAIT s of F1"
fi
hvx_window_named 'ヘルプ実行失敗' && hvx_fail "F1 showed \"ヘルプ実行失敗\" although the help file is there"
hvx_note "viewer window: $(xdotool getwindowname "$VIEWER_WIN")"

# The viewer was handed the file beside the program, its path whole.
viewer_pid=$(xdotool getwindowpid "$VIEWER_WIN" 2>/dev/null) || true
[ -n "$viewer_pid" ] || hvx_fail "the viewer's window names no process (_NET_WM_PID)"
mapfile -d '' -t viewer_args <"/proc/$viewer_pid/cmdline"
[ "${viewer_args[*]: -1}" = "$HVX_PROG_DIR/HVX.chm" ] \
    || hvx_fail "the viewer was started as [${viewer_args[*]}], expected its last argument to be [$HVX_PROG_DIR/HVX.chm]"
hvx_screenshot help-viewer

# With no desktop session, xdg-open runs the viewer and waits for it; the
# game watches that opener without waiting for it itself, and reaps it when
# it ends: a game with no child left (none ended and not yet reaped) has
# handled the opener's end, and shown right then any box about it.
opener_reaped() { [ -z "$(ps -o pid= --ppid "$HVX_GAME_PID")" ]; }

# Ctrl+Q closes the viewer; the game is still there and takes keys.
xdotool windowfocus --sync "$VIEWER_WIN" 2>/dev/null || xdotool windowfocus "$VIEWER_WIN"
hvx_key ctrl+q
if ! hvx_until "$HVX_WAIT" viewer_gone; then
    hvx_fail "the viewer did not close within $HVX_WAIT s of Ctrl+Q"
fi
viewer_pid=""
hvx_until "$HVX_WAIT" opener_reaped || hvx_fail "xdg-open did not end with the viewer"
hvx_game_gone && hvx_fail "the game ended with the viewer"
# The opener ended well with the viewer: the game says nothing of it, and
# Delete resets it (a box in front would have kept the key from it).
resets=$(hvx_count reset)
hvx_give_focus
hvx_key Delete
hvx_wait_unless_window 'ヘルプ実行失敗' "the viewer closed" "reset on Delete" hvx_has_count reset $((resets + 1))
hvx_quit_game
hvx_note "ok"
