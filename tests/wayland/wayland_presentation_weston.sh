#!/usr/bin/env bash
# Frame onsets from a compositor that answers presentation feedback: the
# reference compositor weston on its headless back end, which names
# CLOCK_MONOTONIC_RAW as its presentation clock (not the monotonic clock the
# onsets are given on) and reports a 60 Hz refresh. A window
# (hvx_frame_probe, a native Wayland client) shows a frame every 100 ms;
# every frame gets its onset once. A presented frame's onset lies after its
# hand-over (a clock taken wrongly puts it elsewhere: the two clocks part by
# seconds a day), with the compositor's refresh period, and the onsets (and
# refresh numbers, where it gives them) of the presented frames go forward.
# On a busy machine the compositor may discard a frame or tell of it too
# late; such a frame falls back to its hand-over with the compositor's part
# as the reason, and at least two frames must still be presented.
# weston has no keyboard here; wayland_frame_timing checks key stamps.
# Usage: wayland_presentation_weston.sh path/to/huevex path/to/HVX.chm path/to/hvx_frame_probe
# Skips (77) when weston or Qt's Wayland plugin is missing.
source "$(dirname "$0")/lib.sh"
[ $# -eq 3 ] || hvx_fail "usage: $0 path/to/huevex path/to/HVX.chm path/to/hvx_frame_probe"
hvx_take_program "$1" "$2"
for t in weston setpriv "$HVX_WL_PYTHON"; do
    command -v "$t" >/dev/null 2>&1 || { echo "$HVX_TEST_NAME: SKIP: $t is missing (scripts/deps.sh installs weston)"; exit 77; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 \
    || { echo "$HVX_TEST_NAME: SKIP: Qt's Wayland plugin is not installed (Debian qt6-wayland)"; exit 77; }

HVX_WORK=$(mktemp -d /tmp/hvx-weston.XXXXXX)
HVX_SERVER_LOG=weston.log
WESTON_PID=""
weston_cleanup()
{
    local rc=$?
    if [ -n "$WESTON_PID" ] && kill -0 "$WESTON_PID" 2>/dev/null; then
        kill "$WESTON_PID" 2>/dev/null
        wait "$WESTON_PID" 2>/dev/null
    fi
    (exit "$rc")
    wl_cleanup
}
trap weston_cleanup EXIT
trap 'exit 130' INT TERM
hvx_need_exec_folder "$HVX_WORK" || hvx_fail "the probe cannot be run from the work folder, which must be directly under /tmp for the sockets' short paths"
cp "$3" "$HVX_WORK/hvx_frame_probe"
chmod 755 "$HVX_WORK"
HVX_WL_RUNTIME=$HVX_WORK/runtime
mkdir -p "$HVX_WL_RUNTIME"
chmod 700 "$HVX_WL_RUNTIME"
hvx_private_home "$HVX_WORK/home"
wl_choose_user
HVX_WAYLAND_DISPLAY=wayland-hvx

mapfile -t envs < <(wl_env | grep -v '^WAYLAND_DISPLAY=\|^SWAYSOCK=')
(
    cd "$HVX_WORK"
    exec "${HVX_WL_AS[@]}" env -i "${envs[@]}" PATH="$PATH" \
        weston --backend=headless-backend.so --socket="$HVX_WAYLAND_DISPLAY" --idle-time=0 --no-config
) >"$HVX_WORK/weston.log" 2>&1 &
WESTON_PID=$!
weston_up() { [ -S "$HVX_WL_RUNTIME/$HVX_WAYLAND_DISPLAY" ] || ! kill -0 "$WESTON_PID" 2>/dev/null; }
hvx_until "$HVX_WAIT" weston_up || hvx_fail "weston did not make its socket within $HVX_WAIT s"
kill -0 "$WESTON_PID" 2>/dev/null || hvx_fail "weston ended at its start"

frames=12
out=$HVX_WORK/probe.txt
mapfile -t envs < <(wl_env | grep -v '^SWAYSOCK=')
(
    cd "$HVX_WORK"
    exec "${HVX_WL_AS[@]}" env -i "${envs[@]}" QT_QPA_PLATFORM=wayland PATH="$PATH" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        ./hvx_frame_probe "$out" "$frames" 100
) >>"$HVX_WORK/game.log" 2>&1 &
HVX_GAME_PID=$!
source "$(dirname "$0")/../x11/frame_probe_lib.sh"
probe_wait_line "^onset $frames "
probe_wait_gone
probe_expect_handover_reasons "$PROBE_WAYLAND_REASONS"

"$HVX_WL_PYTHON" - "$out" "$frames" <<'PY' || hvx_fail "see above"
import re, sys
lines = open(sys.argv[1]).read().splitlines()
frames = int(sys.argv[2])
def fail(why):
    print(why)
    sys.exit(1)
ready = [l for l in lines if l.startswith("ready ")]
if not ready or not ready[0].startswith("ready wayland-presentation wp_presentation, compositor clock "):
    fail(f"the window is not timed by the compositor's presentation feedback: {ready}")
clock = re.search(r"compositor clock (\S+)", ready[0]).group(1)
if clock != "CLOCK_MONOTONIC" and "(converted to CLOCK_MONOTONIC)" not in ready[0]:
    fail(f"the compositor's clock {clock} is not said to be converted: {ready[0]}")
onsets = [l.split(" ") for l in lines if l.startswith("onset ")]
if sorted(int(o[1]) for o in onsets) != list(range(1, frames + 1)):
    fail(f"onsets came for frames {[o[1] for o in onsets]}, expected each of 1 to {frames} once")
onsets.sort(key=lambda o: int(o[1]))
presented = []
for o in onsets:
    onset, request, handed, interval, sequence, missed = int(o[3]), int(o[4]), int(o[5]), int(o[6]), int(o[8]), int(o[9])
    if not request <= handed:
        fail(f"frame {o[1]}: handed over ({handed}) before it was drawn ({request})")
    if o[2] == "handed-over":
        continue  # its reason was checked above
    if o[2] != "wayland-presentation":
        fail(f"frame {o[1]} was timed by {o[2]}: {' '.join(o)}")
    if not handed <= onset:
        fail(f"frame {o[1]}: the onset {onset} lies before the frame was handed over ({handed})")
    if not 16_000_000 <= interval <= 17_000_000:
        fail(f"frame {o[1]}: refresh period {interval} ns, expected the headless output's 60 Hz")
    if missed < 0:
        fail(f"frame {o[1]}: missed frames unknown with a known refresh period")
    # A refresh number of 0 is a compositor's way of giving none.
    if presented and not (onset > presented[-1][0]
                          and (sequence == 0 or presented[-1][1] == 0 or sequence > presented[-1][1])):
        fail(f"frame {o[1]}: onset {onset}, refresh {sequence}, not after the frame presented before it "
             f"(onset {presented[-1][0]}, refresh {presented[-1][1]})")
    presented.append((onset, sequence, handed, missed))
if len(presented) < 2:
    fail(f"{len(presented)} of {frames} frames presented, expected at least 2: {lines}")
print(f"{clock}: {len(presented)} of {frames} frames presented, "
      f"{min(p[0] - p[2] for p in presented) / 1e6:.1f} to {max(p[0] - p[2] for p in presented) / 1e6:.1f} ms "
      f"after hand-over, missed frames {sorted(set(p[3] for p in presented))}")
PY
hvx_note "ok"
