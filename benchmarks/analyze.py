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
import math
import os
import random
import signal
import subprocess
import sys
import time

TICK_MS = 250.0
LATE_TICK_MS = 375.0

# Who stamps the key presses, and the prefix of the summary's rows, for the
# window system measured (report --system).
STAMPER = {"x": "X server's stamp", "wayland": "key's stamp (the sender's, handed on by the compositor)"}
SYSTEM = {"name": "x"}


def row(what):
    return what if SYSTEM["name"] == "x" else "Wayland: " + what


def mono_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


# ---------------------------------------------------------------- statistics

def percentile(values, p):
    """Linear interpolation between the closest ranks (p in 0..100)."""
    if not values:
        return float("nan")
    s = sorted(values)
    if len(s) == 1:
        return s[0]
    k = (len(s) - 1) * p / 100.0
    lo = math.floor(k)
    hi = math.ceil(k)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)


def mean(values):
    return sum(values) / len(values) if values else float("nan")


def sd(values):
    if len(values) < 2:
        return float("nan")
    m = mean(values)
    return math.sqrt(sum((v - m) ** 2 for v in values) / (len(values) - 1))


def spread(values, fmt="{:.2f}"):
    """'median M (p5 A – p95 B)' for a list of numbers."""
    if not values:
        return "no data"
    return "median {} (p5 {} – p95 {})".format(
        fmt.format(percentile(values, 50)), fmt.format(percentile(values, 5)),
        fmt.format(percentile(values, 95)))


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


# -------------------------------------------------------------------- report

def read_trace(path, first, last):
    """Lines first+1..last of the trace as (name, us, rest)."""
    events = []
    with open(path) as f:
        for n, line in enumerate(f, start=1):
            if n <= first:
                continue
            if n > last:
                break
            parts = line.split()
            if len(parts) >= 2:
                events.append((parts[0], int(parts[1]), parts[2:]))
    return events


def read_presses(path):
    presses = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[0] == "press":
                server = int(parts[3]) if len(parts) >= 4 and int(parts[3]) >= 0 else None
                presses.append((int(parts[1]), parts[2], server))
    return presses


def wrap32(v):
    """A difference of two 32-bit X server times, as a signed number."""
    v %= 1 << 32
    return v - (1 << 32) if v >= 1 << 31 else v


def analyse_answers(presses, events):
    """Pairs the game's answers with the presses that caused them.

    presses[0] is the start press; the game's first interval runs from it.
    The game's intervals are differences of the presses' own time stamps, so
    their running sum places each answer on the sender's time line; each is
    given to the nearest press not before the previous one's (an answer
    doubled from one press lands on the same press again)."""
    start_us = next((t for n, t, _ in events if n == "start"), None)
    answers = []  # (handler_us, interval_ms, index in events)
    for i, (n, t, rest) in enumerate(events):
        if n == "answer" and start_us is not None and t >= start_us:
            answers.append((t, float(rest[0]) * 1000.0, i))
    res = {"sent": max(0, len(presses) - 1), "recorded": len(answers), "started": start_us is not None,
           "errors": [], "press_to_handler": [], "handler_to_paint": [], "lost": 0, "doubled": 0,
           "unmatched": 0, "slow": 0, "slow_after_tick": 0, "no_paint": 0,
           "server_late": [], "stamp_to_handler": [], "game_vs_stamp": []}
    if not presses or start_us is None:
        res["lost"] = res["sent"]
        return res
    p0 = presses[0][0]
    matched = [0] * len(presses)
    prev = 0
    cum = 0.0
    for handler_us, interval_ms, idx in answers:
        cum += interval_ms
        best = min(range(prev, len(presses)), key=lambda i: abs((presses[i][0] - p0) / 1000.0 - cum))
        if abs((presses[best][0] - p0) / 1000.0 - cum) > 20.0:
            res["unmatched"] += 1
        sent_ms = (presses[best][0] - presses[prev][0]) / 1000.0
        if best == 0:
            res["unmatched"] += 1
        else:
            res["errors"].append(interval_ms - sent_ms)
            s_prev, s_now = presses[prev][2], presses[best][2]
            if s_prev is not None and s_now is not None:
                res["game_vs_stamp"].append(interval_ms - wrap32(s_now - s_prev))
        if matched[best] == 0 and best > 0:
            p2h = (handler_us - presses[best][0]) / 1000.0
            res["press_to_handler"].append(p2h)
            server = presses[best][2]
            if server is not None:
                # The stamp is the server's monotonic milliseconds, cut to
                # 32 bits and rounded down.
                late = wrap32(server - presses[best][0] // 1000) - (presses[best][0] % 1000) / 1000.0
                res["server_late"].append(late)
                res["stamp_to_handler"].append(p2h - late)
            if p2h > 2.0:
                res["slow"] += 1
                if any(n == "tick" and presses[best][0] <= t <= handler_us for n, t, _ in events):
                    res["slow_after_tick"] += 1
            # The repaint this answer caused is the first paint before the
            # next answer. A question drawn the same as the one before (same
            # word, same ink) changes nothing on screen, so there is none.
            paint = None
            for n, t, _ in events[idx + 1:]:
                if n == "paint":
                    paint = t
                    break
                if n in ("answer", "abort", "end"):
                    break
            if paint is not None:
                res["handler_to_paint"].append((paint - handler_us) / 1000.0)
            else:
                res["no_paint"] += 1
        matched[best] += 1
        prev = best
    res["lost"] = sum(1 for m in matched[1:] if m == 0)
    res["doubled"] = sum(m - 1 for m in matched[1:] if m > 1)
    return res


def analyse_ticks(events):
    """Tick spacing, and each tick's lateness against start + k x 250 ms."""
    start_us = next((t for n, t, _ in events if n == "start"), None)
    ticks = [(t, int(rest[0])) for n, t, rest in events if n == "tick" and rest]
    end_us = next((t for n, t, _ in events if n == "end"), None)
    res = {"ticks": len(ticks), "start": start_us, "end": end_us}
    if start_us is None or not ticks:
        return res
    times = [start_us] + [t for t, _ in ticks]
    gaps = [(b - a) / 1000.0 for a, b in zip(times, times[1:])]
    late = [(t - start_us) / 1000.0 - (k + 1) * TICK_MS for k, (t, _) in enumerate(ticks)]
    n = len(ticks)
    # Least-squares slope of the lateness over the tick number: the drift
    # that accumulates, apart from the scatter of single late ticks.
    ks = list(range(1, n + 1))
    slope = float("nan")
    if n >= 2:
        mk, ml = mean(ks), mean(late)
        den = sum((k - mk) ** 2 for k in ks)
        slope = sum((k - mk) * (l - ml) for k, l in zip(ks, late)) / den
    res.update({
        "gaps": gaps, "late": late, "slope_ms": slope,
        "drift_per_tick_ms": mean(gaps) - TICK_MS,
        "drift_total_ms": (times[-1] - start_us) / 1000.0 - n * TICK_MS,
        "sd_ms": sd(gaps),
        "dropped": sum(1 for g in gaps if g > LATE_TICK_MS),
        "positions_in_order": all(b[1] == a[1] + 1 for a, b in zip(ticks, ticks[1:])),
        "first_position": ticks[0][1], "last_position": ticks[-1][1],
    })
    if end_us is not None:
        res["end_error_ms"] = (end_us - start_us) / 1000.0 - n * TICK_MS
        res["end_after_s"] = (end_us - start_us) / 1e6
    return res


def machine_busy(entry):
    """Cores busy on average over the run, from /proc/stat snapshots."""
    try:
        a = [int(x) for x in entry["stat_before"].split()]
        b = [int(x) for x in entry["stat_after"].split()]
    except (KeyError, ValueError):
        return None
    if len(a) < 8 or len(b) < 8:
        return None
    d = [y - x for x, y in zip(a, b)]
    total = sum(d[:8])
    idle = d[3] + d[4]
    if total <= 0:
        return None
    return (total - idle) / total * (os.cpu_count() or 1)


def game_cpu(entry):
    """Between the two snapshots: the game's CPU time, the answers and ticks
    the trace recorded, and the time the game and the X server waited for a
    CPU: (ms, answers, ticks, game wait ms, X wait ms) or None."""
    try:
        a = [int(x) for x in entry["snap1"].split()]
        b = [int(x) for x in entry["snap2"].split()]
    except (KeyError, ValueError):
        return None
    if len(a) < 5 or len(b) < 5:
        return None
    events = read_trace(entry["trace"], a[0], b[0])
    return ((b[1] - a[1]) / 1e6, sum(1 for n, _, _ in events if n == "answer"),
            sum(1 for n, _, _ in events if n == "tick"), (b[2] - a[2]) / 1e6, (b[4] - a[4]) / 1e6)


def waits_text(g):
    server = "X server" if SYSTEM["name"] == "x" else "compositor"
    return "; waited for a CPU: game {:.1f} ms, {} {:.1f} ms".format(g[3], server, g[4]) if g else ""


def busy_text(entry):
    b = machine_busy(entry)
    return "" if b is None else "; machine busy {:.2f} of {} cores".format(b, os.cpu_count())


class Summary:
    def __init__(self):
        self.rows = []

    def add(self, what, figure, target, ok):
        verdict = "n/a" if ok is None else ("PASS" if ok else "MISS")
        self.rows.append((what, figure, target, verdict))

    def print(self):
        print()
        print("Summary")
        w0 = max(len(r[0]) for r in self.rows)
        w1 = max(len(r[1]) for r in self.rows)
        w2 = max(len(r[2]) for r in self.rows)
        line = "+-{}-+-{}-+-{}-+------+".format("-" * w0, "-" * w1, "-" * w2)
        print(line)
        print("| {} | {} | {} | {} |".format("figure".ljust(w0), "measured".ljust(w1), "target".ljust(w2), "    "))
        print(line)
        for r in self.rows:
            print("| {} | {} | {} | {} |".format(r[0].ljust(w0), r[1].ljust(w1), r[2].ljust(w2), r[3].ljust(4)))
        print(line)


def fmt_ms(v):
    return "{:+.2f}".format(v)


def report_server(entry, summary):
    """The X server's stamps of presses no program receives: how late it
    stamps them, and so the best interval accuracy a program can reach."""
    presses = [p for p in read_presses(entry["sender"]) if p[2] is not None]
    if len(presses) < 2:
        print("   X server alone: no stamps recorded (the key sender was built without XInput 2)")
        return
    late = [wrap32(s - us // 1000) - (us % 1000) / 1000.0 for us, _, s in presses]
    errs = [wrap32(b[2] - a[2]) - (b[0] - a[0]) / 1000.0 for a, b in zip(presses, presses[1:])]
    print("   X server alone, before the game starts ({} presses 20-80 ms apart){}:".format(len(presses), busy_text(entry)))
    print("     stamp minus send time p50 {:.2f} p95 {:.2f} p99 {:.2f} max {:.2f} ms (whole-ms stamps: -1..0 is on "
          "time); stamp intervals minus sent intervals: SD {:.2f}, max|err| {:.2f} ms = the best any program "
          "timing keys by their stamps can do here".format(
              percentile(late, 50), percentile(late, 95), percentile(late, 99), max(late), sd(errs),
              max(abs(x) for x in errs)))
    summary.add("X server alone (no game): stamp error", "SD {:.2f} max {:.2f} ms".format(
        sd(errs), max(abs(x) for x in errs)), "reference for the above", None)


def report_answers(entries, summary, server=None):
    print("1. Answer intervals: the interval the game valued an answer by, minus the interval sent (ms)")
    if server:
        report_server(server, summary)
    latency = {}
    for e in entries:
        presses = read_presses(e["sender"])
        events = read_trace(e["trace"], e["from"], e["to"])
        r = analyse_answers(presses, events)
        errs = r["errors"]
        cond = e["condition"]
        lat = latency.setdefault(cond, {"p2h": [], "h2p": [], "slow": 0, "slow_after_tick": 0, "no_paint": 0,
                                        "server_late": [], "s2h": []})
        lat["p2h"] += r["press_to_handler"]
        lat["h2p"] += r["handler_to_paint"]
        lat["server_late"] += r["server_late"]
        lat["s2h"] += r["stamp_to_handler"]
        for k in ("slow", "slow_after_tick", "no_paint"):
            lat[k] += r[k]
        max_abs = max((abs(x) for x in errs), default=float("nan"))
        if cond == "idle":
            target = "SD <= 0.5, max <= 2"
            ok = bool(errs) and sd(errs) <= 0.5 and max_abs <= 2.0 and r["lost"] == 0 and r["doubled"] == 0
        else:
            target = "none lost/doubled, max <= 6"
            ok = bool(errs) and r["lost"] == 0 and r["doubled"] == 0 and max_abs <= 6.0
        if not r["started"]:
            print("   {} {}: the start press started no game".format(e["schedule"], cond))
        g = game_cpu(e)
        cpu_text = ""
        if g and g[1]:
            cpu_text = "; game CPU {:.2f} ms per answer (ticks included){}".format(g[0] / g[1], waits_text(g))
        print("   {:<6} {:<4}: mean {} SD {:.2f} max|err| {:.2f}; {}; sent {} recorded {} lost {} doubled {}{}{}"
              "   [target {}]".format(
                  e["schedule"], cond, fmt_ms(mean(errs)) if errs else "nan", sd(errs), max_abs,
                  spread(errs, "{:+.2f}"), r["sent"], r["recorded"], r["lost"], r["doubled"],
                  "" if not r["unmatched"] else " unmatched {}".format(r["unmatched"]), cpu_text + busy_text(e),
                  target))
        gvs = r["game_vs_stamp"]
        if gvs:
            exact = sum(1 for x in gvs if abs(x) < 0.0005)
            print("   {:<11}  {} of each press minus its send time {} ms, max {:.2f} (stamps are "
                  "whole ms rounded down: -1..0 is on time); the game's interval equals the difference of the "
                  "stamps for {} of {} answers{}".format(
                      "", STAMPER[SYSTEM["name"]], spread(r["server_late"], "{:.2f}"), max(r["server_late"], default=float("nan")),
                      exact, len(gvs),
                      "" if exact == len(gvs) else " (others off by up to {:.0f} ms)".format(max(abs(x) for x in gvs))))
        summary.add(row("interval error, {} {}".format(e["schedule"], cond)),
                    "SD {:.2f} max {:.2f} ms, {}/{} rec.".format(sd(errs), max_abs, r["recorded"], r["sent"]),
                    target + " ms", ok)
    return latency


def report_ticks(entries, load_entries, summary):
    print("2. Game clock: ticks against start + k x 250 ms")
    for e in entries:
        events = read_trace(e["trace"], e["from"], e["to"])
        r = analyse_ticks(events)
        if "gaps" not in r:
            print("   {}: no ticks recorded".format(e["kind"]))
            summary.add("game end ({})".format(e["kind"]), "no ticks", "within 5 ms", False)
            continue
        print("   {} game, {} ticks (positions {}..{}{}){}".format(
            e["kind"], r["ticks"], r["first_position"], r["last_position"],
            "" if r["positions_in_order"] else ", NOT consecutive", busy_text(e)))
        print("     drift per tick {} ms (mean spacing - 250), total {} ms over {} ticks; fitted drift {} ms/tick".format(
            "{:+.4f}".format(r["drift_per_tick_ms"]), fmt_ms(r["drift_total_ms"]), r["ticks"],
            "{:+.4f}".format(r["slope_ms"])))
        print("     spacing SD {:.3f} ms, {} ms; dropped (> 375 ms) {}".format(
            r["sd_ms"], spread(r["gaps"], "{:.2f}"), r["dropped"]))
        print("     lateness of each tick {} ms, max {:.2f} ms".format(
            spread(r["late"], "{:.2f}"), max(r["late"])))
        g = game_cpu(e)
        if g and g[2]:
            print("     game CPU while the clock runs and no key is pressed: {:.3f} ms per tick over {} ticks "
                  "({:.2f} % of a core){}".format(g[0] / g[2], g[2], 100.0 * g[0] / (g[2] * TICK_MS), waits_text(g)))
        if "end_error_ms" in r:
            nominal = r["ticks"] * TICK_MS / 1000.0
            print("     ended {:.4f} s after the start: {} ms against {} ticks x 250 ms = {:g} s"
                  "   [target within 5 ms{}]".format(
                      r["end_after_s"], fmt_ms(r["end_error_ms"]), r["ticks"], nominal,
                      "" if e["kind"] == "full" else "; the whole game: bench.sh --full-game"))
            summary.add("game end, {} game ({} ticks)".format(e["kind"], r["ticks"]),
                        "{} ms vs {:g} s".format(fmt_ms(r["end_error_ms"]), nominal), "within 5 ms",
                        abs(r["end_error_ms"]) <= 5.0)
        else:
            print("     no end recorded")
            summary.add("game end ({})".format(e["kind"]), "no end", "within 5 ms", False)
    late, gaps, total_ticks = [], [], 0
    for e in load_entries:
        r = analyse_ticks(read_trace(e["trace"], e["from"], e["to"]))
        gaps += r.get("gaps", [])[1:]
        late += r.get("late", [])
        total_ticks += r["ticks"]
    if gaps:
        print("   while answering with the other core loaded ({} ticks): spacing SD {:.3f} ms, {} ms; dropped {}; "
              "lateness {} ms, max {:.2f}".format(total_ticks, sd(gaps), spread(gaps, "{:.2f}"),
                                                  sum(1 for g in gaps if g > LATE_TICK_MS),
                                                  spread(late, "{:.2f}"), max(late)))


def report_latency(latency, summary):
    print("3. Latency (ms): key press to handler (answer line), handler to repaint (next paint line)")
    for cond in ("idle", "load"):
        if cond not in latency:
            continue
        lat = latency[cond]
        p2h, h2p = lat["p2h"], lat["h2p"]
        print("   {}: press->handler p50 {:.2f} p99 {:.2f} max {:.2f} (n={}); {} over 2 ms, {} of them with a "
              "clock tick handled first   [target p99 <= 2]".format(
                  cond, percentile(p2h, 50), percentile(p2h, 99), max(p2h, default=float("nan")), len(p2h),
                  lat["slow"], lat["slow_after_tick"]))
        print("   {}: handler->paint p50 {:.2f} p99 {:.2f} max {:.2f} (n={}; {} answers drew the same question "
              "again and needed no repaint)   [target p99 <= 5]".format(
                  cond, percentile(h2p, 50), percentile(h2p, 99), max(h2p, default=float("nan")), len(h2p),
                  lat["no_paint"]))
        if lat["server_late"]:
            print("   {}: split at the key's stamp: press->stamp p50 {:.2f} p99 {:.2f} max {:.2f}, stamp->handler "
                  "p50 {:.2f} p99 {:.2f} max {:.2f} (whole-ms stamps: each share is within 1 ms)".format(
                      cond, percentile(lat["server_late"], 50), percentile(lat["server_late"], 99),
                      max(lat["server_late"]), percentile(lat["s2h"], 50), percentile(lat["s2h"], 99),
                      max(lat["s2h"])))
        if cond == "idle":
            summary.add(row("press->handler p99, idle"), "{:.2f} ms".format(percentile(p2h, 99)), "<= 2 ms",
                        bool(p2h) and percentile(p2h, 99) <= 2.0)
            summary.add(row("handler->paint p99, idle"), "{:.2f} ms".format(percentile(h2p, 99)), "<= 5 ms",
                        bool(h2p) and percentile(h2p, 99) <= 5.0)


def report_launch(entry, summary):
    with open(entry["path"]) as f:
        runs = json.load(f)["runs"]
    print("4. Start-up to first paint and peak memory (counted launches, after one warm-up each){}".format(
        busy_text(entry)))
    med = {}
    for name, title in (("game", "game"), ("bare", "bare window")):
        rs = [r for r in runs if r["program"] == name and not r["warmup"]]
        ok = [r for r in rs if r["shown_us"] is not None and r["spawned_us"] is not None]
        startup = [(r["shown_us"] - r["spawned_us"]) / 1000.0 for r in ok]
        rss = [r["maxrss_kb"] / 1024.0 for r in rs]
        cpu = [r["cpu_s"] * 1000.0 for r in rs]
        quits = sum(1 for r in rs if r["quit"] == "by itself")
        med[name] = (percentile(startup, 50), percentile(rss, 50))
        print("   {:<11}: start-up {} ms; max RSS {} MiB".format(
            title, spread(startup, "{:.1f}"), spread(rss, "{:.1f}")))
        print("   {:<11}  CPU time of the whole run {} ms; {} launches, {} showed, {} quit by themselves".format(
            "", spread(cpu, "{:.0f}"), len(rs), len(ok), quits))
        if name == "game":
            to_reset = [(r["reset_us"] - r["spawned_us"]) / 1000.0 for r in ok if r["reset_us"]]
            if to_reset:
                print("   {:<11}  spawn -> first reset (window built, being shown) {} ms".format(
                    "", spread(to_reset, "{:.1f}")))
    ratio_t = med["game"][0] / med["bare"][0]
    ratio_m = med["game"][1] / med["bare"][1]
    print("   ratio game/bare of the medians: start-up {:.2f}, max RSS {:.2f}   [target <= 1.3 both]".format(
        ratio_t, ratio_m))
    summary.add(row("start-up ratio game/bare"), "{:.2f} ({:.0f}/{:.0f} ms)".format(ratio_t, med["game"][0], med["bare"][0]),
                "<= 1.3", ratio_t <= 1.3)
    summary.add(row("max RSS ratio game/bare"), "{:.2f} ({:.1f}/{:.1f} MiB)".format(ratio_m, med["game"][1], med["bare"][1]),
                "<= 1.3", ratio_m <= 1.3)


def report_cpu(entry, summary):
    with open(entry["path"]) as f:
        c = json.load(f)
    print("5. CPU of the idle window with the attract display running, over {:.1f} s{}".format(
        c["seconds"], busy_text(entry)))
    for name, p in c["processes"].items():
        print("   {:<5}: {:.3f} % of one core (utime+stime {} ticks of 1/{} s; scheduler's count {:.3f} %); "
              "per {:.0f} s {} %{}".format(
                  name, p["percent_stat"], p["ticks"], c["clk_tck"], p["percent_schedstat"],
                  c["seconds"] / max(1, len(p["window_percent"])), spread(p["window_percent"], "{:.3f}"),
                  "   [target <= 0.5 %]" if name == "game" else "   (the X server, for comparison)"))
    g = c["processes"]["game"]
    summary.add("idle CPU, attract display", "{:.3f} %".format(g["percent_stat"]), "<= 0.5 % of a core",
                g["percent_stat"] <= 0.5)


def cmd_report(args):
    SYSTEM["name"] = args.system
    manifest = os.path.join(args.dir, "manifest.tsv")
    answers, ticks, load_ticks = [], [], []
    launch = cpu = server = None
    with open(manifest) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            stats = {"stat_before": parts[-2], "stat_after": parts[-1]}
            if parts[0] == "answers":
                e = dict(stats, schedule=parts[1], condition=parts[2], sender=parts[3], trace=parts[4],
                         snap1=parts[7], snap2=parts[8], **{"from": int(parts[5]), "to": int(parts[6])})
                answers.append(e)
                if e["condition"] == "load":
                    load_ticks.append(e)
            elif parts[0] == "ticks":
                ticks.append(dict(stats, kind=parts[1], sender=parts[2], trace=parts[3], snap1=parts[6],
                                  snap2=parts[7], **{"from": int(parts[4]), "to": int(parts[5])}))
            elif parts[0] == "server":
                server = dict(stats, sender=parts[1])
            elif parts[0] == "launch":
                launch = dict(stats, path=parts[1])
            elif parts[0] == "cpu":
                cpu = dict(stats, path=parts[1])
    summary = Summary()
    print()
    try:
        with open("/proc/loadavg") as f:
            print("Load average now: {}".format(" ".join(f.read().split()[:3])))
    except OSError:
        pass
    latency = {}
    if answers:
        latency = report_answers(answers, summary, server)
    if ticks:
        report_ticks(ticks, load_ticks, summary)
    if latency:
        report_latency(latency, summary)
    if launch:
        report_launch(launch, summary)
    if cpu:
        report_cpu(cpu, summary)
    if summary.rows:
        summary.print()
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
