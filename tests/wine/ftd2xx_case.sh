#!/usr/bin/env bash
# kavrin.exe through its own D2XX path on a bench board: a copy of the program with the stand-in
# FTD2XX.dll beside it (ftd2xx_bench.cpp, found in the program's folder as the real library is),
# against the Linux build in bench mode on the same board.
#
#   ftd2xx_case.sh PREFIX WORK STATUS HOST EXE DLL BOARD SAVED [ARG...]
#
# Both programs run in WORK with the same arguments; both must end with STATUS and print the same
# bytes (the Windows line ends CRLF made LF). Unless SAVED is "-", both write the file SAVED in
# WORK, and the two must be equal. A run that succeeds must leave the library's log without a
# protocol problem. kavrin.exe records its run (ECTOOLS_TRACE) and the Linux build writes the
# bench's trace (ECBENCH_TRACE): their USB lines must be the same but for the times. A missing EXE or DLL exits with 77 (ctest's skip) unless
# ECTOOLS_REQUIRE_CROSS_TESTS=ON, then with 1.
set -u

prefix=$1 work=$2 status=$3 host=$4 exe=$5 dll=$6 board=$7 saved=$8
shift 8
runner=$(dirname "$0")/run_wine.sh

missing() {
    echo "ftd2xx_case: $1 not found" >&2
    [[ ${ECTOOLS_REQUIRE_CROSS_TESTS:-OFF} == ON ]] && exit 1
    exit 77
}
[[ -f $exe ]] || missing "$exe"
[[ -f $dll ]] || missing "$dll"

mkdir -p "$work/program" || exit 1
cp "$exe" "$dll" "$work/program/" || exit 1
cd "$work" || exit 1
rm -f windows.saved linux.saved ftd2xx.log windows.trace linux.trace
[[ $saved == - ]] || rm -f "$saved"

# Keep what a run wrote under SAVED as its own copy.
keep() {
    [[ $saved == - || ! -f $saved ]] || mv "$saved" "$1"
}

ECBENCH_FTD2XX=$board ECBENCH_FTD2XX_LOG=$work/ftd2xx.log ECTOOLS_TRACE=$work/windows.trace \
    "$runner" run "$prefix" "$work/windows.raw" "$work/program/$(basename "$exe")" "$@"
windows=$?
keep windows.saved
ECBENCH=$board ECBENCH_TRACE=$work/linux.trace "$host" "$@" </dev/null >linux.out 2>linux.err
linux=$?
keep linux.saved
tr -d '\r' <windows.raw >windows.out

failed=0
complain() {
    echo "ftd2xx_case: $*" >&2
    failed=1
}
[[ $windows == "$status" ]] || complain "kavrin.exe ended with $windows, not $status"
[[ $linux == "$status" ]] || complain "kavrin ended with $linux, not $status"
cmp -s windows.out linux.out || complain "the outputs differ: diff $work/windows.out $work/linux.out"
if [[ $saved != - ]]; then
    cmp -s windows.saved linux.saved || complain "the saved files differ (or one is missing)"
fi
# A trace's USB writes and reads without their times.
usb_lines() {
    grep -E '^[0-9]+ usb-(write|read) ' "$1" | cut -d' ' -f2-
}
[[ -f windows.trace ]] || complain "kavrin.exe left no recording"
cmp -s <(usb_lines windows.trace) <(usb_lines linux.trace) ||
    complain "the recording's USB lines differ from the bench trace's: $work/windows.trace"
if [[ $status == 0 ]] && ! grep -q " 0 protocol problems$" ftd2xx.log 2>/dev/null; then
    complain "the board saw protocol problems: $(cat ftd2xx.log 2>/dev/null)"
fi
exit $failed
