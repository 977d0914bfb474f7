#!/usr/bin/env bash
# Under Wayland the game values an answer by the time stamps the compositor
# gave the two key presses, not by when it got round to handling them: a
# virtual keyboard (hvx_wl_key_sender) sends Enter and then eight answers
# 300 ms apart, but stamps the presses 700 ms apart, and every answer in the
# game's trace must have been valued at exactly 0.7 s. Space held for a
# second through the same protocol then gives one answer, not one for each
# of the client's repeats.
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
intervals=$(tail -n +"$((mark + 1))" "$HVX_TRACE" | awk '$1 == "answer" { print $3 }' | paste -sd' ' -)
expected=$(printf '0.700000 %.0s' 1 2 3 4 5 6 7 8)
[ "$intervals " = "$expected" ] \
    || hvx_fail "the answers were valued at [$intervals] s, expected 0.700000 each (the presses' stamps, 700 ms apart; they were sent 300 ms apart)"
hvx_note "eight answers valued by their stamps: $intervals"

# ---- A held key --------------------------------------------------------------
answers=$(hvx_count answer)
printf '0 space\n' | wl_run "$HVX_WORK/bin/hvx_wl_key_sender" --hold 1000 "$HVX_WORK/held.txt" \
    || hvx_fail "the key sender failed"
hvx_wait_trace answer $((answers + 1))
sleep 0.3
[ "$(hvx_count answer)" = $((answers + 1)) ] \
    || hvx_fail "Space held for a second gave $(($(hvx_count answer) - answers)) answers, expected 1"

hvx_key Escape
hvx_wait_trace abort 1
hvx_quit_game
hvx_note "ok"
