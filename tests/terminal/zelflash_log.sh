#!/usr/bin/env bash
# zelflash with its output in a log file, as on a production line: the scale and the bar as on a
# terminal, without escape sequences or empty lines; then a second update stopped by SIGTERM, as
# a line's controller ends a run: the range left unwritten is named on a line of its own, no time
# line, status 1, and the flash deselected.
# Usage: zelflash_log.sh <zelflash binary>
set -euo pipefail
zelflash=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 1048576 /dev/urandom >"$work/ec.bin"

fail() {
    echo "FAIL: $1"
    echo "---- log ----"
    cat -v "$work/log"
    exit 1
}

status=0
(cd "$work" && ECBENCH=5d10 "$zelflash" /idx ff2c /w ec.bin /v >log 2>&1 </dev/null) || status=$?
[[ $status == 0 ]] || fail "status $status"
grep -q $'\e' "$work/log" && fail "escape sequences in the log"
[[ $(grep -c '^         0%       50%      100%$' "$work/log") == 1 ]] || fail "no single scale line"
for label in "Update :" "Verify :"; do
    [[ $(grep -Ec "^$label [+]{20}\$" "$work/log") == 1 ]] || fail "no single bar '$label'"
done
grep -q '^$' "$work/log" && fail "an empty line in the log"
grep -q '^Time = [0-9]*\.0 sec$' "$work/log" || fail "no time line"
lines=$(wc -l <"$work/log")

# The second run is stopped once its progress shows the update under way. On a loaded machine the
# signal may land only after the update's last piece (the run then stops in its verify): such a
# run is tried again, a few times at most.
stop_during_update() {
    (cd "$work" && exec env ECBENCH=5d10 "$zelflash" /idx ff2c /w ec.bin /v >log 2>&1 </dev/null) &
    local pid=$!
    for _ in $(seq 1 500); do
        grep -q '^Update : +++++' "$work/log" && break
        sleep 0.01
    done
    kill -TERM "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
}
for _ in 1 2 3; do
    stop_during_update
    grep -q '^Verify :' "$work/log" || break
done
[[ $status == 1 ]] || fail "status $status after SIGTERM"
grep -Eq '^Stopped: flash 0x[0-9A-F]+~0xFFFFF was not written\.$' "$work/log" ||
    fail "no line naming the range left unwritten"
grep -q '^Time = ' "$work/log" && fail "a time line after the stop"
grep -Eq '^bench: .* 0 protocol problems$' "$work/log" || fail "the bench saw protocol problems"
echo "a 1 MiB update logs $lines lines; SIGTERM stopped the next one: $(grep -o 'Stopped: .*' "$work/log")"
