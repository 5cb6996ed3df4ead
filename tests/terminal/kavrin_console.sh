#!/usr/bin/env bash
# kavrin's interactive console in a real terminal (tmux): a bench EC 0x4F70 behind its index
# window; typing "ff10 5a" and Enter writes the byte, which the page then draws in red; "q" ends
# with status 1 and the terminal as it was found; so does Ctrl-C. On an 80 x 24 terminal a 4F85's
# EC page keeps every row label beside its bytes after help has filled the message area to the
# last row; an 80 x 23 terminal gets one line and no page.
# Usage: kavrin_console.sh <kavrin binary>
set -euo pipefail
kavrin=$1
server="kavrin_console_$$"
cleanup() { tmux -L "$server" kill-server 2>/dev/null || true; }
trap cleanup EXIT

screen=""
fail() {
  echo "FAIL: $1"
  echo "---- screen ----"
  echo "$screen"
  exit 1
}

# Starts kavrin in a new pane (session $1, board $2, columns $3 and rows $4, 100 x 30 unless
# given); after it ends the pane shows its status and the terminal's modes.
start() {
  tmux -L "$server" new-session -d -s "$1" -x "${3:-100}" -y "${4:-30}" \
    "ECBENCH=${2:-4f70} '$kavrin' /idx ff2c; echo STATUS=\$?; stty -a | tr ' ' '\n' | grep -E -- '^-?(icanon|echo)\$' | tr '\n' ' '; echo MODES-END; sleep 60"
}

plain() { sed 's/\x1b\[[0-9;]*m//g' <<<"$screen"; }

# Waits until the pane of session $1 shows the text $2 (a pattern, colours aside); the pane, with
# its colours, is in $screen.
wait_for() {
  for _ in $(seq 1 100); do
    screen=$(tmux -L "$server" capture-pane -e -p -t "$1")
    grep -qE -- "$2" <<<"$(plain)" && return 0
    sleep 0.1
  done
  fail "no '$2' on the screen"
}

# After the run the pane shows the status and the terminal's line-input and echo modes.
restored() {
  local text
  text=$(plain)
  grep -q 'STATUS=1' <<<"$text" || fail "$1: not status 1"
  grep -qE '(^| )icanon( |$)' <<<"$text" || fail "$1: the terminal is left without line input"
  grep -qE '(^| )echo( |$)' <<<"$text" || fail "$1: the terminal is left without echo"
}

start typed
wait_for typed "Enter 'h' for help"
tmux -L "$server" send-keys -t typed "ff10 5a" Enter
wait_for typed "^FF10 +5A"
row=$(grep -- "FF10" <<<"$screen" | head -n 1)
# The byte is drawn in red (ANSI 31) just before "5A".
grep -qE $'\x1b\\[[0-9;]*31[0-9;]*m5A' <<<"$row" || fail "5A at FF10 is not red"
tmux -L "$server" send-keys -t typed "q" Enter
wait_for typed "MODES-END"
restored "q"

start interrupted
wait_for interrupted "Enter 'h' for help"
tmux -L "$server" send-keys -t interrupted C-c
wait_for interrupted "MODES-END"
restored "Ctrl-C"
start usual 4f85 80 24
wait_for usual "Enter 'h' for help"
tmux -L "$server" send-keys -t usual "1410 5a" Enter "h" Enter
wait_for usual "h += help"
wait_for usual "^1410 +5A"
# The 16 rows of the page, 1400 to 14F0, on screen rows 2 to 17 (lines 3 to 18 of the capture).
labels=$(plain | sed -n '3,18p' | cut -c1-4 | tr '\n' ' ')
expected=$(printf '14%X0 ' $(seq 0 15))
[[ "$labels" == "$expected" ]] || fail "80x24: the row labels are '$labels'"
tmux -L "$server" send-keys -t usual "q" Enter
wait_for usual "MODES-END"
restored "80x24"

start small 4f85 80 23
wait_for small "MODES-END"
grep -q "The console needs at least 80 x 24 characters; this terminal has 80 x 23." <<<"$(plain)" ||
  fail "80x23: no line about the size"
grep -q "^1400" <<<"$(plain)" && fail "80x23: a page was drawn"
restored "80x23"
echo "kavrin's console draws, writes and gives the terminal back, and keeps its rows at 80x24"
