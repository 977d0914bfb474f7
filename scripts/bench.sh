#!/usr/bin/env bash
# Measures the game in a private X server and prints its timing, start-up,
# memory and idle-CPU figures, the statistics window's opening and a game's
# storing, and the ranking service's throughput, latency and memory, each
# beside its target, with a summary table.
#
#   scripts/bench.sh [--quick] [--full-game] [--wayland] [--only PARTS] [--launches N] [--keep]
#
#   answers  answer intervals: presses sent through XTest on three schedules
#            (every 250 ms, random 150-1200 ms, bursts 50 ms apart), first on
#            an idle machine, then with a CPU-burning loop on the other core;
#            the interval the game valued each answer by against the one sent,
#            and the latency from key press to handler and handler to repaint
#   clock    the game clock: tick spacing and drift over a short game (Tab
#            jumps the clock to tick 1139) or, with --full-game, a whole
#            300 s game and its end against 300 s
#   startup  start-up to first paint and peak memory, median of N launches
#            (--launches, default 10), the game against a bare Qt window
#   cpu      CPU of the idle window while the attract display runs, over 30 s
#            (10 s with --quick)
#   stats    the statistics window "成績と統計" (benchmarks/stats_bench.sh):
#            Ctrl+T to its first paint over 10,000 stored games of 400
#            answers, the storing of a 400-answer game at time-up, and the
#            game's memory after; in an X server of its own, after the
#            game's parts, with a summary of its own
#   ranking  the ranking service with wrk (benchmarks/ranking_bench.sh): the
#            ranking page against nginx serving the same bytes, registrations
#            per second on SQLite and on PostgreSQL, and its memory; after the
#            game's parts, with a summary of its own
#   study    the study mode's reaction times (benchmarks/study_bench.sh): a
#            session of 60 trials (20 with --quick), each answered a known
#            time after its word's logged onset by a sender that stamps the
#            key with its own clock; the logged reaction time against the
#            sent one (median and p99 error), the onset sources, missed
#            frames; in an X server (or with --wayland a sway) of its own
#   envelope the ranking's envelope (benchmarks/envelope_bench.sh): games of
#            simulated people it holds per kind and mode, the forged games
#            and a forger's search for the highest score it shows
#
# --only takes a comma-separated list of these parts (default: all eight).
# --wayland runs the game's parts (answers, clock, startup, cpu) and study with the
# game and the bare window as native Wayland clients of a private headless
# sway instead of Xvfb; the presses then go through the virtual-keyboard
# protocol (benchmarks/wl_key_sender.cpp), each stamped with the monotonic
# clock as a real keyboard's are, and the game values answers by those
# stamps. Under root, sway and the programs run as "nobody".
# The default run measures for about five minutes, after the build
# (stats: about two more; ranking and study: about one and a half each,
# half that with --quick); --full-game adds five. Builds what it needs in
# ${HVX_BUILD_DIR:-build} first. --keep keeps the work folder (traces, sender
# logs, raw figures) and prints where it is.
# This is a measurement, not a test: a missed target is reported, not failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

quick=0
full_game=0
wayland=0
launches=10
keep=0
only=answers,clock,startup,cpu,stats,ranking,study,envelope
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --full-game) full_game=1 ;;
        --wayland) wayland=1 ;;
        --launches) launches=${2:?--launches needs a number}; shift ;;
        --only) only=${2:?--only needs a list such as answers,clock}; shift ;;
        --keep) keep=1 ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
cpu_seconds=30
[ "$quick" -eq 0 ] || cpu_seconds=10
for part in ${only//,/ }; do
    case "$part" in
        answers|clock|startup|cpu|stats|ranking|study|envelope) ;;
        *) echo "bench.sh: unknown part \"$part\" (answers, clock, startup, cpu, stats, ranking, study, envelope)" >&2; exit 2 ;;
    esac
done
wanted() { case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }
# The parts that run the game in the X server.
game_parts=0
if wanted answers || wanted clock || wanted startup || wanted cpu; then
    game_parts=1
fi

bash "$root/scripts/deps.sh"
build="${HVX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
if [ "$game_parts" -eq 1 ] && [ "$wayland" -eq 1 ]; then
    targets+=(huevex hvx_wl_key_sender hvx_bare_window)
elif [ "$game_parts" -eq 1 ]; then
    targets+=(huevex hvx_xtest_sender hvx_bare_window)
fi
! wanted stats || targets+=(huevex huevex-stats hvx_xtest_sender hvx_history_fill)
! wanted ranking || targets+=(huevex-ranking hvx_ranking_fill hvx-made-game)
if wanted study && [ "$wayland" -eq 1 ]; then
    targets+=(huevex hvx_wl_key_sender)
elif wanted study; then
    targets+=(huevex hvx_xtest_sender)
fi
! wanted envelope || targets+=(hvx-sim)
if ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"; then
    echo "bench.sh: the build failed; the game's benchmark programs also need the X11 and XTest headers" \
         "(libx11-dev, libxtst-dev) and, with --wayland, the Wayland client and xkbcommon headers" \
         "(libwayland-dev, libxkbcommon-dev), which scripts/deps.sh installs" >&2
    exit 1
fi
build=$(cd "$build" && pwd)
game_bin="$build/huevex"
sender="$build/benchmarks/hvx_xtest_sender"
bare="$build/benchmarks/hvx_bare_window"
analyze=("${PYTHON:-python3}" "$root/benchmarks/analyze.py")
system=x
if [ "$wayland" -eq 1 ]; then
    sender="$build/benchmarks/hvx_wl_key_sender"
    system=wayland
fi

# The helpers the X11 tests use: waits, focus, starting the game, keys; or
# those of the Wayland tests, which build on them.
if [ "$wayland" -eq 1 ]; then
    source "$root/tests/wayland/lib.sh"
else
    source "$root/tests/x11/lib.sh"
fi
HVX_TEST_NAME=bench
[ "$keep" -eq 0 ] || HVX_KEEP_WORK=1

load_pid=""
bench_cleanup()
{
    local rc=$?
    if [ -n "$load_pid" ]; then
        kill "$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
    fi
    # Each clean-up ends the script with the status it finds on entry.
    if [ "$wayland" -eq 1 ]; then
        (exit "$rc")
        wl_cleanup
    else
        (exit "$rc")
        hvx_cleanup
    fi
}

note() { printf 'bench: %s\n' "$*" >&2; }

# The machine's CPU counters (the first line of /proc/stat, without its name),
# taken around each measurement to show how busy the machine was meanwhile.
cpu_stat() { head -n 1 /proc/stat | sed 's/^cpu *//'; }

# "<trace lines> <game run> <game wait> <X run> <X wait>": how far the trace
# has got, and for the game and the X server (all threads) the nanoseconds
# spent on a CPU and waiting for one. They give the game's CPU cost per tick
# and per answer, and show when a busy machine kept either waiting.
sched_ns()
{
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ r += $1; w += $2 } END { printf "%d %d", r, w }'
}
# The display server: Xvfb, or sway with --wayland.
server_pid() { echo "${HVX_XVFB_PID:-$HVX_SWAY_PID}"; }
game_snap()
{
    printf '%s %s %s' "$(hvx_trace_lines)" "$(sched_ns "$HVX_GAME_PID")" "$(sched_ns "$(server_pid)")"
}

trap bench_cleanup EXIT
trap 'exit 130' INT TERM
launch_args=()
if [ "$game_parts" -eq 1 ]; then
    if [ "$wayland" -eq 1 ]; then
        wl_need_tools
        # Directly under /tmp: the runtime folder's sockets need a short path.
        HVX_WORK=$(mktemp -d /tmp/hvx-wlbench.XXXXXX)
    else
        hvx_need_tools
        HVX_WORK=$(mktemp -d "${TMPDIR:-/tmp}/hvx-bench.XXXXXX")
    fi
    HVX_TRACE=$HVX_WORK/trace.log
    manifest=$HVX_WORK/manifest.tsv
    : >"$manifest"

    # The game runs from a folder of its own, so its score file goes there.
    HVX_PROG_DIR=$HVX_WORK/prog
    mkdir -p "$HVX_PROG_DIR"
    cp "$game_bin" "$HVX_PROG_DIR/huevex"
    "${analyze[@]}" schedules "$HVX_WORK/schedules" --fixed 60 --random 60 --burst 100

    if [ "$wayland" -eq 1 ]; then
        # The bare window beside the game, where the compositor's user can run it.
        cp "$bare" "$HVX_PROG_DIR/hvx_bare_window"
        bare=$HVX_PROG_DIR/hvx_bare_window
        wl_start_session
        # The sender and analyze.py reach the compositor from here.
        export WAYLAND_DISPLAY="$HVX_WAYLAND_DISPLAY" XDG_RUNTIME_DIR="$HVX_WL_RUNTIME"
        launch_args=(--platform wayland)
        [ "$(id -u)" -ne 0 ] || launch_args+=(--user "$(stat -c %u:%g "$HVX_WORK/home")")
        note "sway on $HVX_WAYLAND_DISPLAY, work folder $HVX_WORK"
    else
        # The screen in memory only: a screen file on disk would add write-back to every paint.
        HVX_XVFB_IN_MEMORY=1 hvx_start_xvfb
        note "X server $HVX_DISPLAY, work folder $HVX_WORK"
    fi
fi

# Start-up and memory first, while nothing else runs in the X server.
if wanted startup; then
    note "start-up: $launches launches each of the game and the bare window"
    before=$(cpu_stat)
    "${analyze[@]}" launch --game "$HVX_PROG_DIR/huevex" --bare "$bare" --sender "$sender" \
        --runs "$launches" --work "$HVX_WORK/launch" --out "$HVX_WORK/launch.json" "${launch_args[@]}"
    printf 'launch\t%s\t%s\t%s\n' "$HVX_WORK/launch.json" "$before" "$(cpu_stat)" >>"$manifest"
fi

# The X server alone, before any window is there to receive the keys: how
# late it stamps presses on this machine bounds the accuracy any program can
# reach by the keys' own time stamps. Under Wayland the sender stamps the
# presses itself, so there is no server's stamping to measure.
if wanted answers && [ "$wayland" -eq 0 ]; then
    note "X server alone: 150 presses"
    before=$(cpu_stat)
    "$sender" "$HVX_WORK/sent-server.txt" "$HVX_WORK/schedules/server.txt"
    printf 'server\t%s\t%s\t%s\n' "$HVX_WORK/sent-server.txt" "$before" "$(cpu_stat)" >>"$manifest"
fi

# Escape aborts a game; a results dialog is closed by Escape as well. Delete
# then proves the main window has the keys again (and starts the attract
# display, which a game's end leaves off).
back_to_idle()
{
    local attempt resets
    for attempt in 1 2 3 4 5; do
        resets=$(hvx_count reset)
        hvx_key Escape
        sleep 0.2
        hvx_key Delete
        if hvx_until 2 hvx_has_count reset $((resets + 1)); then
            return 0
        fi
    done
    hvx_fail "the game did not come back to idle (no reset after Escape, Delete)"
}

# run_answers SCHEDULE CONDITION: one game answered on one schedule.
run_answers()
{
    local schedule=$1 condition=$2
    local file=$HVX_WORK/schedules/$1.txt out=$HVX_WORK/sent-$1-$2.txt
    local sends from answers before after snap1 snap2
    sends=$(grep -c '^[0-9]' "$file")
    from=$(hvx_trace_lines)
    answers=$(hvx_count answer)
    note "answers: $schedule schedule, $condition, $((sends - 1)) presses"
    before=$(cpu_stat)
    snap1=$(game_snap)
    "$sender" "$out" "$file"
    snap2=$(game_snap)
    after=$(cpu_stat)
    # Lost presses are a result, not a failure: wait a little, then go on.
    hvx_until 3 hvx_has_count answer $((answers + sends - 1)) || true
    sleep 0.3
    back_to_idle
    printf 'answers\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$schedule" "$condition" "$out" \
        "$HVX_TRACE" "$from" "$(hvx_trace_lines)" "$snap1" "$snap2" "$before" "$after" >>"$manifest"
}

# The game clock: a whole game with --full-game; otherwise Tab jumps the
# clock to tick 1139 right after the start, and the game ends 61 ticks
# (15.25 s) later. No key is pressed meanwhile, so the game's CPU time over
# most of the game (the results dialog left out) is the cost of the ticks.
run_clock()
{
    local kind quiet_s from ends before after snap1 snap2
    if [ "$full_game" -eq 1 ]; then
        kind=full
        printf '0 Return\n' >"$HVX_WORK/schedules/ticks.txt"
        quiet_s=290
        note "game clock: a whole game (300 s)"
    else
        kind=short
        printf '0 Return\n100 Tab\n' >"$HVX_WORK/schedules/ticks.txt"
        quiet_s=13
        note "game clock: a short game (61 ticks, 15.25 s)"
    fi
    from=$(hvx_trace_lines)
    ends=$(hvx_count end)
    before=$(cpu_stat)
    "$sender" "$HVX_WORK/sent-ticks.txt" "$HVX_WORK/schedules/ticks.txt"
    sleep 1
    snap1=$(game_snap)
    sleep "$quiet_s"
    snap2=$(game_snap)
    HVX_WAIT=30 hvx_wait_trace end $((ends + 1))
    after=$(cpu_stat)
    back_to_idle
    printf 'ticks\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$HVX_WORK/sent-ticks.txt" "$HVX_TRACE" \
        "$from" "$(hvx_trace_lines)" "$snap1" "$snap2" "$before" "$after" >>"$manifest"
}

# Idle CPU, right after a reset so that the attract display runs. The X
# server is measured alongside for comparison.
run_cpu()
{
    local before
    back_to_idle
    sleep 1
    note "idle CPU over $cpu_seconds s"
    before=$(cpu_stat)
    "${analyze[@]}" cpu --pid "game=$HVX_GAME_PID" --pid "$([ "$wayland" -eq 1 ] && echo sway || echo xvfb)=$(server_pid)" --seconds "$cpu_seconds" \
        --out "$HVX_WORK/cpu.json"
    printf 'cpu\t%s\t%s\t%s\n' "$HVX_WORK/cpu.json" "$before" "$(cpu_stat)" >>"$manifest"
}

if wanted answers || wanted clock || wanted cpu; then
    # The one game the rest is measured on.
    hvx_start_game
    hvx_focus_game

    if wanted answers; then
        for s in fixed random burst; do
            run_answers "$s" idle
        done
        note "loading the other core with a busy loop"
        sh -c 'while :; do :; done' &
        load_pid=$!
        for s in fixed random burst; do
            run_answers "$s" load
        done
        kill "$load_pid"
        wait "$load_pid" 2>/dev/null || true
        load_pid=""
    fi
    if wanted clock; then
        run_clock
    fi
    if wanted cpu; then
        run_cpu
    fi
    hvx_quit_game
fi

[ "$game_parts" -eq 0 ] || "${analyze[@]}" report "$HVX_WORK" --system "$system"

# The statistics window, in an X server of its own once the game's parts are
# done; its history of 10,000 games is made first.
if wanted stats; then
    stats_args=(--build "$build")
    [ "$quick" -eq 0 ] || stats_args+=(--quick)
    [ "$keep" -eq 0 ] || stats_args+=(--keep)
    bash "$root/benchmarks/stats_bench.sh" "${stats_args[@]}"
fi

# The study mode's reaction times, in a display server of its own.
if wanted study; then
    study_args=(--build "$build")
    [ "$quick" -eq 0 ] || study_args+=(--quick)
    [ "$keep" -eq 0 ] || study_args+=(--keep)
    [ "$wayland" -eq 0 ] || study_args+=(--wayland)
    bash "$root/benchmarks/study_bench.sh" "${study_args[@]}"
fi

# The ranking service, once the game and its load are gone; the X server
# left idle does not matter to it.
if wanted ranking; then
    ranking_args=(--build "$build")
    [ "$quick" -eq 0 ] || ranking_args+=(--quick)
    [ "$keep" -eq 0 ] || ranking_args+=(--keep)
    bash "$root/benchmarks/ranking_bench.sh" "${ranking_args[@]}"
fi

# The envelope on simulated games: no program runs, the games are seeded.
if wanted envelope; then
    envelope_args=(--build "$build")
    [ "$quick" -eq 0 ] || envelope_args+=(--quick)
    bash "$root/benchmarks/envelope_bench.sh" "${envelope_args[@]}"
fi
