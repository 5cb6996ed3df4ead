#!/usr/bin/env bash
# The Linux console gives the terminal back in a real terminal (tmux): a program that coloured
# the text, hid the cursor and read keys raw ends, by Ctrl-C (held or not) or normally, and the
# shell after it finds the default colours, a visible cursor and line input with echo.
# Usage: terminal_restore.sh <posix_probe binary>
set -uo pipefail
probe=$1
socket="terminal_restore_$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null' EXIT

screen=""
failures=0

fail() {
    echo "FAIL: $how: $1"
    echo "---- screen ----"
    echo "$screen"
    failures=$((failures + 1))
}

# Waits until the pane shows the text; the screen is in $screen.
wait_for() {
    for _ in $(seq 1 100); do
        screen=$(tmux -L "$socket" capture-pane -p -t "$how")
        grep -q "$1" <<<"$screen" && return 0
        sleep 0.05
    done
    return 1
}

# Whether every colour the probe set (foreground 93, background 44) was put back (39, 49, or a
# full reset) before the shell wrote STATUS: tmux's capture shows each change of attributes.
colours_reset() {
    local text
    text=$(tmux -L "$socket" capture-pane -e -p -t "$how" | tr -d '\n')
    text=${text%%STATUS=*}
    local after_fg=${text##*$'\e'[93m} after_bg=${text##*$'\e'[44m}
    [[ $after_fg == *$'\e'[39m* || $after_fg == *$'\e'[0m* || $after_fg == *$'\e'[m* ]] &&
        [[ $after_bg == *$'\e'[49m* || $after_bg == *$'\e'[0m* || $after_bg == *$'\e'[m* ]]
}

# run <how> <expected status> <interrupt: yes|no>
run() {
    how=$1
    local status=$2 interrupt=$3
    tmux -L "$socket" new-session -d -s "$how" -x 80 -y 20 \
        "bash -c '\"$probe\" terminal $how; echo STATUS=\$?; stty -a; sleep 60'"
    if ! wait_for READY; then
        fail "the probe did not start"
        return
    fi
    [[ $interrupt == yes ]] && tmux -L "$socket" send-keys -t "$how" C-c
    if ! wait_for 'baud'; then
        fail "the probe and stty did not end"
        return
    fi
    grep -q "STATUS=$status" <<<"$screen" || fail "status is not $status"
    if [[ $interrupt == yes ]]; then
        grep -q '^Interrupted\.$' <<<"$screen" || fail "no line saying the program was interrupted"
    fi
    colours_reset || fail "the colours were not reset"
    [[ $(tmux -L "$socket" display -p -t "$how" '#{cursor_flag}') == 1 ]] ||
        fail "the cursor is still hidden"
    grep -qw -- '-icanon' <<<"$screen" && fail "line input is still off"
    grep -qw -- '-echo' <<<"$screen" && fail "echo is still off"
}

run unheld 1 yes
run held 1 yes
grep -q 'winding down' <<<"$screen" || fail "the held interrupt did not wait for the release"
run exit 0 no

((failures == 0)) || exit 1
echo "the terminal is given back after an interrupt, a held interrupt and a normal exit"
