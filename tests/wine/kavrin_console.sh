#!/usr/bin/env bash
# kavrin.exe's interactive console under Wine in a real terminal (tmux), in bench mode on an EC
# 0x4F70: typing "ff10 5a" and Enter writes the byte, which the page then draws in red (Wine's
# console shows attributes as ANSI colours); the port commands go through the program's kit ("i
# cfc" gets the kit's refusal of a PCI configuration port, "i 80" the floating bus);
# "q" and Enter end it with status 1. On an 80 x 24
# terminal a 4F85's EC page keeps every row label beside its bytes after help has filled the
# message area to the last row.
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
# Starts kavrin.exe on board $1 in a pane of $2 columns and $3 rows.
start() {
    tmux -L "$socket" kill-session -t console 2>/dev/null
    tmux -L "$socket" new-session -d -s console -x "$2" -y "$3" \
        "WINEPREFIX='$prefix' WINEDEBUG=-all WINEDLLOVERRIDES='winemenubuilder.exe=d;winedbg.exe=d' \
         ECBENCH=$1 '$WINE64' '$exe' /idx ff2c; echo STATUS=\$?; sleep 60"
}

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

start 4f70 100 30
wait_for "Enter 'h' for help"
tmux -L "$socket" send-keys -t console "ff10 5a" Enter
wait_for "^FF10 +5A"
grep -qE $'\x1b\\[[0-9;]*31[0-9;]*m5A' <<<"$(grep -- FF10 <<<"$screen")" || fail "5A is not red"
tmux -L "$socket" send-keys -t console "i cfc" Enter
wait_for "Port CFC is a PCI configuration port \\(CF8-CFF\\), which the I/O driver does not serve"
tmux -L "$socket" send-keys -t console "i 80" Enter
wait_for "^FF( |$)"
tmux -L "$socket" send-keys -t console "q" Enter
wait_for "STATUS="
grep -q "STATUS=1" <<<"$screen" || fail "not status 1"

start 4f85 80 24
wait_for "Enter 'h' for help"
tmux -L "$socket" send-keys -t console "1410 5a" Enter "h" Enter
wait_for "h += help"
wait_for "^1410 +5A"
# The 16 rows of the page, 1400 to 14F0, on screen rows 2 to 17 (lines 3 to 18 of the capture).
labels=$(sed 's/\x1b\[[0-9;]*m//g' <<<"$screen" | sed -n '3,18p' | cut -c1-4 | tr '\n' ' ')
expected=$(printf '14%X0 ' $(seq 0 15))
[[ "$labels" == "$expected" ]] || fail "80x24: the row labels are '$labels'"
tmux -L "$socket" send-keys -t console "q" Enter
wait_for "STATUS="
grep -q "STATUS=1" <<<"$screen" || fail "80x24: not status 1"
echo "kavrin.exe's console draws and writes under Wine, and keeps its rows at 80x24"
