# Shared helpers for the tests that drive the real game in a private X server.
# Source it from bash; the test script then calls hvx_init "$@" first.
#
#   hvx_init HUEVEX HVX_CHM   checks the tools, makes a work folder, sets the
#                             clean-up trap and starts Xvfb
#   hvx_make_program_folder   copies the program and its help file into a
#                             folder whose name holds a blank, "#" and Japanese
#   hvx_start_game            starts the game there and waits for its window
#   hvx_focus_game            gives the window the keyboard focus (and checks it)
#   hvx_key KEY...            types keys the way a player does (XTest)
#   hvx_wait_trace EVENT N    waits until the trace holds N lines of EVENT
#   hvx_wait_lines FILE N     waits until FILE holds N lines
#   hvx_wait_window NAME      waits for a visible window with that name
#   hvx_wait_unless_window NAME AFTER WHAT COMMAND...  waits for COMMAND,
#                             failing when a window named NAME is there
#   hvx_quit_game             Ctrl+Q, then waits for the program to end with 0
#   hvx_screenshot NAME       saves the screen into $HVX_SHOT_DIR (when set)
#   hvx_fail MESSAGE          stops the test with a message
#   hvx_start_round           Enter starts a game; waits for its "start"
#   hvx_wait_game_end N       waits for the game's end: N "end" lines in all
#   hvx_answer_right N        reads each question off the screen and answers
#                             it rightly, N times
#   hvx_focus_window NAME     gives the keyboard focus to a dialog by its title
#
# HVX_GAME_PATH, when set before hvx_start_game, is the PATH the game gets
# instead of the stand-ins' folder followed by the caller's PATH; the array
# HVX_GAME_ARGS holds the arguments it is started with (none by default).
#
# Every wait for something that must happen is bounded by HVX_WAIT seconds
# (default 90): a bound on a hang, not a measure of how fast the machine is;
# the cmake files give each test a time-out above it. What must not happen
# is looked for once something later that must has shown
# (hvx_wait_unless_window). The work folder is removed when the script ends
# unless HVX_KEEP_WORK is set.

set -euo pipefail

# shellcheck source=../support/private_env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_env.sh"

HVX_WAIT=${HVX_WAIT:-90}
# The program that reads the question off the screen (beside this file).
HVX_QUESTION_READER="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/question.pl"
HVX_WORK=""
HVX_XVFB_PID=""
HVX_GAME_PID=""
HVX_GAME_RC=""
HVX_WIN=""
HVX_DISPLAY=""
HVX_PROG_DIR=""
HVX_TRACE=""
HVX_OPEN_LOG=""
HVX_GAME_PATH=""
HVX_GAME_ARGS=()
HVX_TEST_NAME=$(basename "$0" .sh)
# The display server's log in the work folder, shown when a test fails.
HVX_SERVER_LOG=xvfb.log

hvx_note() { printf '%s: %s\n' "$HVX_TEST_NAME" "$*"; }

hvx_fail()
{
    printf '%s: FAIL: %s\n' "$HVX_TEST_NAME" "$*" >&2
    hvx_dump_logs >&2
    exit 1
}

# What the game and its stand-ins left behind, to tell why a step failed.
hvx_dump_logs()
{
    local f
    [ -n "$HVX_WORK" ] || return 0
    for f in "$HVX_TRACE" "$HVX_OPEN_LOG" "$HVX_WORK/game.log" "$HVX_WORK/$HVX_SERVER_LOG"; do
        if [ -n "$f" ] && [ -s "$f" ]; then
            echo "----- $(basename "$f") -----"
            tail -n 40 "$f"
        fi
    done
}

hvx_cleanup()
{
    local rc=$?
    set +e
    if [ -n "$HVX_GAME_PID" ] && kill -0 "$HVX_GAME_PID" 2>/dev/null; then
        kill "$HVX_GAME_PID" 2>/dev/null
        wait "$HVX_GAME_PID" 2>/dev/null
    fi
    if [ -n "$HVX_XVFB_PID" ] && kill -0 "$HVX_XVFB_PID" 2>/dev/null; then
        kill "$HVX_XVFB_PID" 2>/dev/null
        wait "$HVX_XVFB_PID" 2>/dev/null
    fi
    if [ -n "$HVX_WORK" ] && [ -d "$HVX_WORK" ]; then
        if [ -n "${HVX_KEEP_WORK:-}" ]; then
            echo "$HVX_TEST_NAME: work folder kept: $HVX_WORK" >&2
        else
            rm -rf "$HVX_WORK"
        fi
    fi
    exit "$rc"
}

# hvx_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# fails (returns 1) when SECONDS pass first.
hvx_until()
{
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    while :; do
        if "$@"; then
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.05
    done
}

hvx_need_tools()
{
    local t missing=()
    for t in Xvfb xdotool xdpyinfo od cmp; do
        command -v "$t" >/dev/null 2>&1 || missing+=("$t")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        hvx_fail "missing tools: ${missing[*]} (scripts/deps.sh installs them: xvfb, xdotool, x11-utils)"
    fi
}

# hvx_init HUEVEX HVX_CHM
# hvx_take_program HUEVEX HVX_CHM: checks and keeps the two paths a test is
# given, in HVX_BIN and HVX_CHM.
hvx_take_program()
{
    [ $# -eq 2 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm"
    HVX_BIN=$1
    HVX_CHM=$2
    [ -x "$HVX_BIN" ] || hvx_fail "the program is not there or not executable: $HVX_BIN"
    [ -f "$HVX_CHM" ] || hvx_fail "the help file is not there: $HVX_CHM"
}

hvx_init()
{
    hvx_take_program "$@"
    hvx_need_tools
    HVX_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hvx-x11.XXXXXX")
    trap hvx_cleanup EXIT
    trap 'exit 130' INT TERM
    hvx_need_exec_folder "$HVX_WORK" || hvx_fail "the game cannot be run from the work folder: set TMPDIR to a folder where programs may run"
    HVX_TRACE=$HVX_WORK/trace.log
    HVX_OPEN_LOG=$HVX_WORK/open.log
    hvx_start_xvfb
}

# Xvfb's own lock holds its process id, right-aligned in 10 characters.
hvx_lock_is_ours()
{
    local n=$1 pid
    pid=$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null) || return 1
    [ "$pid" = "$HVX_XVFB_PID" ]
}

hvx_xvfb_answers() { xdpyinfo -display ":$1" >/dev/null 2>&1; }

hvx_xvfb_up_or_gone()
{
    ! kill -0 "$HVX_XVFB_PID" 2>/dev/null || hvx_xvfb_answers "$1"
}

# Starts Xvfb on the first free display from :90 to :199. A display is free
# when it has neither a lock file nor a socket; two tests racing for the same
# one are told apart by the process id in the lock Xvfb writes. The screen is
# also kept in a file (-fbdir) so a screenshot needs no extra program, unless
# HVX_XVFB_IN_MEMORY=1 (measurements: a screen file adds write-back to paints).
# -noreset: by default the server resets itself whenever its last client
# leaves (the readiness probe, an xdotool call, the game when it quits), and
# a client that connects during that reset is refused, so the next start of
# the game would fail now and then for no fault of its own.
hvx_start_xvfb()
{
    local n
    local screen_file=(-fbdir "$HVX_WORK/fb")
    if [ "${HVX_XVFB_IN_MEMORY:-0}" = 1 ]; then
        screen_file=()
    else
        mkdir -p "$HVX_WORK/fb"
    fi
    for n in $(seq 90 199); do
        if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
            continue
        fi
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset "${screen_file[@]}" \
            >"$HVX_WORK/xvfb.log" 2>&1 &
        HVX_XVFB_PID=$!
        if ! hvx_until "$HVX_WAIT" hvx_xvfb_up_or_gone "$n"; then
            hvx_fail "Xvfb on :$n did not answer within $HVX_WAIT s"
        fi
        if kill -0 "$HVX_XVFB_PID" 2>/dev/null && hvx_lock_is_ours "$n"; then
            HVX_DISPLAY=:$n
            export DISPLAY=$HVX_DISPLAY
            return 0
        fi
        # Another server took this display first: ours ends by itself (or
        # is stopped here) and the next number is tried.
        kill "$HVX_XVFB_PID" 2>/dev/null || true
        wait "$HVX_XVFB_PID" 2>/dev/null || true
        HVX_XVFB_PID=""
    done
    hvx_fail "no free X display between :90 and :199"
}

# Makes the program's private folder, with the game and its help file, so
# the score file is written there and never in the build tree. The name
# holds a blank, "#" and Japanese to show paths get through whole.
hvx_make_program_folder()
{
    HVX_PROG_DIR="$HVX_WORK/prog dir #表ソ"
    mkdir -p "$HVX_PROG_DIR"
    cp "$HVX_BIN" "$HVX_PROG_DIR/huevex"
    cp "$HVX_CHM" "$HVX_PROG_DIR/HVX.chm"
}

# A stand-in for xdg-open that only writes down what it was asked to open,
# one argument a line.
hvx_make_stand_ins()
{
    mkdir -p "$HVX_WORK/bin"
    {
        echo '#!/bin/sh'
        printf "log='%s'\n" "$(printf '%s' "$HVX_OPEN_LOG" | sed "s/'/'\\\\''/g")"
        cat <<'EOF'
for a in "$@"; do
    printf '%s\n' "$a" >>"$log"
done
exit 0
EOF
    } >"$HVX_WORK/bin/xdg-open"
    chmod +x "$HVX_WORK/bin/xdg-open"
}

hvx_find_window()
{
    HVX_WIN=$(xdotool search --onlyvisible --name 'Huevex' 2>/dev/null | head -n 1)
    [ -n "$HVX_WIN" ]
}

hvx_game_gone() { ! kill -0 "$HVX_GAME_PID" 2>/dev/null; }

hvx_game_gone_or_window() { hvx_game_gone || hvx_find_window; }

# hvx_x11_env: the environment of every program a test runs in the X
# server, in the array HVX_X11_ENV: the display, a home of its own
# ($HVX_WORK/home, with every XDG folder and the time zone UTC: see
# hvx_private_home) and the sanitizers' options.
hvx_x11_env()
{
    hvx_private_home "$HVX_WORK/home"
    HVX_X11_ENV=(DISPLAY="$HVX_DISPLAY" QT_QPA_PLATFORM=xcb "${HVX_HOME_ENV[@]}"
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
}

# Starts the game in its private folder with a home of its own (hvx_x11_env),
# the trace file, and the xdg-open stand-in first on PATH; a clean
# environment keeps the caller's desktop settings out of it.
hvx_start_game()
{
    [ -n "$HVX_PROG_DIR" ] || hvx_make_program_folder
    [ -x "$HVX_WORK/bin/xdg-open" ] || hvx_make_stand_ins
    hvx_x11_env
    (
        cd "$HVX_PROG_DIR"
        exec env -i "${HVX_X11_ENV[@]}" \
            PATH="${HVX_GAME_PATH:-$HVX_WORK/bin:$PATH}" HVX_TRACE_FILE="$HVX_TRACE" \
            ./huevex "${HVX_GAME_ARGS[@]}"
    ) >>"$HVX_WORK/game.log" 2>&1 &
    HVX_GAME_PID=$!
    HVX_GAME_RC=""
    if ! hvx_until "$HVX_WAIT" hvx_game_gone_or_window; then
        hvx_fail "the game window did not appear within $HVX_WAIT s"
    fi
    if hvx_game_gone; then
        hvx_fail "the game ended before showing its window"
    fi
    # The window's first display is a reset, so the trace is there by now.
    if ! hvx_until "$HVX_WAIT" test -s "$HVX_TRACE"; then
        hvx_fail "the game wrote nothing to the trace file named by HVX_TRACE_FILE ($HVX_TRACE)"
    fi
}

# hvx_count EVENT: how many trace lines record EVENT.
hvx_count()
{
    local n
    n=$(grep -c "^$1 " "$HVX_TRACE" 2>/dev/null) || true
    echo "${n:-0}"
}

hvx_has_count() { [ "$(hvx_count "$1")" -ge "$2" ]; }

# hvx_wait_trace EVENT N: waits until the trace holds at least N lines of EVENT.
hvx_wait_trace()
{
    if ! hvx_until "$HVX_WAIT" hvx_has_count "$1" "$2"; then
        hvx_fail "expected $2 \"$1\" line(s) in the trace within $HVX_WAIT s, found $(hvx_count "$1")"
    fi
}

# hvx_trace_events_since LINE: the game commands recorded after line LINE, on
# one line (clock ticks and paints, which the trace also holds, are left out).
hvx_trace_events_since()
{
    tail -n +"$(($1 + 1))" "$HVX_TRACE" 2>/dev/null \
        | awk '$1 != "tick" && $1 != "paint" && $1 != "shown" { print $1 }' | paste -sd' ' -
}

hvx_trace_lines()
{
    if [ -f "$HVX_TRACE" ]; then
        wc -l <"$HVX_TRACE" | tr -d ' '
    else
        echo 0
    fi
}

hvx_line_count()
{
    if [ -f "$1" ]; then
        wc -l <"$1" | tr -d ' '
    else
        echo 0
    fi
}

hvx_has_lines() { [ "$(hvx_line_count "$1")" -ge "$2" ]; }

# hvx_wait_lines FILE N: waits until FILE holds at least N lines.
hvx_wait_lines()
{
    if ! hvx_until "$HVX_WAIT" hvx_has_lines "$1" "$2"; then
        hvx_fail "expected $2 line(s) in $(basename "$1") within $HVX_WAIT s, found $(hvx_line_count "$1")"
    fi
}

hvx_key() { xdotool key --clearmodifiers "$@"; }

# Gives the game the keyboard focus without a window manager: the pointer
# goes over the window and clicks the START label (which does nothing),
# then the X input focus is set on the window directly. Activating through
# the window manager (_NET_ACTIVE_WINDOW) is not possible on a bare server.
hvx_give_focus()
{
    xdotool mousemove --window "$HVX_WIN" 20 40 click 1
    xdotool windowfocus --sync "$HVX_WIN" 2>/dev/null || true
}

# hvx_focus_game: gives the game the focus; Delete (reset, harmless while
# idle) proves the keys now reach it.
hvx_focus_game()
{
    local before attempt
    for attempt in 1 2 3; do
        before=$(hvx_count reset)
        hvx_give_focus
        hvx_key Delete
        if hvx_until "$HVX_WAIT" hvx_has_count reset $((before + 1)); then
            return 0
        fi
        hvx_game_gone && hvx_fail "the game ended while it was being given the focus"
        hvx_note "focus attempt $attempt did not reach the game; trying again"
    done
    hvx_fail "the game never took the keyboard focus (Delete gave no \"reset\")"
}

hvx_window_named() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

hvx_no_window_named() { ! hvx_window_named "$1"; }

# hvx_wait_window NAME: waits for a visible window whose title matches NAME.
hvx_wait_window()
{
    if ! hvx_until "$HVX_WAIT" hvx_window_named "$1"; then
        hvx_fail "no window named \"$1\" appeared within $HVX_WAIT s"
    fi
}

hvx_wait_window_gone()
{
    if ! hvx_until "$HVX_WAIT" hvx_no_window_named "$1"; then
        hvx_fail "the window named \"$1\" did not close within $HVX_WAIT s"
    fi
}

# Closes the game with Ctrl+Q and checks it ends by itself with exit code 0.
hvx_quit_game()
{
    hvx_key ctrl+q
    if ! hvx_until "$HVX_WAIT" hvx_game_gone; then
        hvx_fail "the game did not end within $HVX_WAIT s of Ctrl+Q"
    fi
    HVX_GAME_RC=0
    wait "$HVX_GAME_PID" || HVX_GAME_RC=$?
    HVX_GAME_PID=""
    [ "$HVX_GAME_RC" -eq 0 ] || hvx_fail "the game ended with exit code $HVX_GAME_RC after Ctrl+Q"
}

# hvx_screenshot NAME: copies the screen into $HVX_SHOT_DIR/NAME.png (or
# NAME.xwd when ImageMagick's convert is not there). Without HVX_SHOT_DIR it
# does nothing. The screen is read from Xvfb's frame buffer file.
hvx_screenshot()
{
    [ -n "${HVX_SHOT_DIR:-}" ] || return 0
    mkdir -p "$HVX_SHOT_DIR"
    local xwd="$HVX_WORK/fb/Xvfb_screen0"
    [ -f "$xwd" ] || hvx_fail "Xvfb's frame buffer file is missing: $xwd"
    cp "$xwd" "$HVX_WORK/shot.xwd"
    if command -v convert >/dev/null 2>&1 && convert "xwd:$HVX_WORK/shot.xwd" "$HVX_SHOT_DIR/$1.png" 2>/dev/null; then
        hvx_note "screenshot $HVX_SHOT_DIR/$1.png"
    else
        cp "$HVX_WORK/shot.xwd" "$HVX_SHOT_DIR/$1.xwd"
        hvx_note "screenshot $HVX_SHOT_DIR/$1.xwd"
    fi
}

# hvx_hex FILE: the bytes of FILE as lower-case hex pairs separated by blanks.
hvx_hex() { od -An -v -tx1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# hvx_expect_bytes FILE "hex pairs": FILE must hold exactly these bytes.
hvx_expect_bytes()
{
    [ -f "$1" ] || hvx_fail "$(basename "$1") was not written"
    local got
    got=$(hvx_hex "$1")
    [ "$got" = "$2" ] || hvx_fail "$(basename "$1") holds [$got], expected [$2]"
}

# The score file must never end up in the data folder while the program's
# folder is writable.
hvx_expect_no_data_folder_score()
{
    local stray
    stray=$(find "$HVX_WORK/home" -name HVX.dat 2>/dev/null | head -n 1)
    [ -z "$stray" ] || hvx_fail "the score file went to the data folder ($stray) instead of the program's folder"
}

# ---- Windows by title ----------------------------------------------------
# Titles are matched as extended regular expressions, so "^スコア登録$" tells
# the message box from "スコア登録準備".

# hvx_window_id NAME: the first visible window whose title matches NAME.
hvx_window_id() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# hvx_focus_window NAME: gives the keyboard focus to that window. Without a
# window manager nobody hands the focus back to a dialog when a box in front
# of it closes, so a test that goes on typing into the dialog says where.
hvx_focus_window()
{
    local w
    w=$(hvx_window_id "$1")
    [ -n "$w" ] || hvx_fail "no window named \"$1\" to give the focus to"
    xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w" \
        || hvx_fail "could not give the focus to the window named \"$1\""
}

hvx_window_or() { hvx_window_named "$1" || "${@:2}"; }

# hvx_wait_unless_window NAME AFTER WHAT COMMAND...: waits until COMMAND
# succeeds (WHAT says what that shows) and fails when a window whose title
# matches NAME is there first, or then: none may come up after AFTER. The
# game handles keys and its own events in order, so once a later key's
# effect shows, a window that AFTER brought up would be there (a modal one
# also keeps that key from the window it was meant for). Looking a fixed
# while for a window that must not come could only miss it.
hvx_wait_unless_window()
{
    local name=$1 after=$2 what=$3
    shift 3
    hvx_until "$HVX_WAIT" hvx_window_or "$name" "$@" || hvx_fail "no $what within $HVX_WAIT s"
    ! hvx_window_named "$name" || hvx_fail "a window named \"$name\" came up after $after"
}

# hvx_window_width NAME: the width in pixels of the window with that title.
hvx_window_width()
{
    local w
    w=$(hvx_window_id "$1")
    [ -n "$w" ] || hvx_fail "no window named \"$1\""
    xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p'
}

# ---- Reading the question off the screen ---------------------------------
# A player reads the colour word and its ink and presses Enter when they
# agree, Space when they differ. The test does the same from Xvfb's frame
# buffer: the ink is the one of the four ink colours that fills the most
# pixels around the character, and the word is told by the shape of those
# pixels: their bounding box cut into 6 x 6 cells, each cell's share of ink
# as a digit 0-9, compared with the shapes of the four words as the game
# draws them (200-pixel IPAPGothic). HVX_QUESTION_DEBUG=1 prints each shape,
# to make the table anew should the character's font or size change.

hvx_check_question_reader()
{
    command -v perl >/dev/null 2>&1 || hvx_fail "perl is needed to read the question off the screen"
}

# hvx_window_origin: the game window's client area on the screen, in
# HVX_WIN_X and HVX_WIN_Y.
hvx_window_origin()
{
    local geo
    geo=$(xdotool getwindowgeometry --shell "$HVX_WIN") || hvx_fail "could not read the game window's position"
    HVX_WIN_X=$(printf '%s\n' "$geo" | sed -n 's/^X=//p')
    HVX_WIN_Y=$(printf '%s\n' "$geo" | sed -n 's/^Y=//p')
}

# hvx_screen_file: the name of a file holding the screen as it is now
# (Xvfb keeps it up to date by itself).
hvx_screen_file() { echo "$HVX_WORK/fb/Xvfb_screen0"; }

# hvx_read_question: reads the screen once into HVX_Q_INK, HVX_Q_WORD and
# HVX_Q_SIG (ink and shape: the same question always gives the same one);
# HVX_Q_SIG is "none" when no character shows and "unknown ..." when the
# character could not be told.
hvx_read_question()
{
    hvx_check_question_reader
    local out screen
    [ -n "${HVX_WIN_X:-}" ] || hvx_window_origin
    screen=$(hvx_screen_file)
    out=$(perl "$HVX_QUESTION_READER" "$screen" "$HVX_WIN_X" "$HVX_WIN_Y") \
        || hvx_fail "the question reader failed on the frame buffer"
    [ -z "${HVX_QUESTION_DEBUG:-}" ] || hvx_note "question: $out"
    case "$out" in
        none | unknown*)
            HVX_Q_INK=""
            HVX_Q_WORD=""
            HVX_Q_SIG=$out
            ;;
        *)
            read -r HVX_Q_INK HVX_Q_WORD _ HVX_Q_SIG <<<"$out"
            ;;
    esac
}

# hvx_ticks_since LINE: how many clock ticks the trace records after line LINE.
hvx_ticks_since()
{
    local n
    n=$(tail -n +"$(($1 + 1))" "$HVX_TRACE" 2>/dev/null | grep -c '^tick ') || true
    echo "${n:-0}"
}

# hvx_wait_question PREVIOUS PAINTS LINE: waits for the question that follows
# the one whose signature was PREVIOUS ("none" before the first); PAINTS is
# the number of character paints in the trace before the answer to it, LINE
# the trace's length once that answer was recorded. The screen is read until
# two readings agree on a character that is new, or that is the same one and
# the game is known to have drawn what follows the answer: the character was
# painted again, or, as the same question twice in a row may repaint nothing,
# the clock ticked twice after the answer (the repaint the answer asks for is
# due long before the second tick, and the game handles its timers in order).
hvx_wait_question()
{
    local previous=$1 paints=$2 line=$3 last="" deadline=$((SECONDS + HVX_WAIT))
    while :; do
        hvx_read_question
        case "$HVX_Q_SIG" in
            none | unknown*) ;;
            *)
                if [ "$HVX_Q_SIG" = "$last" ]; then
                    if [ "$HVX_Q_SIG" != "$previous" ] || [ "$(hvx_count paint)" -gt "$paints" ] \
                        || [ "$(hvx_ticks_since "$line")" -ge 2 ]; then
                        return 0
                    fi
                fi
                ;;
        esac
        last=$HVX_Q_SIG
        if [ "$SECONDS" -ge "$deadline" ]; then
            hvx_screenshot unreadable-question
            hvx_fail "could not read the question off the screen within $HVX_WAIT s (last reading: $HVX_Q_SIG)"
        fi
        sleep 0.03
    done
}

# hvx_start_round: Enter starts a game from the idle window; waits for its
# "start" line in the trace. The game's first question is then new to
# hvx_answer_right.
hvx_start_round()
{
    local starts
    starts=$(hvx_count start)
    HVX_LAST_QUESTION=none
    HVX_PAINTS_AT_ANSWER=$(hvx_count paint)
    HVX_LINES_AT_ANSWER=$(hvx_trace_lines)
    hvx_key Return
    hvx_wait_trace start $((starts + 1))
}

# hvx_wait_game_end N: waits until the trace holds N "end" lines. After Tab's
# jump a game still runs 61 ticks of 250 ms on its own timer, longer on a
# busy machine.
hvx_wait_game_end()
{
    if ! hvx_until "$HVX_WAIT" hvx_has_count end "$1"; then
        hvx_fail "the game did not end within $HVX_WAIT s (expected $1 \"end\" line(s) in the trace, found $(hvx_count end))"
    fi
}

# hvx_answer_right N [PACE_MS]: answers the next N questions of a game begun
# with hvx_start_round rightly, as a player does: Enter when the word names
# its own ink, Space otherwise. Each answer waits for its "answer" line in
# the trace; the answers sent are counted in HVX_ANSWERS_SENT. With PACE_MS,
# no answer is sent sooner than that after the one before, as a person
# answers: answers as fast as the script can send them (some 200 ms apart,
# less on a busy machine) are faster than the ranking takes from a person.
HVX_ANSWERS_SENT=0
HVX_LAST_QUESTION=none
HVX_PAINTS_AT_ANSWER=0
HVX_LINES_AT_ANSWER=0
hvx_answer_right()
{
    local n=$1 pace_us=$((${2:-0} * 1000)) i key answers last=0 now wait_us
    for ((i = 0; i < n; i++)); do
        hvx_wait_question "$HVX_LAST_QUESTION" "$HVX_PAINTS_AT_ANSWER" "$HVX_LINES_AT_ANSWER"
        if [ "$HVX_Q_INK" = "$HVX_Q_WORD" ]; then key=Return; else key=space; fi
        answers=$(hvx_count answer)
        HVX_PAINTS_AT_ANSWER=$(hvx_count paint)
        now=${EPOCHREALTIME/./}
        wait_us=$((last + pace_us - now))
        if [ "$pace_us" -gt 0 ] && [ "$wait_us" -gt 0 ]; then
            sleep "$(printf '%d.%06d' $((wait_us / 1000000)) $((wait_us % 1000000)))"
        fi
        last=${EPOCHREALTIME/./}
        hvx_key "$key"
        hvx_wait_trace answer $((answers + 1))
        HVX_LINES_AT_ANSWER=$(hvx_trace_lines)
        HVX_LAST_QUESTION=$HVX_Q_SIG
        HVX_ANSWERS_SENT=$((HVX_ANSWERS_SENT + 1))
    done
}

# hvx_expect_game_score_file FILE SCORE NAME: the score file after one game in
# the four-word mode from no high score: the game's score as the new high
# score when it beat 0, the three-word high score 0, NAME, and no URL.
hvx_expect_game_score_file()
{
    local high=0
    [ "$2" -gt 0 ] && high=$2
    printf '%s\f0\f%s\f \f' "$high" "$3" >"$HVX_WORK/expected.dat"
    hvx_expect_bytes "$1" "$(hvx_hex "$HVX_WORK/expected.dat")"
}

# ---- The score a game shows ------------------------------------------------

# hvx_trace_answers_since LINE: how many answers the trace records after LINE.
hvx_trace_answers_since()
{
    tail -n +"$(($1 + 1))" "$HVX_TRACE" 2>/dev/null | awk '$1 == "answer"' | wc -l | tr -d ' '
}

# hvx_trace_score_since LINE: the score of the game whose answers the trace
# records after line LINE, rounded as the results dialog shows it. Each right
# answer is worth 1 / its interval in seconds (1 for an interval of 0); the
# sum is only right when every answer was right.
hvx_trace_score_since()
{
    tail -n +"$(($1 + 1))" "$HVX_TRACE" 2>/dev/null \
        | awk '$1 == "answer" { s += ($3 == 0) ? 1 : 1 / $3 } END { printf "%.0f", s }'
}

# ---- Dialogs ------------------------------------------------------------------

# hvx_walk_version_and_help_box EXPECT: Ctrl+V opens the version dialog and
# Esc closes it; with the help file removed, F1 shows the warning box and
# Enter closes it. EXPECT PATTERN CAPTION checks each window as it appears.
hvx_walk_version_and_help_box()
{
    local expect=$1
    hvx_key ctrl+v
    "$expect" 'バージョン情報' 'バージョン情報'
    hvx_screenshot version
    hvx_key Escape
    hvx_wait_window_gone 'バージョン情報'
    rm "$HVX_PROG_DIR/HVX.chm"
    hvx_focus_game
    hvx_key F1
    "$expect" 'ヘルプ実行失敗' 'ヘルプ実行失敗'
    hvx_screenshot help-missing
    hvx_key Return
    hvx_wait_window_gone 'ヘルプ実行失敗'
}


# hvx_walk_registration_dialogs EXPECT: with the results dialog open, Ctrl+R
# opens the registration dialog and Alt+S the policy box in front of it;
# EXPECT PATTERN CAPTION checks each window as it appears. Enter closes the
# box, then Esc the registration dialog and the results, each given the
# focus first.
hvx_walk_registration_dialogs()
{
    local expect=$1
    hvx_key ctrl+r
    "$expect" 'スコア登録準備' 'スコア登録準備'
    hvx_screenshot registration
    hvx_key alt+s
    "$expect" 'セキュリティ・ポリシー' 'セキュリティ・ポリシー'
    hvx_screenshot policy
    hvx_key Return
    hvx_wait_window_gone 'セキュリティ・ポリシー'
    hvx_focus_window 'スコア登録準備'
    hvx_key Escape
    hvx_wait_window_gone 'スコア登録準備'
    hvx_focus_window 'ゲーム結果'
    hvx_key Escape
    hvx_wait_window_gone 'ゲーム結果'
}
