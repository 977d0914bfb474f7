#!/usr/bin/env bash
# Frame onsets from the X server's Present extension, in a real Xvfb: a
# window (hvx_frame_probe) shows a frame, and a key sent through XTest after
# the frame's onset was written shows the next. Every onset must come from
# Present, or, where the server gave no Present answer in time (a busy
# machine), fall back to the frame's hand-over saying so, with at least one
# frame from Present; it must lie after the frame was drawn and handed over,
# and before the key that answers it. The key's own stamp (the server's
# time, whole ms) must lie on the same clock, between the moment the key was
# sent and the moment the window handled it, or be refused only where the
# program's rule refuses it (handled more than a second after it), with at
# least one key timed by its stamp; and the reaction time must be that
# stamp minus the onset. Xvfb has no display hardware: its Present pretends
# to refresh at 60 Hz from its own timer, so the refresh period must come
# out as 16.667 ms.
# Usage: x11_frame_timing.sh path/to/huevex path/to/HVX.chm path/to/hvx_frame_probe
source "$(dirname "$0")/lib.sh"
[ $# -eq 3 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/hvx_frame_probe"
probe=$3
hvx_init "$1" "$2"
[ -x "$probe" ] || hvx_fail "the probe is not there or not executable: $probe"

frames=8
out=$HVX_WORK/probe.txt
hvx_x11_env
(
    exec env -i "${HVX_X11_ENV[@]}" "$probe" "$out" "$frames"
) >"$HVX_WORK/game.log" 2>&1 &
HVX_GAME_PID=$!

source "$(dirname "$0")/frame_probe_lib.sh"

hvx_wait_window '^hvx frame probe$'
xdotool windowfocus --sync "$(hvx_window_id '^hvx frame probe$')" 2>/dev/null || true
probe_wait_line '^ready '
ready=$(grep '^ready ' "$out")
[ "$(cut -d' ' -f2 <<<"$ready")" = x-present ] || hvx_fail "the window is not timed by X Present: [$ready]"
hvx_note "$ready"

for frame in $(seq 1 "$frames"); do
    probe_wait_line "^onset $frame "
    sent=$(probe_now_ns)
    hvx_key space
    probe_wait_line "^key .* $frame [-0-9]*\$"
    probe_check_frame "$frame" 'x-present|handed-over' "$sent"
done
probe_expect_handover_reasons "$PROBE_X_REASONS"
probe_expect_stamped
presented=$(grep -c '^onset [0-9]* x-present ' "$out" || true)
[ "$presented" -ge 1 ] || hvx_fail "no frame was timed by X Present: $(grep '^onset ' "$out" | paste -sd';' -)"

# Xvfb's pretended refreshes: 16,667 us apart, counted from its clock.
interval=$(awk '$1 == "onset" && $3 == "x-present" { v = $7 } END { print v }' "$out")
[ "$interval" -ge 16000000 ] && [ "$interval" -le 17300000 ] \
    || hvx_fail "the refresh period came out as $interval ns, expected about 16,667,000 (Xvfb's 60 Hz)"
probe_wait_gone
hvx_note "ok: $frames frames, $presented timed by X Present, refresh period $interval ns"
