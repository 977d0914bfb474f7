#!/usr/bin/env bash
# Builds the game and its tests (installing what is missing) and runs every
# test: once as built for players, and once more built with AddressSanitizer
# and UndefinedBehaviorSanitizer. Extra arguments go to both ctest runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
jobs="$(nproc)"
# Many tests spend most of their time waiting (a game's last fifteen seconds
# on the real clock, servers starting), so ctest runs twice as many as there
# are cores.
test_jobs=$((jobs * 2))

# Both builds are unity builds: one compiler run per batch of sources takes
# well under half the time of one per file (scripts/play.sh, the build a
# developer works in, still compiles every file on its own). lld links the
# many test programs in a fraction of the time GNU ld takes. Their debug
# information is line tables only (-g1): a failure's or a sanitizer's
# backtrace still names every file and line, in a fraction of the size.
fast_build=(-DCMAKE_UNITY_BUILD=ON)
for kind in EXE SHARED MODULE; do
  fast_build+=("-DCMAKE_${kind}_LINKER_FLAGS=-fuse-ld=lld")
done

build="${HVX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${fast_build[@]}" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$jobs"

if [ "${HVX_SKIP_SANITIZERS:-}" = 1 ]; then
  (cd "$build" && ctest --output-on-failure -j"$test_jobs" "$@")
  exit
fi

# The sanitizer build compiles while the first run of the tests goes on:
# most of those tests wait (servers, a display, the game's own clock), and
# none of them may depend on an idle machine. Its output goes to a log,
# shown when it fails.
sanbuild="${HVX_SANITIZER_BUILD_DIR:-$build-sanitizers}"
sanlog="$(mktemp "${TMPDIR:-/tmp}/hvx-sanitizer-build.XXXXXX")"
(
  cmake -S "$root" -B "$sanbuild" -DCMAKE_BUILD_TYPE=Debug -DHVX_SANITIZE=ON "${fast_build[@]}" \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 &&
    cmake --build "$sanbuild" -j"$jobs"
) >"$sanlog" 2>&1 &
sanbuild_pid=$!
trap 'kill "$sanbuild_pid" 2>/dev/null || true; rm -f "$sanlog"' EXIT

status=0
(cd "$build" && ctest --output-on-failure -j"$test_jobs" "$@") || status=$?

echo "== the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer =="
if ! wait "$sanbuild_pid"; then
  tail -n 200 "$sanlog"
  echo "test.sh: the sanitizer build in $sanbuild failed (its last lines above)" >&2
  exit 1
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The install, package, desktop-file, help-file, fuzzing and layer checks,
# and the BIDS validator's reading of a study's files, do not change under
# sanitizers (the fuzzer has its own), so they run once above.
(cd "$sanbuild" && ctest --output-on-failure -j"$test_jobs" \
  -E "install_tree|package_debs|desktop_files_validate|helpfile_contents|scorefile_fuzz|layers_include_refused|study_bids_validator" "$@") ||
  status=$?
exit "$status"
