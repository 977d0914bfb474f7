#!/usr/bin/env bash
# Measures the statistics window "成績と統計" of the real game in a private X
# server over a long record, and the save of a finished game into it, and
# prints each figure beside its target, with a summary table. scripts/bench.sh
# runs it as its part "stats"; it can also run alone on built programs:
#
#   benchmarks/stats_bench.sh --build DIR [--quick] [--keep]
#
# DIR holds huevex and libhuevex-stats.so beside it, and
# benchmarks/hvx_xtest_sender and benchmarks/hvx_history_fill (bench.sh
# builds them all).
#
#   1. open    Ctrl+T (sent through XTest) to the window's first paint
#              (the game's trace line "stats-paint"), with 10,000 stored games
#              of 400 answers each: the first open of the run, which also
#              loads the chart module and opens the database, then 5 more
#              (2 with --quick); with the time spent on the way (key to the
#              window's start, reading the history and building the window,
#              building to paint)
#   2. save    one game of 400 answers (presses 50 ms apart, Tab then jumps
#              the clock to its end), stored at time-up into that history:
#              "history-save-begin" to "history-save-end" in the trace; 3
#              games (1 with --quick)
#   3. memory  the game's VmHWM and VmRSS after the window was opened
#
# The game's start-up and peak memory against a bare Qt window are bench.sh's
# part "startup"; the game itself does not load Qt Charts (the window's
# charts come from the module), so the window costs it nothing at start.
# Filling the history takes about half a minute, the rest about one and a
# half (one with --quick). --keep keeps the work folder (trace, database,
# sender logs). A missed target is reported, not failed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"

# shellcheck source=SCRIPTDIR/bench_options.sh
. "$here/bench_options.sh"
bench_options "$@"
build=$(cd "$build" && pwd)
game_bin="$build/huevex"
module="$build/libhuevex-stats.so"
sender="$build/benchmarks/hvx_xtest_sender"
fill="$build/benchmarks/hvx_history_fill"
for f in "$game_bin" "$module" "$sender" "$fill"; do
    [ -f "$f" ] || { echo "stats_bench.sh: $f is not built" >&2; exit 1; }
done

games=10000
answers=400
opens=6
saves=3
[ "$quick" -eq 0 ] || { opens=3; saves=1; }
title='^成績と統計$'

source "$root/tests/x11/lib.sh"
HVX_TEST_NAME=bench-stats
[ "$keep" -eq 0 ] || HVX_KEEP_WORK=1
note() { printf 'bench: %s\n' "$*" >&2; }
# The machine's CPU counters (the first line of /proc/stat, without its
# name), around each measurement: how busy the shared machine was meanwhile.
cpu_stat() { head -n 1 /proc/stat | sed 's/^cpu *//'; }

hvx_need_tools
command -v python3 >/dev/null 2>&1 || { echo "stats_bench.sh: python3 is missing" >&2; exit 1; }
HVX_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hvx-sbench.XXXXXX")
trap hvx_cleanup EXIT
trap 'exit 130' INT TERM
HVX_TRACE=$HVX_WORK/trace.log
HVX_OPEN_LOG=$HVX_WORK/open.log
HVX_WAIT=30
# The screen in memory only, as for the game's other timings.
HVX_XVFB_IN_MEMORY=1 hvx_start_xvfb
HVX_PROG_DIR=$HVX_WORK/prog
mkdir -p "$HVX_PROG_DIR"
cp "$game_bin" "$module" "$HVX_PROG_DIR/"

echo
echo "Statistics window: huevex in X server $HVX_DISPLAY; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
note "stats: filling the history with $games games of $answers answers"
fill_text=$("$fill" --folder "$HVX_PROG_DIR" --games "$games" --answers "$answers")
echo "   history: $fill_text"

hvx_start_game
hvx_focus_game

# ---------------------------------------------------------------------------
# 1. Opening the window. Each open: the press, then the trace's lines up to
# the first paint; Esc closes it and the main window gets the keys back.
printf '0 ctrl+t\n' >"$HVX_WORK/open-keys.txt"
: >"$HVX_WORK/opens.tsv"
opens_before=$(cpu_stat)
for ((i = 1; i <= opens; i++)); do
    note "stats: open $i of $opens"
    from=$(hvx_trace_lines)
    paints=$(hvx_count stats-paint)
    "$sender" "$HVX_WORK/sent-open-$i.txt" "$HVX_WORK/open-keys.txt"
    hvx_wait_trace stats-paint $((paints + 1))
    printf '%s\t%s\t%s\n' "$HVX_WORK/sent-open-$i.txt" "$from" "$(hvx_trace_lines)" >>"$HVX_WORK/opens.tsv"
    hvx_wait_window "$title"
    hvx_focus_window "$title"
    hvx_key Escape
    hvx_wait_window_gone "$title"
    hvx_focus_game
done
opens_after=$(cpu_stat)
hwm_kb=$(awk '$1 == "VmHWM:" { print $2 }' /proc/"$HVX_GAME_PID"/status)
rss_kb=$(awk '$1 == "VmRSS:" { print $2 }' /proc/"$HVX_GAME_PID"/status)

# ---------------------------------------------------------------------------
# 2. Saving at time-up: a game of 400 answers, each press 50 ms after the one
# before (Enter or Space by turns: right or wrong does not matter here).
{
    echo "0 Return"
    for ((n = 0; n < answers; n++)); do
        if ((n % 3 == 0)); then echo "50 Return"; else echo "50 space"; fi
    done
    echo "100 Tab"
} >"$HVX_WORK/game-keys.txt"
: >"$HVX_WORK/saves.tsv"
saves_before=$(cpu_stat)
for ((i = 1; i <= saves; i++)); do
    note "stats: game $i of $saves ($answers answers, then about 15 s until the time is up)"
    from=$(hvx_trace_lines)
    saved=$(hvx_count history-save-end)
    "$sender" "$HVX_WORK/sent-game-$i.txt" "$HVX_WORK/game-keys.txt"
    HVX_WAIT=40 hvx_wait_trace history-save-end $((saved + 1))
    printf '%s\t%s\n' "$from" "$(hvx_trace_lines)" >>"$HVX_WORK/saves.tsv"
    hvx_wait_window 'ゲーム結果'
    hvx_focus_window 'ゲーム結果'
    hvx_key Escape
    hvx_wait_window_gone 'ゲーム結果'
    hvx_focus_game
done
saves_after=$(cpu_stat)
hvx_quit_game

# ---------------------------------------------------------------------------
python3 - "$HVX_TRACE" "$HVX_WORK/opens.tsv" "$HVX_WORK/saves.tsv" "$hwm_kb" "$rss_kb" "$answers" "$games" \
    "$opens_before" "$opens_after" "$saves_before" "$saves_after" <<'PY'
import os
import sys

trace_path, opens_path, saves_path, hwm_kb, rss_kb, answers, games = sys.argv[1:8]
stats = sys.argv[8:12]


def busy(before, after):
    """', machine busy N of M cores' over a stretch, from two /proc/stat readings."""
    a = [int(x) for x in before.split()]
    b = [int(x) for x in after.split()]
    d = [y - x for x, y in zip(a, b)]
    total = sum(d[:8])
    if total <= 0:
        return ""
    idle = d[3] + d[4]
    return "; machine busy {:.2f} of {} cores".format((total - idle) / total * os.cpu_count(), os.cpu_count())


with open(trace_path) as f:
    trace = [line.split() for line in f]


def events(first, last):
    """Trace lines first+1..last as {name: first time stamp in us}, and the answer count."""
    seen, count = {}, 0
    for parts in trace[first:last]:
        if len(parts) < 2:
            continue
        seen.setdefault(parts[0], int(parts[1]))
        count += parts[0] == "answer"
    return seen, count


def median(v):
    s = sorted(v)
    n = len(s)
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2.0


summary = []


def verdict(ok):
    return "PASS" if ok else "MISS"


opens = []
with open(opens_path) as f:
    for line in f:
        sent, first, last = line.rstrip("\n").split("\t")
        with open(sent) as s:
            press = next(int(p.split()[1]) for p in s if p.startswith("press "))
        ev, _ = events(int(first), int(last))
        ms = lambda a, b: (ev[b] - ev[a]) / 1000.0 if a in ev and b in ev else float("nan")
        opens.append({
            "total": (ev["stats-paint"] - press) / 1000.0,
            "key": (ev["stats-open"] - press) / 1000.0 if "stats-open" in ev else float("nan"),
            "build": ms("stats-open", "stats-built"),
            "paint": ms("stats-built", "stats-paint"),
            "module": ms("stats-module-begin", "stats-module-end"),
        })

print("1. Opening 成績と統計 over {:,} stored games of {} answers: Ctrl+T to the window's first paint{}".format(
    int(games), answers, busy(stats[0], stats[1])))
first = opens[0]
print("   first open of the run: {:.1f} ms (key to the window's start {:.1f}, reading the history and building "
      "the window {:.1f} of which the chart module's loading {:.1f}, built to painted {:.1f})   "
      "[target <= 300 ms] {}".format(first["total"], first["key"], first["build"], first["module"], first["paint"],
                                     verdict(first["total"] <= 300)))
summary.append(("open, first of the run", "{:.1f} ms".format(first["total"]), "<= 300 ms",
                verdict(first["total"] <= 300)))
rest = opens[1:]
if rest:
    totals = [o["total"] for o in rest]
    print("   {} more opens: median {:.1f} ms, max {:.1f} ms (building the window median {:.1f}, built to painted "
          "median {:.1f})   [target <= 300 ms] {}".format(
              len(rest), median(totals), max(totals), median([o["build"] for o in rest]),
              median([o["paint"] for o in rest]), verdict(max(totals) <= 300)))
    summary.append(("open, later ones (max)", "{:.1f} ms".format(max(totals)), "<= 300 ms",
                    verdict(max(totals) <= 300)))

saves = []
counts = []
with open(saves_path) as f:
    for line in f:
        first_line, last_line = map(int, line.split())
        ev, count = events(first_line, last_line)
        counts.append(count)
        if "history-save-begin" in ev and "history-save-end" in ev:
            saves.append((ev["history-save-end"] - ev["history-save-begin"]) / 1000.0)
print("2. Storing a finished game at time-up (history-save-begin to history-save-end in the game){}".format(
    busy(stats[2], stats[3])))
if saves:
    print("   {} game(s) of {} answers each (recorded: {}): median {:.2f} ms, max {:.2f} ms   [target <= 20 ms] {}".format(
        len(saves), answers, ", ".join(map(str, counts)), median(saves), max(saves), verdict(max(saves) <= 20)))
    summary.append(("store a game of {} answers (max)".format(answers), "{:.2f} ms".format(max(saves)), "<= 20 ms",
                    verdict(max(saves) <= 20)))
else:
    print("   no save recorded in the trace")
    summary.append(("store a game", "not recorded", "<= 20 ms", "MISS"))

hwm, rss = int(hwm_kb) / 1024.0, int(rss_kb) / 1024.0
print("3. Memory of the game after opening the window {} times: VmHWM {:.1f} MiB, VmRSS {:.1f} MiB".format(
    len(opens), hwm, rss))
summary.append(("game memory after the opens", "VmHWM {:.1f} MiB".format(hwm), "(figure only)", "n/a"))

w = [max(len(r[i]) for r in summary + [("figure", "measured", "target", "")]) for i in range(4)]
line = "+" + "+".join("-" * (x + 2) for x in w) + "+"
print()
print("Summary (statistics window)")
print(line)
print("| " + " | ".join(h.ljust(w[i]) for i, h in enumerate(("figure", "measured", "target", ""))) + " |")
print(line)
for r in summary:
    print("| " + " | ".join(c.ljust(w[i]) for i, c in enumerate(r)) + " |")
print(line)
PY
