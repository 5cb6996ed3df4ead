#!/usr/bin/env bash
# gorvi with its standard output in a log file, as on a production line: plain lines, no cursor
# or colour sequences, the progress written once rather than painted over, so that a whole
# 256 KiB bench update logs well under a kilobyte and a half.
# Usage: gorvi_log.sh <gorvi binary>
set -euo pipefail
gorvi=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 262128 /dev/urandom >"$work/ec.bin"
head -c 16 /dev/zero | tr '\0' '\377' >>"$work/ec.bin"

fail() {
    echo "FAIL: $1"
    echo "---- log ----"
    cat -v "$work/log"
    exit 1
}

status=0
(cd "$work" && ECBENCH=qun256 "$gorvi" /u ec.bin >log 2>/dev/null </dev/null) || status=$?
[[ $status == 0 ]] || fail "status $status"
size=$(wc -c <"$work/log")
grep -q $'\e' "$work/log" && fail "escape sequences in the log"
((size < 1500)) || fail "the log is $size bytes"
for tenth in 10 20 30 40 50 60 70 80 90 100; do
    [[ $(grep -c "^ *$tenth% : " "$work/log") == 1 ]] || fail "no single line for $tenth %"
done
grep -q '^Device ID           : FF FF C9 FF $' "$work/log" || fail "the identification line"
grep -q 'Update EC Rom sucessfully!' "$work/log" || fail "the success message"
echo "a 256 KiB update logs $size bytes of plain lines"
