"""The report of analyze.py: reads what a bench run left in its folder (the
game's traces, the key sender's logs, the launch and CPU figures) and prints
each figure beside its target, with a summary (standard library only)."""

import json
import os

from analyze_common import LATE_TICK_MS, STAMPER, SYSTEM, TICK_MS, mean, percentile, row, sd, spread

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
