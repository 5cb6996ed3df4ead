#!/usr/bin/env bash
# Runs posix_probe for one case and checks its status and what it wrote.
# Usage: posix_probe_check.sh <posix_probe binary> <case>
#
#   interrupt-<held|unheld|ignored>-<SIGNAL>  a real signal: honoured with the line and status 1
#                                             (held: once released, the text before it flushed);
#                                             ignored by the parent: the program goes on
#   console-to-file                           standard output in a file: the text alone, no
#                                             escape sequence, none at exit either
#   keys-from-pipe, keys-from-file            standard input not a terminal: polls return at
#                                             once with no key
set -u
probe=$1
case=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
err=$work/err

fail() {
    echo "FAIL: $case: $1"
    echo "---- status $status, standard output:"
    cat -A "$out"
    echo "---- standard error:"
    cat -A "$err"
    exit 1
}

expect() { # status, standard output, standard error
    ((status == $1)) || fail "status $status, expected $1"
    [[ "$(cat -A "$out")" == "$(printf '%s' "$2" | cat -A)" ]] || fail "standard output differs"
    [[ "$(cat -A "$err")" == "$(printf '%s' "$3" | cat -A)" ]] || fail "standard error differs"
}

no_escape() {
    if grep -q $'\x1b' "$out" "$err"; then fail "an escape sequence was written"; fi
}

interrupted=$'\nInterrupted.\n'
case "$case" in
    interrupt-held-*)
        "$probe" interrupt "${case#interrupt-held-}" held </dev/null >"$out" 2>"$err"
        status=$?
        expect 1 $'before\npending 1\n' "$interrupted"
        ;;
    interrupt-unheld-*)
        "$probe" interrupt "${case#interrupt-unheld-}" unheld </dev/null >"$out" 2>"$err"
        status=$?
        expect 1 $'before\n' "$interrupted"
        ;;
    interrupt-ignored-*)
        signal=${case#interrupt-ignored-}
        (trap '' "${signal#SIG}" && exec "$probe" interrupt "$signal" unheld) \
            </dev/null >"$out" 2>"$err"
        status=$?
        expect 4 $'before\npending 0\nnot honoured\n' ""
        ;;
    console-to-file)
        "$probe" console </dev/null >"$out" 2>"$err"
        status=$?
        no_escape
        expect 0 $'text on the screen\nterminal 0\n' ""
        ;;
    keys-from-pipe | keys-from-file)
        if [[ $case == keys-from-pipe ]]; then
            # A pipe that stays open and empty: a read would wait for ever.
            exec 3< <(sleep 60)
            writer=$!
        else
            printf 'typed\n' >"$work/typed"
            exec 3<"$work/typed"
            writer=""
        fi
        "$probe" keys <&3 >"$out" 2>"$err"
        status=$?
        exec 3<&-
        [[ -n $writer ]] && kill "$writer" 2>/dev/null
        ((status == 0)) || fail "status $status"
        read -r _ keys _ ms _ <"$out"
        [[ $keys == 0 ]] || fail "keys came from standard input that is not a terminal"
        ((ms < 500)) || fail "polling took $ms ms"
        ;;
    *)
        echo "unknown case $case"
        exit 2
        ;;
esac
echo "$case: as expected"
