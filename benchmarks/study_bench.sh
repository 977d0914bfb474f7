#!/usr/bin/env bash
# Measures the study mode's reaction times against keys sent a known time
# after each word's onset, in a private X server or (--wayland) a private
# headless sway, and prints the figures beside the target. scripts/bench.sh
# runs it as its part "study"; it can also run alone on built programs:
#
#   benchmarks/study_bench.sh --build DIR [--wayland] [--quick] [--keep]
#
# DIR holds huevex and benchmarks/hvx_xtest_sender (X) or
# benchmarks/hvx_wl_key_sender (Wayland); bench.sh builds them.
#
# The game runs one session of a study of one block of 60 trials (20 with
# --quick) from the command line. A sender follows the session's trace:
# for each word it reads the onset the window logged (the display's
# presentation time, or the hand-over when the display gives none) and
# sends Enter 250 to 700 ms after it (drawn once, the same each run). The
# moment a key was sent is the sender's own CLOCK_MONOTONIC reading just
# before it went out, as a keyboard stamps its events; the sent reaction
# time is that moment minus the logged onset, and the error the reaction
# time the session wrote minus the sent one.
#
# What the error covers: everything from the key's leaving the sender to the
# number in the file: how the window system stamps the key (under X the
# server stamps it when it handles it, in whole ms; under Wayland the
# virtual keyboard carries the sender's own reading, cut to whole ms),
# whether the key's stamp and the onset are on one clock, and the window's
# arithmetic. What it does not cover: the onset itself. The sender reads
# the same onset the window logged, so an onset that is late or early
# against the light on the screen shifts both alike; how good an onset is
# depends on its source (printed with the figures: where the display
# reports presentation, its time; where it does not, the hand-over, which
# comes before the light by the display's latency). Nor does it cover a
# real keyboard (its scanning and USB polling, 1-8 ms).
#
# Also printed: the onset sources, the frame interval, frames that came
# late (missedFrames), and under X the server's share of the error (the
# stamp it gave the key minus the moment it was sent). About a minute and a
# half (half a minute with --quick). A missed target is reported, not
# failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

# shellcheck source=SCRIPTDIR/bench_options.sh
. "$here/bench_options.sh"
bench_options "$@"
build=$(cd "$build" && pwd)
game_bin="$build/huevex"
sender="$build/benchmarks/hvx_xtest_sender"
[ "$wayland" -eq 0 ] || sender="$build/benchmarks/hvx_wl_key_sender"
for f in "$game_bin" "$build/HVX.chm" "$sender"; do
    [ -f "$f" ] || { echo "study_bench.sh: $f is not built" >&2; exit 1; }
done
trials=60
[ "$quick" -eq 0 ] || trials=20
name=reaction-time-bench

if [ "$wayland" -eq 1 ]; then
    source "$root/tests/wayland/lib.sh"
else
    source "$root/tests/x11/lib.sh"
fi
HVX_TEST_NAME=bench-study
[ "$keep" -eq 0 ] || HVX_KEEP_WORK=1
note() { printf 'bench: %s\n' "$*" >&2; }
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# The display server and the game's private folder, as the tests make them;
# the screen in memory only under X (a screen file on disk would add
# write-back to every paint).
HVX_XVFB_IN_MEMORY=1 hvx_init "$game_bin" "$build/HVX.chm"
[ "$wayland" -eq 1 ] || hvx_make_program_folder
[ "$wayland" -eq 1 ] || hvx_make_stand_ins
cp "$sender" "$HVX_WORK/bin/sender"
cat >"$HVX_WORK/protocol.json" <<EOF
{
  "name": "$name",
  "instructions": "Enter キーを押すと始まります。",
  "seed": 1,
  "timing": {"fixationMs": 300, "deadlineMs": 3000, "pauseMs": 300},
  "blocks": [{"kind": "test", "trials": $trials}]
}
EOF
# Delays of 250 to 700 ms, the same each run.
awk -v n="$trials" 'BEGIN { srand(7); for (i = 0; i < n; i++) printf "%.3f Return\n", 250 + 450 * rand() }' \
    >"$HVX_WORK/schedule.txt"
if [ "$wayland" -eq 1 ]; then
    wl_give "$HVX_WORK/protocol.json" "$HVX_WORK/schedule.txt" "$HVX_WORK/bin/sender"
    note "sway on $HVX_WAYLAND_DISPLAY, work folder $HVX_WORK"
    run_sender() { wl_run "$HVX_WORK/bin/sender" "$@"; }
else
    note "X server $HVX_DISPLAY, work folder $HVX_WORK"
    run_sender() { "$HVX_WORK/bin/sender" "$@"; }
fi

HVX_GAME_ARGS=(--study "$HVX_WORK/protocol.json" --participant bench)
hvx_start_game
if [ "$wayland" -eq 1 ]; then
    hvx_focus_window '^Huevex! 研究モード'
else
    hvx_give_focus
fi
for page in 1 2; do
    hvx_wait_trace page "$page"
    hvx_key Return
done
note "study: $trials trials, each answered 250-700 ms after its word's logged onset"
run_sender --hold 30 --follow "$HVX_TRACE" "$HVX_WORK/sent.txt" "$HVX_WORK/schedule.txt" \
    || hvx_fail "the key sender failed"
HVX_WAIT=30 hvx_wait_trace end 1
hvx_key Escape
hvx_until "$HVX_WAIT" hvx_game_gone || hvx_fail "the game did not end after its end page"
HVX_GAME_PID=""

"$python" - "$HVX_TRACE" "$HVX_WORK/sent.txt" \
    "$HVX_WORK/home/Documents/huevex-studies/$name/csv/sub-bench_ses-1.csv" \
    "$([ "$wayland" -eq 1 ] && echo wayland || echo x)" <<'PY'
import csv, statistics, sys
trace, sent_file, csv_file, system = sys.argv[1:5]
onsets, rts = {}, {}
for line in open(trace):
    f = line.split()
    if f[0] == "onset":
        onsets[int(f[2])] = (int(f[3]), f[4])
    elif f[0] == "response":
        rts[int(f[2])] = float(f[3])
sent = [line.split() for line in open(sent_file)]
rows = list(csv.DictReader(open(csv_file, encoding="utf-8", newline="")))
errors, server = [], []
for i, s in enumerate(sent):
    if i not in onsets or i not in rts:
        continue
    sent_us, stamp = int(s[1]), int(s[3])
    sent_rt = (sent_us - onsets[i][0]) / 1000
    errors.append(rts[i] - sent_rt)
    if system == "x" and stamp >= 0:
        server.append(stamp - sent_us / 1000 % 2**32)

def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]

absolute = [abs(e) for e in errors]
sources = {}
for _, src in onsets.values():
    sources[src] = sources.get(src, 0) + 1
intervals = sorted({r["frameInterval"] or "unknown" for r in rows})
missed = sum(1 for r in rows if r["missedFrames"] not in ("", "0"))
notes = sorted({r["notes"] for r in rows if r["notes"]})
display_stamped = all(src != "handed-over" for src in sources)
print(f"study reaction times ({system}): {len(errors)} of {len(sent)} keys answered a word")
print(f"  onset sources: {', '.join(f'{k} {v}' for k, v in sorted(sources.items()))}")
print(f"  frame interval (ms): {', '.join(intervals)}; trials with missed frames: {missed}")
for n in notes[:3]:
    print(f"  note: {n}")
if errors:
    print(f"  error, logged minus sent rt: median {statistics.median(errors):+.3f} ms, "
          f"|error| median {statistics.median(absolute):.3f} ms, p99 {pct(absolute, 99):.3f} ms, "
          f"max {max(absolute):.3f} ms")
if server:
    print(f"  X server's stamp minus sending: median {statistics.median(server):+.3f} ms, "
          f"p99 {pct(server, 99):+.3f} ms (the stamp is whole ms)")
if not errors:
    verdict = "no figures"
elif not display_stamped:
    verdict = (f"not judged: the display stamped no presentation, the onsets are hand-overs "
               f"(p99 {pct(absolute, 99):.3f} ms against them)")
elif pct(absolute, 99) <= 1.0:
    verdict = f"met (p99 {pct(absolute, 99):.3f} ms)"
else:
    verdict = f"missed (p99 {pct(absolute, 99):.3f} ms)"
print(f"  target: error at most 1 ms at the p99 where the display stamps presentation: {verdict}")
PY
