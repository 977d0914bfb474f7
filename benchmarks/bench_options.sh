# shellcheck shell=bash
# The options that benchmarks/*_bench.sh share, read by one function. A
# script sources this file and calls
#
#   bench_options "$@"
#
# which sets build (--build DIR, needed), quick (--quick: 1), keep
# (--keep: 1) and wayland (--wayland: 1, for a script that runs a display
# server of its own); --help prints the script's opening comment, up to its
# "set -euo pipefail" line. Anything else stops the script with status 2.

# The sourcing script reads the variables set here.
# shellcheck disable=SC2034
bench_options()
{
    local name
    name=$(basename "$0")
    build=""
    quick=0
    keep=0
    wayland=0
    while [ $# -gt 0 ]; do
        case "$1" in
            --build) build=${2:?--build needs the build folder}; shift ;;
            --quick) quick=1 ;;
            --keep) keep=1 ;;
            --wayland) wayland=1 ;;
            -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
            *) echo "$name: unknown option $1 (see --help)" >&2; exit 2 ;;
        esac
        shift
    done
    [ -n "$build" ] || { echo "$name: --build DIR is needed" >&2; exit 2; }
}
