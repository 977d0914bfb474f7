#!/usr/bin/env bash
# Frame onsets and key stamps in a private headless sway: a window
# (hvx_frame_probe, a native Wayland client) shows a frame, and a key sent
# through the virtual-keyboard protocol after the frame's onset was written
# shows the next. The sender stamps each press with its own CLOCK_MONOTONIC
# reading in whole ms, as a keyboard's events are stamped. The window must
# bind the compositor's presentation feedback on its CLOCK_MONOTONIC; every
# onset must lie after the frame was drawn and before the key was sent; the
# key must arrive with the sender's stamp, on the same clock as the onset;
# and the reaction time must be that stamp minus the onset. A stamp may only
# be refused where the program's rule refuses it (handled more than a second
# after it), and at least one key must be timed by its stamp.
#
# The sway of Debian 12 (wlroots 0.15) never answers presentation feedback
# on its headless back end, so there every onset is the frame's hand-over;
# a sway that answers gets the full checks of a presented frame, and may
# still discard a frame, show it too late for the program to wait or report
# a refresh twice. A hand-over must give the compositor's part as its
# reason; one that blames our clock, none, or an unknown one fails.
# wayland_presentation_weston checks presented frames from a compositor that
# answers.
# Usage: wayland_frame_timing.sh path/to/huevex path/to/HVX.chm path/to/hvx_frame_probe path/to/hvx_wl_key_sender
# Skips (77) when sway, wtype, grim or Qt's Wayland plugin is missing.
source "$(dirname "$0")/lib.sh"
[ $# -eq 4 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/hvx_frame_probe path/to/hvx_wl_key_sender"
hvx_init "$1" "$2"
for tool in "$3" "$4"; do
    [ -x "$tool" ] || hvx_fail "not there or not executable: $tool"
    cp "$tool" "$HVX_WORK/bin/"
done
probe=$HVX_WORK/bin/$(basename "$3")
sender=$HVX_WORK/bin/$(basename "$4")
wl_give "$probe" "$sender"

frames=8
out=$HVX_WORK/probe.txt
mapfile -t envs < <(wl_env)
(
    cd "$HVX_WORK"
    exec "${HVX_WL_AS[@]}" env -i "${envs[@]}" QT_QPA_PLATFORM=wayland PATH="$PATH" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        "$probe" "$out" "$frames"
) >>"$HVX_WORK/game.log" 2>&1 &
HVX_GAME_PID=$!

source "$(dirname "$0")/../x11/frame_probe_lib.sh"

hvx_wait_window '^hvx frame probe$'
wl_focus '^hvx frame probe$'
probe_wait_line '^ready '
ready=$(grep '^ready ' "$out")
[ "$(cut -d' ' -f2 <<<"$ready")" = wayland-presentation ] \
    || hvx_fail "the window is not timed by the compositor's presentation feedback: [$ready]"
grep -q 'compositor clock CLOCK_MONOTONIC$' <<<"$ready" \
    || hvx_fail "sway's presentation clock should be CLOCK_MONOTONIC: [$ready]"
hvx_note "$ready"

for frame in $(seq 1 "$frames"); do
    probe_wait_line "^onset $frame "
    printf '0 space\n' | wl_run "$sender" --lead 5 "$HVX_WORK/sent.txt" || hvx_fail "the key sender failed"
    probe_wait_line "^key .* $frame [-0-9]*\$"
    # press <us> <key> <stamp ms>: when the sender read its clock, and the
    # stamp it gave the press.
    read -r _ sent_us _ stamp_ms <"$HVX_WORK/sent.txt"
    probe_check_frame "$frame" 'wayland-presentation|handed-over' "$((sent_us * 1000))" "$stamp_ms"
done

silent=$(grep -c '^onset [0-9]* handed-over ' "$out" || true)
probe_expect_handover_reasons "$PROBE_WAYLAND_REASONS"
probe_expect_stamped
probe_wait_gone
hvx_note "ok: $frames frames, $silent of them untimed by this compositor and flagged as hand-overs"
hvx_note "$(grep '^onset ' "$out" | cut -d' ' -f3,11- | sort | uniq -c | tr -s ' ' | paste -sd';' -)"
