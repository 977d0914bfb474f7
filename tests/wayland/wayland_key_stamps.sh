#!/usr/bin/env bash
# Under Wayland the game values an answer by the time stamps the compositor
# gave the two key presses, not by when it got round to handling them: a
# virtual keyboard (hvx_wl_key_sender) sends Enter and then eight answers
# 300 ms apart, but stamps the presses 700 ms apart. The game takes the
# stamps' interval unless it differs from the one it read on its own clock
# by more than a second (platform/Clock.cpp): an answer handled within
# 1.7 s of the one before must be valued at exactly 0.7 s, one handled later
# (a busy machine) at the interval the game read, and at least one must be
# valued by the stamps. Space held for a second through the same protocol
# then gives one answer, not one for each of the client's repeats.
# Usage: wayland_key_stamps.sh path/to/huevex path/to/HVX.chm path/to/hvx_wl_key_sender
# Skips (77) when sway, wtype, grim or Qt's Wayland plugin is missing.
source "$(dirname "$0")/lib.sh"
[ $# -eq 3 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/hvx_wl_key_sender"
sender=$3
hvx_init "$1" "$2"
[ -x "$sender" ] || hvx_fail "the key sender is not there or not executable: $sender"
cp "$sender" "$HVX_WORK/bin/hvx_wl_key_sender"
wl_give "$HVX_WORK/bin/hvx_wl_key_sender"

hvx_start_game
hvx_focus_game

mark=$(hvx_trace_lines)
{
    echo '0 Return'
    for _ in 1 2 3 4 5 6 7 8; do echo '300 space'; done
} >"$HVX_WORK/schedule.txt"
wl_give "$HVX_WORK/schedule.txt"
wl_run "$HVX_WORK/bin/hvx_wl_key_sender" --stamp-step 700 "$HVX_WORK/sent.txt" "$HVX_WORK/schedule.txt" \
    || hvx_fail "the key sender failed"
hvx_wait_trace answer 8
# Each answer against the game's trace: its value, and how long after the
# line before it (the start, or the answer before) it was traced. The game
# reads its clock right before it traces an answer, so that gap is the
# interval it read, to a millisecond; for the first answer the start's
# reading comes a little before its line, so the gap may fall short of it.
tail -n +"$((mark + 1))" "$HVX_TRACE" | "$HVX_WL_PYTHON" -c '
import sys
prev, first, by_stamps, bad = None, True, 0, []
for line in sys.stdin:
    f = line.split()
    if f[0] == "start":
        prev = int(f[1])
    elif f[0] == "answer" and prev is not None:
        t, value = int(f[1]), float(f[2])
        gap = (t - prev) / 1e6
        if value == 0.7:
            by_stamps += 1
            if gap > 1.702:
                bad.append(f"{value} s after a gap of {gap:.3f} s: the stamps differ from the reading by over a second")
        elif not (value > 1.7 and value >= gap - 0.002 and (first or value <= gap + 0.002)):
            bad.append(f"{value} s after a gap of {gap:.3f} s: neither the stamps'"'"' 0.7 s nor the reading of over 1.7 s")
        print(f"{value:.6f} s after {gap:.3f} s")
        prev, first = t, False
if not by_stamps:
    bad.append("no answer was valued by the stamps")
if bad:
    print("\n".join(bad), file=sys.stderr)
    sys.exit(1)
' >"$HVX_WORK/values.txt" 2>"$HVX_WORK/values.err" \
    || hvx_fail "the answers' values break the game's rule: $(paste -sd';' "$HVX_WORK/values.err") (all: $(paste -sd';' "$HVX_WORK/values.txt"))"
hvx_note "eight answers: $(paste -sd';' "$HVX_WORK/values.txt")"

# ---- A held key --------------------------------------------------------------
answers=$(hvx_count answer)
printf '0 space\n' | wl_run "$HVX_WORK/bin/hvx_wl_key_sender" --hold 1000 "$HVX_WORK/held.txt" \
    || hvx_fail "the key sender failed"
hvx_wait_trace answer $((answers + 1))
# The client repeats a key only until it reads the key's release, which
# comes before Esc on the connection, and it handles what it reads in
# order: once Esc has aborted the game, every answer the hold gave is in
# the trace.
hvx_key Escape
hvx_wait_trace abort 1
[ "$(hvx_count answer)" = $((answers + 1)) ] \
    || hvx_fail "Space held for a second gave $(($(hvx_count answer) - answers)) answers, expected 1"
hvx_quit_game
hvx_note "ok"
