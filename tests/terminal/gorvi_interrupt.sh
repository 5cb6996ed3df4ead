#!/usr/bin/env bash
# Ctrl-C in the middle of a bench update in a real terminal (tmux): gorvi stops between blocks,
# leaves eflash mode, says what it left undone, and only then is the interrupt honoured. The run
# ends with status 1, the shell after it finds the terminal as it was (colours, cursor, line
# input), and the bench's summary shows no protocol problem, the EC left in eflash mode being one.
# Usage: gorvi_interrupt.sh <gorvi binary>
set -uo pipefail
gorvi=$1
work=$(mktemp -d)
socket="gorvi_interrupt_$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# A whole 256 KiB image whose last 16 bytes are blank, as an unprotected image ends.
head -c 262128 /dev/urandom >"$work/ec.bin"
head -c 16 /dev/zero | tr '\0' '\377' >>"$work/ec.bin"

. "$(dirname "$0")/tmux_pane.sh"

tmux -L "$socket" new-session -d -s run -x 100 -y 30 \
    "cd '$work' && ECBENCH=qun256 '$gorvi' /u ec.bin; echo STATUS=\$?; stty -a; sleep 60"
# The first asterisk behind the program label: the update is under way.
wait_for 'Programing\.\.\.       : \*' || fail "the update did not start"
tmux -L "$socket" send-keys -t run C-c
wait_for 'baud' || fail "gorvi and stty did not end"

grep -q 'STATUS=1' <<<"$screen" || fail "the status is not 1"
grep -Eq 'Interrupted: .*(not programmed|not read back whole)' <<<"$screen" ||
    fail "no line naming what the interrupt left undone"
grep -q '^Interrupted\.$' <<<"$screen" || fail "no line saying the program was interrupted"
grep -Eq '^bench: .* port operations, 0 protocol problems$' <<<"$screen" ||
    fail "the bench saw protocol problems (an EC left in eflash mode is one)"

# gorvi drew yellow (93) on blue (44): both must be put back before the shell writes STATUS.
text=$(tmux -L "$socket" capture-pane -e -p -t run | tr -d '\n')
text=${text%%STATUS=*}
after_fg=${text##*$'\e'[93m}
after_bg=${text##*$'\e'[44m}
[[ $after_fg == *$'\e'[39m* || $after_fg == *$'\e'[0m* || $after_fg == *$'\e'[m* ]] ||
    fail "the text colour was not reset"
[[ $after_bg == *$'\e'[49m* || $after_bg == *$'\e'[0m* || $after_bg == *$'\e'[m* ]] ||
    fail "the background colour was not reset"
[[ $(tmux -L "$socket" display -p -t run '#{cursor_flag}') == 1 ]] ||
    fail "the cursor is still hidden"
grep -qw -- '-icanon' <<<"$screen" && fail "line input is still off"
grep -qw -- '-echo' <<<"$screen" && fail "echo is still off"
echo "Ctrl-C stopped the update ($(grep -o 'Interrupted: .*' <<<"$screen")), left eflash mode and"
echo "gave the terminal back"
