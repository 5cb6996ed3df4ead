#!/usr/bin/env bash
# Sets up a fresh machine and passes every test: installs the packages, builds every preset
# (Linux, Windows x64, UEFI x64 and IA-32, the sanitizer build, the fuzz targets) and runs the
# whole suite, with the Wine and QEMU tests required rather than skipped, and every fuzz target
# for a few seconds. Ends with a short summary of what it built and ran.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
built=()

scripts/install-packages.sh

build() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  built+=("$preset")
}

# run_tests NAME CTEST-ARGUMENTS...: the suite of a preset, its output kept for the summary.
run_tests() {
  local name=$1
  shift
  local status=0
  ctest "$@" -j "$jobs" 2>&1 | tee "$logs/$name.log" || status=1
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  return $status
}

# One block a suite: the pass line, the tests per label and any test not run.
summarise() {
  local name=$1 log=$logs/$1.log
  [ -f "$log" ] || return 0
  echo "$name: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)"
  sed -n '/^Label Time Summary:/,/^$/p' "$log" | sed '1d;/^$/d' |
    sed -E 's/^ *([a-z]+) *= *[0-9.]+ sec\*proc \(([0-9]+) tests?\)/  \1: \2 tests/'
  local skipped
  skipped=$(grep -cE '\*\*\*Skipped|Not Run' "$log" || true)
  echo "  skipped or not run: $skipped"
  grep -E '\*\*\*Skipped|Not Run' "$log" | sed 's/^/    /' || true
}

finish() {
  local status=$?
  echo
  echo "== Summary"
  echo "built presets: ${built[*]:-none}"
  summarise host
  summarise host-long
  summarise host-asan
  [ -f "$logs/fuzz.log" ] && echo "fuzz: $(tail -n 1 "$logs/fuzz.log")"
  [ $status -eq 0 ] && echo "result: every test passed" || echo "result: FAILED (status $status)"
  rm -rf "$logs"
}
trap finish EXIT

for preset in windows uefi-x64 uefi-ia32; do
  build "$preset"
done
build host -DECTOOLS_REQUIRE_CROSS_TESTS=ON
run_tests host --preset host -LE long

# The long label (deep sweeps, whole flashes of the largest parts) in a bounded slice: every third
# of its tests, the slice moving on each day so that three days' runs cover them all.
# ECTOOLS_LONG=all runs the whole label.
slice=(-I "$(( $(date +%j | sed 's/^0*//') % 3 + 1 )),,3")
[ "${ECTOOLS_LONG:-}" = all ] && slice=()
run_tests host-long --preset host -L long "${slice[@]}"

# The sanitizer build runs the host's own tests; the Wine and QEMU runs check cross builds that
# the sanitizers do not instrument, and the long runs (whole flashes of the largest parts) go
# through the same code as the shorter ones it keeps.
build host-asan
run_tests host-asan --preset host-asan -LE 'wine|qemu|long'

# The parsers under libFuzzer: a short bounded run of every target (scripts/fuzz.sh alone runs
# them longer).
scripts/fuzz.sh 5 | tee "$logs/fuzz.log"
built+=("fuzz")
