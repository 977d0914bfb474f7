#!/usr/bin/env python3
"""Measurements and statistics for scripts/bench.sh (standard library only).

Subcommands:
  schedules DIR      writes the key schedules the sender plays (seeded)
  launch ...         starts the game and the bare window N times each and
                     records start-up to first paint and peak memory
  cpu ...            CPU time of running processes over a stretch of time
  report DIR         reads what a bench run left in DIR and prints the figures

Every time is CLOCK_MONOTONIC in microseconds, the clock the game's trace,
the key sender and this script all read.
"""

import argparse
import json
import os
import random
import signal
import subprocess
import sys
import time

from analyze_common import mono_us
from analyze_report import cmd_report


# ----------------------------------------------------------------- schedules

def cmd_schedules(args):
    os.makedirs(args.dir, exist_ok=True)
    rng = random.Random(args.seed)
    keys = ["Return", "space"]

    def write(name, gaps):
        with open(os.path.join(args.dir, name + ".txt"), "w") as f:
            f.write("# start the game, then one answer a line: <ms from the previous press> <key>\n")
            f.write("0 Return\n")
            for g in gaps:
                f.write("{:.3f} {}\n".format(g, rng.choice(keys)))

    # The game clock ticks every 250 ms from the start press, so presses at
    # whole multiples of 250 ms would all land on a tick. The steady
    # schedules therefore begin half a period later and stay midway between
    # ticks; the random one meets the ticks at every phase.
    write("fixed", [375.0] + [250.0] * (args.fixed - 1))
    write("random", [rng.uniform(150.0, 1200.0) for _ in range(args.random)])
    write("burst", [75.0] + [50.0] * (args.burst - 1))
    # Presses that no program receives, for the X server's own timing.
    with open(os.path.join(args.dir, "server.txt"), "w") as f:
        f.write("# presses for the X server alone: <ms from the previous press> <key>\n")
        for i in range(args.server):
            f.write("{:.3f} a\n".format(0.0 if i == 0 else rng.uniform(20.0, 80.0)))
    return 0


# -------------------------------------------------------------------- launch

def wait_for_line(path, word, deadline):
    """Time stamp of the first line of path starting with word, or None."""
    while time.monotonic() < deadline:
        stamp = first_line(path, word)
        if stamp is not None:
            return stamp
        time.sleep(0.01)
    return None


def first_line(path, word):
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0] == word:
                    return int(parts[1])
    except FileNotFoundError:
        pass
    return None


def spawn(program, argv, env, cwd, log, user=None):
    """Forks; the child reads the monotonic clock just before it execs the
    program and hands the reading back through a pipe. With user (uid,
    gid) the child drops to that user first."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(r)
            if user is not None:
                os.setgroups([])
                os.setgid(user[1])
                os.setuid(user[0])
            os.chdir(cwd)
            fd = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
            os.dup2(fd, 1)
            os.dup2(fd, 2)
            os.set_inheritable(w, False)
            os.write(w, str(mono_us()).encode())
            os.execve(program, [program] + argv, env)
        finally:
            os._exit(127)
    os.close(w)
    data = b""
    while True:
        chunk = os.read(r, 64)
        if not chunk:
            break
        data += chunk
    os.close(r)
    return pid, int(data) if data else None


def reap(pid, seconds):
    """Waits up to seconds for pid to end; (status, rusage) or None."""
    deadline = time.monotonic() + seconds
    while True:
        got, status, usage = os.wait4(pid, os.WNOHANG)
        if got == pid:
            return status, usage
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.01)


def cmd_launch(args):
    os.makedirs(args.work, exist_ok=True)
    home = os.path.join(args.work, "home")
    for d in ("data", "config", "cache", "runtime"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    base_env = {
        "LANG": "C.UTF-8",
        "HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"), "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
    }
    user = None
    if args.platform == "wayland":
        # The compositor's session: its runtime folder and display.
        base_env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=os.environ["WAYLAND_DISPLAY"],
                        XDG_RUNTIME_DIR=os.environ["XDG_RUNTIME_DIR"])
        if args.user:
            user = tuple(int(v) for v in args.user.split(":"))
            for top, dirs, files in os.walk(args.work):
                for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                    os.chown(name, user[0], user[1])
    else:
        base_env.update(DISPLAY=os.environ["DISPLAY"], QT_QPA_PLATFORM="xcb")
    programs = {"game": args.game, "bare": args.bare}
    runs = []
    # One launch of each first, not counted, so that both find the shared
    # libraries and font caches equally warm; then the two take turns.
    order = [("game", True), ("bare", True)]
    for _ in range(args.runs):
        order += [("game", False), ("bare", False)]
    for i, (name, warmup) in enumerate(order):
        trace = os.path.join(args.work, "trace-{:02d}-{}.log".format(i, name))
        env = dict(base_env, HVX_TRACE_FILE=trace)
        program = programs[name]
        pid, spawned = spawn(program, [], env, os.path.dirname(program),
                             os.path.join(args.work, "{}.log".format(name)), user)
        shown = wait_for_line(trace, "shown", time.monotonic() + args.timeout)
        how = "by itself"
        result = None
        if shown is not None and name == "game":
            # Ctrl+Q, as a player quits; the game saves its score file.
            subprocess.run([args.sender, "--lead", "0", os.path.join(args.work, "quit-keys.txt")],
                           input="0 ctrl+q\n", text=True, check=False)
        if shown is not None:
            result = reap(pid, 5.0)
        if result is None:
            how = "killed"
            os.kill(pid, signal.SIGTERM)
            result = reap(pid, 5.0)
            if result is None:
                os.kill(pid, signal.SIGKILL)
                result = reap(pid, 5.0)
        status, usage = result
        run = {
            "program": name, "warmup": warmup, "spawned_us": spawned, "shown_us": shown,
            "reset_us": first_line(trace, "reset"), "maxrss_kb": usage.ru_maxrss,
            "cpu_s": usage.ru_utime + usage.ru_stime, "quit": how, "status": status,
        }
        runs.append(run)
        if shown is None:
            print("launch: {} showed no window within {} s".format(name, args.timeout), file=sys.stderr)
        time.sleep(0.2)
    with open(args.out, "w") as f:
        json.dump({"runs": runs}, f, indent=1)
    return 0


# ----------------------------------------------------------------------- cpu

def proc_ticks(pid):
    """utime + stime of the whole process, in clock ticks."""
    with open("/proc/{}/stat".format(pid)) as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def proc_run_ns(pid):
    """Time on a CPU of all the process's threads, in nanoseconds (schedstat)."""
    total = 0
    task_dir = "/proc/{}/task".format(pid)
    for tid in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, tid, "schedstat")) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            pass
    return total


def cmd_cpu(args):
    pids = {}
    for entry in args.pid:
        label, _, pid = entry.partition("=")
        pids[label] = int(pid)
    hz = os.sysconf("SC_CLK_TCK")
    start = {k: (proc_ticks(p), proc_run_ns(p)) for k, p in pids.items()}
    t0 = time.monotonic_ns()
    samples = {k: [] for k in pids}
    last = dict(start)
    last_t = t0
    end_t = t0 + int(args.seconds * 1e9)
    while True:
        next_t = min(last_t + int(args.window * 1e9), end_t)
        time.sleep(max(0.0, (next_t - time.monotonic_ns()) / 1e9))
        now_t = time.monotonic_ns()
        for k, p in pids.items():
            cur = (proc_ticks(p), proc_run_ns(p))
            samples[k].append(100.0 * (cur[1] - last[k][1]) / (now_t - last_t))
            last[k] = cur
        last_t = now_t
        if now_t >= end_t:
            break
    elapsed = (last_t - t0) / 1e9
    out = {"seconds": elapsed, "clk_tck": hz, "processes": {}}
    for k in pids:
        out["processes"][k] = {
            "ticks": last[k][0] - start[k][0],
            "percent_stat": 100.0 * (last[k][0] - start[k][0]) / hz / elapsed,
            "percent_schedstat": 100.0 * (last[k][1] - start[k][1]) / 1e9 / elapsed,
            "window_percent": samples[k],
        }
    with open(args.out, "w") as f:
        json.dump(out, f, indent=1)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)

    s = sub.add_parser("schedules")
    s.add_argument("dir")
    s.add_argument("--seed", type=int, default=20260)
    s.add_argument("--fixed", type=int, default=60)
    s.add_argument("--random", type=int, default=60)
    s.add_argument("--burst", type=int, default=100)
    s.add_argument("--server", type=int, default=150)
    s.set_defaults(func=cmd_schedules)

    s = sub.add_parser("launch")
    s.add_argument("--game", required=True)
    s.add_argument("--bare", required=True)
    s.add_argument("--sender", required=True)
    s.add_argument("--runs", type=int, default=10)
    s.add_argument("--timeout", type=float, default=20.0)
    s.add_argument("--work", required=True)
    s.add_argument("--out", required=True)
    s.add_argument("--platform", choices=("xcb", "wayland"), default="xcb")
    s.add_argument("--user", help="uid:gid the programs run as (Wayland: the compositor's user)")
    s.set_defaults(func=cmd_launch)

    s = sub.add_parser("cpu")
    s.add_argument("--pid", action="append", required=True, help="label=pid")
    s.add_argument("--seconds", type=float, default=30.0)
    s.add_argument("--window", type=float, default=1.0)
    s.add_argument("--out", required=True)
    s.set_defaults(func=cmd_cpu)

    s = sub.add_parser("report")
    s.add_argument("dir")
    s.add_argument("--system", choices=("x", "wayland"), default="x")
    s.set_defaults(func=cmd_report)

    args = ap.parse_args()
    return args.func(args)


if __name__ == "__main__":
    sys.exit(main())
