#!/usr/bin/env bash
# kavrin.exe's interactive console under Wine in a real terminal (tmux), in bench mode on an EC
# 0x4F70: typing "ff10 5a" and Enter writes the byte, which the page then draws in red (Wine's
# console shows attributes as ANSI colours); "q" and Enter end it with status 1.
# Usage: kavrin_console.sh PREFIX EXE   (PREFIX: a Wine prefix made by run_wine.sh setup)
set -uo pipefail
prefix=$1
exe=$2
readonly WINE64=${ECTOOLS_WINE64:-/usr/lib/wine/wine64}
if [[ ! -f "$exe" ]]; then
    [[ "${ECTOOLS_REQUIRE_CROSS_TESTS:-OFF}" == "ON" ]] && { echo "$exe not built"; exit 1; }
    echo "$exe not built, skipped"
    exit 77
fi
[[ -f "$prefix/.ectools-ready" ]] || { echo "no Wine prefix at $prefix"; exit 1; }

socket="wine_kavrin_console_$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null' EXIT
tmux -L "$socket" new-session -d -s console -x 100 -y 30 \
    "WINEPREFIX='$prefix' WINEDEBUG=-all WINEDLLOVERRIDES='winemenubuilder.exe=d;winedbg.exe=d' \
     ECBENCH=4f70 '$WINE64' '$exe' /idx ff2c; echo STATUS=\$?; sleep 60"

screen=""
fail() {
    echo "FAIL: $1"
    echo "---- screen ----"
    echo "$screen"
    exit 1
}

# Waits until the pane, colours aside, shows the pattern; the pane with its colours is in $screen.
wait_for() {
    for _ in $(seq 1 300); do
        screen=$(tmux -L "$socket" capture-pane -e -p -t console)
        grep -qE -- "$1" <<<"$(sed 's/\x1b\[[0-9;]*m//g' <<<"$screen")" && return 0
        sleep 0.1
    done
    fail "no '$1' on the screen"
}

wait_for "Enter 'h' for help"
tmux -L "$socket" send-keys -t console "ff10 5a" Enter
wait_for "^FF10 +5A"
grep -qE $'\x1b\\[[0-9;]*31[0-9;]*m5A' <<<"$(grep -- FF10 <<<"$screen")" || fail "5A is not red"
tmux -L "$socket" send-keys -t console "q" Enter
wait_for "STATUS="
grep -q "STATUS=1" <<<"$screen" || fail "not status 1"
echo "kavrin.exe's console draws and writes under Wine"
