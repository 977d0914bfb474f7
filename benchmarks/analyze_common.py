"""What the parts of analyze.py share: the clock, the window system measured
and the statistics of a list of figures (standard library only)."""

import math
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
