#!/usr/bin/env bash
# The Windows machine's console control handler under Wine in a real terminal (tmux), where the
# program has a console: a Ctrl-C event while interrupts are held waits for the release, and a
# Ctrl-C typed while the program waits for keys ends it at once; both with the line and status 1,
# and the colours and cursor the program changed are back before the line.
# (Wine cannot generate Ctrl-Break for a whole console, nor can a terminal type it.)
# Usage: interrupt_console.sh PREFIX EXE   (PREFIX: a Wine prefix made by run_wine.sh setup)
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

failures=0
sockets=()
trap 'for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done' EXIT

# run <name> <expected lines, '|' between> <probe arguments...>; with KEY set, types it once the
# probe shows WAIT_FOR.
run() {
    local name=$1 expected=$2
    shift 2
    local socket="wine_interrupt_${name}_$$"
    sockets+=("$socket")
    tmux -L "$socket" new-session -d -s "$name" -x 100 -y 20 \
        "WINEPREFIX='$prefix' WINEDEBUG=-all WINEDLLOVERRIDES='winemenubuilder.exe=d;winedbg.exe=d' \
         '$WINE64' '$exe' $*; echo STATUS=\$?; sleep 60"
    local screen=""
    for _ in $(seq 1 300); do
        screen=$(tmux -L "$socket" capture-pane -p -t "$name")
        if [[ -n "${KEY:-}" ]] && grep -q "$WAIT_FOR" <<<"$screen"; then
            tmux -L "$socket" send-keys -t "$name" "$KEY"
            KEY=""
        fi
        grep -q 'STATUS=' <<<"$screen" && break
        sleep 0.1
    done
    # Wine's console shows attributes as ANSI colours: the probe's (93 on 44) must be reset (39,
    # 49) before the line, and the cursor it hid shown again.
    local coloured
    coloured=$(tmux -L "$socket" capture-pane -e -p -t "$name" | tr -d '\n')
    coloured=${coloured%%Interrupted.*}
    if [[ "$coloured" == *$'\e'[44m* && "${coloured##*$'\e'[44m}" != *$'\e'[49m* ]]; then
        echo "FAIL: $name: the colours were not given back"
        failures=$((failures + 1))
    fi
    if [[ $(tmux -L "$socket" display -p -t "$name" '#{cursor_flag}') != 1 ]]; then
        echo "FAIL: $name: the cursor is still hidden"
        failures=$((failures + 1))
    fi
    local got
    got=$(grep -v '^$' <<<"$screen" | sed -e 's/^ *//' -e 's/ *$//' | tr '\n' '|')
    if [[ "$got" != "$expected|" ]]; then
        echo "FAIL: $name: the screen shows"
        echo "$screen"
        failures=$((failures + 1))
        return
    fi
    echo "$name: as expected"
}

run held_ctrl_c "before|pending 1|Interrupted.|STATUS=1" interrupt held ctrl-c
KEY=C-c WAIT_FOR="keys:" run typed_ctrl_c "MARK|keys:|Interrupted.|STATUS=1" screen
((failures == 0))
