#!/usr/bin/env bash
# Sets up a fresh machine and passes every test: installs the packages, builds every preset
# (Linux, Windows x64, UEFI x64 and IA-32, the sanitizer build) and runs the whole suite, with the
# Wine and QEMU tests required rather than skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-packages.sh

for preset in windows uefi-x64 uefi-ia32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

cmake --preset host -DECTOOLS_REQUIRE_CROSS_TESTS=ON >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"

# The sanitizer build runs the host's own tests; the Wine and QEMU runs check cross builds that
# the sanitizers do not instrument.
cmake --preset host-asan >/dev/null
cmake --build --preset host-asan -j "$jobs"
ctest --preset host-asan -j "$jobs" -LE 'wine|qemu'
