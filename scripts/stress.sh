#!/usr/bin/env bash
# Runs the test suite many times over with every core loaded, and reports
# every test that failed even once, with its output: a test that passes
# only on an idle machine is a fault to find.
#
#   scripts/stress.sh [--runs N] [--label L] [--sanitizers] [--no-load] [-- CTEST ARGS...]
#
#   --runs N        how many times the suite runs (default 5)
#   --label L       only the tests with this ctest label, e.g. timing: those
#                   that run on real time (servers, processes, sockets, a
#                   display)
#   --sanitizers    the sanitizer build (build-sanitizers/) instead of build/
#   --no-load       no load beside the tests
#
# It builds first, as scripts/test.sh does (installing what is missing). The
# load is stress-ng with one CPU worker per core, started before the first
# run and stopped after the last; ctest runs twice as many tests as there
# are cores, as the test command does. The logs of each run are kept in
# BUILD/stress/ (run-N.log); the report ends with one line per test that
# failed (how many runs of how many) and the output of each failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

runs=5
label=""
sanitizers=0
load=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --label) label="$2"; shift 2 ;;
    --sanitizers) sanitizers=1; shift ;;
    --no-load) load=0; shift ;;
    --) shift; ctest_args=("$@"); break ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress.sh: unknown argument $1 (--help lists them)" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*|0) echo "stress.sh: --runs takes a whole number of 1 or more" >&2; exit 2 ;; esac

bash "$root/scripts/deps.sh"
if ! command -v stress-ng >/dev/null 2>&1 && [ "$load" = 1 ]; then
  echo "stress.sh: stress-ng is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi

# The builds are the test command's own: it is run with no tests to make
# them (HVX_SKIP_SANITIZERS keeps the second one out when not asked for).
build="${HVX_BUILD_DIR:-$root/build}"
if [ "$sanitizers" = 1 ]; then
  bash "$root/scripts/test.sh" -R '^$' --no-tests=ignore >/dev/null
  build="${HVX_SANITIZER_BUILD_DIR:-$build-sanitizers}"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  HVX_SKIP_SANITIZERS=1 bash "$root/scripts/test.sh" -R '^$' --no-tests=ignore >/dev/null
fi

logs="$build/stress"
rm -rf "$logs"
mkdir -p "$logs"
jobs="$(nproc)"
load_pid=""
stop_load() {
  if [ -n "$load_pid" ]; then
    kill "$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=""
  fi
}
trap stop_load EXIT
if [ "$load" = 1 ]; then
  stress-ng --cpu "$jobs" --quiet >/dev/null 2>&1 &
  load_pid=$!
fi

selection=()
[ -z "$label" ] || selection=(-L "$label")
started=$(date +%s)
for run in $(seq 1 "$runs"); do
  echo "== run $run of $runs$([ "$load" = 1 ] && echo ", $jobs cores loaded by stress-ng")"
  # ctest's exit status only says whether something failed; the log says what.
  (cd "$build" && ctest --output-on-failure -j"$((jobs * 2))" "${selection[@]}" "${ctest_args[@]}") \
    >"$logs/run-$run.log" 2>&1 || true
  grep -E '^[0-9]+% tests passed' "$logs/run-$run.log" || echo "(no summary: see $logs/run-$run.log)"
done
stop_load
elapsed=$(( $(date +%s) - started ))

# "The following tests FAILED:" lists each failure of a run as
# "  NN - NAME (Failed)"; counted over the runs.
declare -A failed=()
for run in $(seq 1 "$runs"); do
  while IFS= read -r name; do
    failed["$name"]=$(( ${failed["$name"]:-0} + 1 ))
  done < <(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$logs/run-$run.log")
done

echo
echo "== $runs runs in ${elapsed} s$([ -n "$label" ] && echo " (label $label)")$([ "$sanitizers" = 1 ] && echo ", sanitizer build")"
if [ ${#failed[@]} -eq 0 ]; then
  echo "no test failed in any run"
  exit 0
fi
for name in "${!failed[@]}"; do
  echo "FAILED ${failed[$name]} of $runs: $name"
done | sort
for run in $(seq 1 "$runs"); do
  for name in "${!failed[@]}"; do
    # The failing test's own output: ctest prints it after the test's result
    # line, up to the next test's start or result.
    out=$(awk -v name="$name" '
      keep && ($0 ~ /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || $0 ~ /^ *Start +[0-9]+: / || $0 ~ /^[0-9]+% tests passed/) { exit }
      keep { print }
      index($0, ": " name " ") && $0 ~ /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / && $0 !~ / Passed / { keep = 1; print }
    ' "$logs/run-$run.log" | tail -n 200)
    if [ -n "$out" ]; then
      echo
      echo "== run $run: $name"
      printf '%s\n' "$out"
    fi
  done
done
exit 1
