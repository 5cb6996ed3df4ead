#!/usr/bin/env bash
# Builds the Linux programs and runs them on simulated bench boards: kavrin opens an EC through
# its index window, refuses a window that is plain memory, and gorvi updates a second-vendor EC's
# eflash, then reads it back in a second run (the bench keeps the eflash in a state folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target kavrin zelflash gorvi
bin=$PWD/build/host
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/state"
cd "$work"

show() {
  echo
  echo "\$ $*"
  set +e
  env "$@"
  echo "(exit status $?)"
  set -e
}

show "$bin/console/kavrin" /h
show ECBENCH=4f85 "$bin/console/kavrin" /idx ff2c
show ECBENCH=7b52@2e "$bin/console/kavrin" /idx 2e
show ECBENCH=plain@ff2c "$bin/console/kavrin" /idx ff2c
show "$bin/flashtool/zelflash"

# A 128 KiB image whose last 16 bytes are erased, as a real image's tail is.
head -c 131056 /dev/urandom >ec.bin
head -c 16 /dev/zero | tr '\0' '\377' >>ec.bin
export ECBENCH=qun128 ECBENCH_STATE=$work/state
show "$bin/eflash2/gorvi" /u ec.bin
show "$bin/eflash2/gorvi" /d out.bin
cmp ec.bin out.bin && echo "The eflash read back equals the image."
