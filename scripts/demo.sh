#!/usr/bin/env bash
# The demo: builds the Linux programs and runs them on simulated bench boards, saying before
# each step what it shows. Installs only what that needs (scripts/packages-demo.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh demo
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target kavrin zelflash gorvi
bin=$PWD/build/host
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/state"
cd "$work"

# step WHAT COMMAND...: says what the step shows, runs it, shows its exit status. Every bench
# run ends with the bench's summary line on standard error: the time the same job takes on real
# hardware, the port operations, and the protocol problems the simulated chips saw.
step() {
  echo
  echo "== $1"
  shift
  echo "\$ $*"
  set +e
  env "$@"
  echo "(exit status $?)"
  set -e
}

# The main job: an EC's firmware written, verified and read back. 1 MiB for the SPI flash, 128 KiB
# for the embedded one, each image's last 16 bytes erased, as a real image's tail is.
image() {
  head -c $(($1 - 16)) /dev/urandom >"$2"
  head -c 16 /dev/zero | tr '\0' '\377' >>"$2"
}
image 1048576 spi.bin
image 131072 ebd.bin
export ECBENCH_STATE=$work/state
step "zelflash writes a 1 MiB image into the W25X80 SPI flash behind a 5D10 EC and verifies it
   (the progress is a bar of '+' under its scale, on a terminal and in a log alike; the bench's
   line on standard error gives the time the same job takes on real hardware)." \
  ECBENCH=5d10 "$bin/flashtool/zelflash" /idx ff2c /w spi.bin /v
step "A second run dumps the flash, which the bench kept in the state folder, into a file." \
  ECBENCH=5d10 "$bin/flashtool/zelflash" /idx ff2c /d spi-out.bin
cmp spi.bin spi-out.bin && echo "The flash read back equals the image."
step "The embedded flash of a 4F85 EC, its first 4 KiB kept as they are (protected block /p0)." \
  ECBENCH=4f85 "$bin/flashtool/zelflash" /idx ff2c /w ebd.bin /v /p0 0 fff
printf '\x00' | dd of=ebd.bin bs=1 seek=70000 conv=notrunc status=none
step "After one byte of the image changed (at 0x11170), a verify names it and fails." \
  ECBENCH=4f85 "$bin/flashtool/zelflash" /idx ff2c /v ebd.bin /p0 0 fff
step "A mistyped option is an error, never skipped: here /vv for /v." \
  ECBENCH=4f85 "$bin/flashtool/zelflash" /idx ff2c /w ebd.bin /vv
unset ECBENCH_STATE

step "kavrin's help." "$bin/console/kavrin" /h
step "kavrin refuses a window at a base where no EC answers (a 7B52 sits at 0x2E here)." \
  ECBENCH=7b52@2e "$bin/console/kavrin" /idx 4e
step "A window of plain memory is no EC: kavrin refuses it." \
  ECBENCH=plain@ff2c "$bin/console/kavrin" /idx ff2c
step "A mistyped option is an error, never a file name." "$bin/console/kavrin" /idxx ff2c
step "An empty ECBENCH is refused rather than falling through to the real ports." \
  ECBENCH= "$bin/console/kavrin" /idx ff2c
cat >demo-script.txt <<'SCRIPT'
; kavrin register script: read, write and wait on EC registers, print text
echo EC revision, then a write to the EC page and its read-back:
r ff00
w 1410 5a
r 1410
wait 1410 ff 5a 100
SCRIPT
step "kavrin runs a register script (/sh) on the EC; the bench keeps the EC's RAM in the state
   folder, as a board that stays powered keeps it." \
  ECBENCH=4f85 ECBENCH_STATE=$work/state "$bin/console/kavrin" /idx ff2c /sh demo-script.txt
step "kavrin saves every page of the chip's memory layout to a text file (/s); its first lines:" \
  ECBENCH=4f85 ECBENCH_STATE=$work/state "$bin/console/kavrin" /idx ff2c /s pages.txt
head -n 8 pages.txt | tr -d '\r'
step "Without a terminal the interactive console is not entered: it says to use /sh or /s." \
  ECBENCH=4f85 "$bin/console/kavrin" /idx ff2c </dev/null

# A 128 KiB image whose last 16 bytes are erased, as a real image's tail is.
head -c 131056 /dev/urandom >ec.bin
head -c 16 /dev/zero | tr '\0' '\377' >>ec.bin
export ECBENCH=qun128 ECBENCH_STATE=$work/state
step "gorvi programs the image into a second-vendor EC's 128 KiB eflash and verifies it; the
   bench keeps the eflash in the state folder, as the part keeps it without power." \
  "$bin/eflash2/gorvi" /u ec.bin
step "A second run reads the eflash back into a file." "$bin/eflash2/gorvi" /d out.bin
cmp ec.bin out.bin && echo "The eflash read back equals the image."
unset ECBENCH ECBENCH_STATE
step "With ECBENCH_TRACE the bench writes every port operation to a file: here kavrin's window
   check and chip-ID read (first lines shown)." \
  ECBENCH=4f85 ECBENCH_TRACE=trace.txt "$bin/console/kavrin" /idx ff2c
head -n 8 trace.txt
