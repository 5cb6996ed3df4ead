#!/usr/bin/env bash
# Builds the Linux programs and runs them on a simulated bench board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target kavrin zelflash gorvi
bin=build/host

echo "== kavrin /h"
"$bin/console/kavrin" /h
echo "== zelflash /h"
"$bin/flashtool/zelflash" /h
echo "== gorvi /h"
"$bin/eflash2/gorvi" /h | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g'
