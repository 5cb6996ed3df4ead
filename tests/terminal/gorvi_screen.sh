#!/usr/bin/env bash
# The Linux console in a real terminal: gorvi updates a bench EC inside a tmux pane, and the
# pane's rows must show its texts where it placed them (cursor addressing, clearing, line ends).
# Usage: gorvi_screen.sh <gorvi binary>
set -euo pipefail
gorvi=$1
work=$(mktemp -d)
session="gorvi_screen_$$"
cleanup() {
  tmux kill-session -t "$session" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

head -c 131056 /dev/urandom >"$work/ec.bin"
head -c 16 /dev/zero | tr '\0' '\377' >>"$work/ec.bin"

tmux -L "$session" new-session -d -s "$session" -x 100 -y 30 \
  "cd '$work' && ECBENCH=qun128 '$gorvi' /u ec.bin; echo STATUS=\$?; sleep 60"

screen=""
for _ in $(seq 1 1200); do  # the sanitizer build on a busy machine takes a while
  screen=$(tmux -L "$session" capture-pane -p -t "$session")
  grep -q 'STATUS=' <<<"$screen" && break
  sleep 0.1
done
tmux -L "$session" kill-server 2>/dev/null || true

fail() {
  echo "FAIL: $1"
  echo "---- screen ----"
  echo "$screen"
  exit 1
}

row() { sed -n "$(($1 + 1))p" <<<"$screen"; }

grep -q 'STATUS=0' <<<"$screen" || fail "gorvi did not end with status 0"
[[ $(row 1) == "   QUN Flash Utility Version : D.2.9"* ]] || fail "row 1: the run banner"
[[ $(row 4) == " Device ID           : FF FF C9 FF"* ]] || fail "row 4: the device ID"
[[ $(row 5) == " SPI Vendor          : QUN eflash"* ]] || fail "row 5: the vendor"
for entry in "7:Eraseing...         : " "9:Erase verify...     : " \
             "11:Programing...       : " "13:Programe verfiy...  : "; do
  n=${entry%%:*}
  label=${entry#*:}
  [[ $(row "$n") == " $label*"* ]] || fail "row $n: the label '$label' followed by progress"
done
grep -q 'Update EC Rom sucessfully!' <<<"$screen" || fail "the success message"
echo "gorvi's screen is drawn where it belongs"
