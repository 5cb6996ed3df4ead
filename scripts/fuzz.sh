#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every fuzz target for a while from its seed corpus in tests/fuzz/corpus. What a run finds
# new goes to a scratch corpus, never into the repository; a crash leaves its input in the
# current folder (crash-*, leak-*, timeout-*, oom-*) and fails the script.
#
#   scripts/fuzz.sh                  every target, 300 seconds each
#   scripts/fuzz.sh 10               every target, 10 seconds each (what the CI runs)
#   scripts/fuzz.sh 600 board_text   one target
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(kavrin_args zelflash_args gorvi_args script_line script_file flash_list board_text
           bench_name recording console_line format)
fi

(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)" >/dev/null)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "== fuzz $target: $seconds s"
  # The console target saves pages in a folder of its own; the rest write nothing but crashes.
  if ! "$root/build/fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
      "$scratch/$target" "$root/tests/fuzz/corpus/$target" 2>"$scratch/$target.log"; then
    tail -n 40 "$scratch/$target.log"
    failed+=("$target")
    continue
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log" | tr '\n' ' '
  echo
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: every target ran $seconds s without a finding"
