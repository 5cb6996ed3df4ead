#!/usr/bin/env bash
# zelflash in a real terminal (tmux): the progress header and bar, then Ctrl-C in the middle of
# a bench update. The sector in flight is finished, the range left unwritten is named, no time
# line follows, the run ends with status 1 and the bench saw no protocol problem (a flash left
# selected in the middle of a command would be one). The result record says so too.
# Usage: zelflash_interrupt.sh <zelflash binary>
set -uo pipefail
zelflash=$1
work=$(mktemp -d)
socket="zelflash_interrupt_$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
head -c 1048576 /dev/urandom >"$work/ec.bin"

. "$(dirname "$0")/tmux_pane.sh"

tmux -L "$socket" new-session -d -s run -x 100 -y 30 \
    "cd '$work' && ECTOOLS_RESULT=record.jsonl ECBENCH=5d10 '$zelflash' /idx ff2c /w ec.bin /v; echo STATUS=\$?; sleep 60"
wait_for '^         0%       50%      100%$' || fail "no progress header"
# Three marks of the bar: the update is well under way.
wait_for '^Update : \+\+\+' || fail "the update did not start"
tmux -L "$socket" send-keys -t run C-c
wait_for 'STATUS=' || fail "zelflash did not end"

grep -q 'STATUS=1' <<<"$screen" || fail "the status is not 1"
grep -Eq '^Stopped: flash 0x[0-9A-F]+~0xFFFFF was not written\.' <<<"$screen" ||
    fail "no line naming the range left unwritten"
grep -q '^Interrupted\.$' <<<"$screen" || fail "no line saying the program was interrupted"
grep -q 'Time = ' <<<"$screen" && fail "a time line after the interrupt"
grep -Eq '^bench: .* port operations, 0 protocol problems$' <<<"$screen" ||
    fail "the bench saw protocol problems"
grep -Eq '"result":\{"outcome":"fail","status":1,"failure":"Stopped: flash 0x[0-9A-F]+~0xFFFFF was not written\."\}' "$work/record.jsonl" ||
    fail "no record of the interrupted run: $(cat "$work/record.jsonl" 2>&1)"
echo "Ctrl-C stopped the update: $(grep -o 'Stopped: .*' <<<"$screen")"
