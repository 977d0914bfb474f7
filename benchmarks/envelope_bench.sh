#!/usr/bin/env bash
# Measures the ranking's envelope on simulated people and forged games, made
# with the game's own rules (tests/support/sim), and prints the tables the
# README gives. scripts/bench.sh runs it as its part "envelope"; it can also
# run alone on a built hvx-sim:
#
#   benchmarks/envelope_bench.sh --build DIR [--quick] [--games N]
#
#   1. false alarms  games of simulated people held by the default rules,
#                    per kind and mode: 10,000 a kind and mode (2,000 with
#                    --quick); the target is at most 1 in 1,000
#   2. forgeries     every forged game: its score, as a multiple of a typical
#                    person's median score, and the envelope's verdict
#   3. jumps         the same simulated person's games five in a row: how
#                    far a game rises above the player's own best before it,
#                    and how many rise more than the jump rule allows
#   4. search        a forger's search for the highest score the envelope
#                    shows, with and without the score ceiling
#
# About three minutes (forty seconds with --quick). The figures do not depend
# on the machine: the games are seeded.
set -euo pipefail

build=""
quick=0
games=10000
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=${2:?--build needs the build folder}; shift ;;
        --quick) quick=1; games=2000 ;;
        --games) games=${2:?--games needs a number}; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "envelope_bench.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[ -n "$build" ] || { echo "envelope_bench.sh: --build DIR is needed" >&2; exit 2; }
sim="$build/tests/support/sim/hvx-sim"
[ -x "$sim" ] || { echo "envelope_bench.sh: $sim is missing (cmake --build DIR --target hvx-sim)" >&2; exit 1; }
rounds=6000
[ "$quick" -eq 0 ] || rounds=2000

echo "== envelope: simulated people's games held by the default rules ($games a kind and mode; target: at most 1 in 1,000)"
"$sim" false-alarms "$games"
echo
echo "== envelope: the jump rule on the same simulated person's games, five in a row ($((games / 5)) people a kind and mode)"
"$sim" jumps "$((games / 5))" 5
echo
echo "== envelope: forged games"
"$sim" forgeries
echo
echo "== envelope: a forger's search ($rounds games a mode)"
"$sim" search "$rounds" 1
echo "-- without the score ceiling, what the other rules allow:"
"$sim" search "$rounds" 1 --no-ceiling
