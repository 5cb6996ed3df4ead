#!/usr/bin/env bash
# Runs Windows programs of the cross build under Wine for ctest.
#
#   run_wine.sh setup   PREFIX         make a fresh Wine prefix and keep its server running
#   run_wine.sh cleanup PREFIX         stop the prefix's server and delete the prefix
#   run_wine.sh run     PREFIX OUT EXE [ARG...]
#                                      run EXE, its standard output in OUT and its standard error
#                                      in OUT.err; exits with the program's status
#   run_wine.sh compare PREFIX WORK STATUS HOST EXE [ARG...]
#                                      run the Linux build HOST and the Windows build EXE with the
#                                      same arguments; both must end with STATUS and print the
#                                      same bytes (the Windows line ends CRLF made LF)
#                                      with ECTOOLS_SAVED_FILE=NAME both also write the file NAME
#                                      in WORK, over a stale one, and the two must be equal
#   run_wine.sh check   PREFIX WORK STATUS EXPECTED EXE [ARG...]
#                                      run EXE; it must end with STATUS and, unless EXPECTED is
#                                      "-", print the bytes of the file EXPECTED (CRLF as LF);
#                                      with ECTOOLS_EXPECTED_STDERR set, its standard error must
#                                      hold the bytes of that file too
#
# With ECTOOLS_KIT_FOLDERS=checked, "compare" and "check" also fail when the Windows program left
# a kit folder (LoadMyio*) in the prefix's temporary folder: the tests that run kavrin.exe hold one
# lock, so a folder there after a run is that run's.
#
# PREFIX is normally prepared once per ctest run by the setup fixture; when it is not ready, "run",
# "compare" and "check" make a private prefix for themselves and remove it afterwards. An EXE that
# does not exist exits with 77 (ctest's skip) unless ECTOOLS_REQUIRE_CROSS_TESTS=ON, then with 1.
#
# Wine's first process starts services that inherit its standard streams and outlive it, so every
# Wine process here writes to files and reads /dev/null: a pipe left open to them would keep ctest
# waiting for the server to end.
set -u

readonly WINE64=${ECTOOLS_WINE64:-/usr/lib/wine/wine64}
readonly WINESERVER=${ECTOOLS_WINESERVER:-wineserver}
readonly BOOT_SECONDS=${ECTOOLS_WINE_BOOT_TIMEOUT:-120}
readonly RUN_SECONDS=${ECTOOLS_WINE_RUN_TIMEOUT:-60}
readonly SKIP_STATUS=77
# The server outlives its last client by this many seconds, so that a run interrupted before the
# cleanup fixture leaves nothing behind for long.
readonly SERVER_LINGER_SECONDS=60

export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree,mshtml="
# Without a display Wine's message boxes return at once: a start-up failure's box never waits.
unset DISPLAY WAYLAND_DISPLAY

fail() {
    echo "run_wine: $*" >&2
    exit 1
}

# The registry files appear only when the server saves them; the marker is written after wineboot.
prefix_ready() { [[ -f "$1/.ectools-ready" ]]; }

stop_server() {
    WINEPREFIX="$1" timeout -k 5 30 "$WINESERVER" -k </dev/null >/dev/null 2>&1
    WINEPREFIX="$1" timeout -k 5 30 "$WINESERVER" -w </dev/null >/dev/null 2>&1
    return 0
}

setup_prefix() {
    local prefix=$1
    [[ -x "$WINE64" ]] || fail "$WINE64 not found"
    if [[ -d "$prefix" ]]; then
        stop_server "$prefix"
        rm -rf "$prefix"
    fi
    mkdir -p "$prefix" || fail "cannot create $prefix"
    export WINEPREFIX=$prefix
    "$WINESERVER" -p"$SERVER_LINGER_SECONDS" </dev/null >/dev/null 2>&1
    if ! timeout -k 5 "$BOOT_SECONDS" "$WINE64" wineboot --init \
        </dev/null >"$prefix/wineboot.log" 2>&1; then
        cat "$prefix/wineboot.log" >&2
        stop_server "$prefix"
        fail "wineboot failed in $prefix"
    fi
    touch "$prefix/.ectools-ready"
}

cleanup_prefix() {
    local prefix=$1
    [[ -d "$prefix" ]] || return 0
    stop_server "$prefix"
    rm -rf "$prefix"
}

# Exits unless EXE exists: skipped, or failed when the cross tests are required.
require_exe() {
    [[ -f "$1" ]] && return 0
    if [[ "${ECTOOLS_REQUIRE_CROSS_TESTS:-OFF}" == "ON" ]]; then
        fail "$1 not built (cmake --preset windows && cmake --build --preset windows)"
    fi
    echo "run_wine: $1 not built, skipped" >&2
    exit "$SKIP_STATUS"
}

private_prefix=""
use_prefix() {
    if prefix_ready "$1"; then
        export WINEPREFIX=$1
        return
    fi
    private_prefix=$(mktemp -d "${TMPDIR:-/tmp}/ectools-wine.XXXXXX") || fail "mktemp failed"
    trap 'cleanup_prefix "$private_prefix"' EXIT
    setup_prefix "$private_prefix"
}

# Runs EXE with the arguments; sets "status" to its exit status.
run_exe() {
    local out=$1 exe=$2
    shift 2
    timeout -k 5 "$RUN_SECONDS" "$WINE64" "$exe" "$@" </dev/null >"$out" 2>"$out.err"
    status=$?
    if ((status == 124 || status == 137)); then
        echo "run_wine: $exe timed out after $RUN_SECONDS s" >&2
    fi
}

show_file() {
    echo "---- $1" >&2
    cat "$1" >&2
}

run_one() {
    local prefix=$1 out=$2 exe=$3
    shift 3
    require_exe "$exe"
    use_prefix "$prefix"
    run_exe "$out" "$exe" "$@"
    exit "$status"
}

# Compares the program's output with the expected file; prints the difference.
same_output() {
    cmp -s "$1" "$2" && return 0
    echo "Output differs (expected <, Windows build >):" >&2
    diff "$1" "$2" >&2
    return 1
}

# Runs EXE in WORK: windows.raw as written, windows.out with LF line ends; sets "status".
run_windows() {
    local work=$1
    shift
    mkdir -p "$work" || fail "cannot create $work"
    run_exe "$work/windows.raw" "$@"
    sed -e 's/\r$//' "$work/windows.raw" >"$work/windows.out"
}

# Says so when a build's status is not the expected one, with the build's error output.
status_is() {
    local build=$1 got=$2 expected=$3 errors=$4
    ((got == expected)) && return 0
    echo "$build build: status $got, expected $expected" >&2
    show_file "$errors"
    return 1
}

# Fails when ECTOOLS_KIT_FOLDERS=checked and a kit folder was left behind (and removes it).
no_kit_folder_left() {
    [[ "${ECTOOLS_KIT_FOLDERS:-}" == "checked" ]] || return 0
    local left
    left=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -path '*/Temp/LoadMyio*' 2>/dev/null)
    [[ -z "$left" ]] && return 0
    echo "The kit's folder was left behind:" $left >&2
    rm -rf $left
    return 1
}

check() {
    local prefix=$1 work=$2 expected=$3 expected_out=$4 exe=$5
    shift 5
    require_exe "$exe"
    use_prefix "$prefix"
    run_windows "$work" "$exe" "$@"
    cat "$work/windows.out"

    local ok=1
    no_kit_folder_left || ok=0
    status_is Windows "$status" "$expected" "$work/windows.raw.err" || ok=0
    if [[ "$expected_out" != "-" ]]; then
        same_output "$expected_out" "$work/windows.out" || ok=0
    fi
    if [[ -n "${ECTOOLS_EXPECTED_STDERR:-}" ]]; then
        sed -e 's/\r$//' "$work/windows.raw.err" >"$work/windows.err"
        same_output "$ECTOOLS_EXPECTED_STDERR" "$work/windows.err" || ok=0
    fi
    ((ok)) || exit 1
    echo "status $status as expected"
}

compare() {
    local prefix=$1 work=$2 expected=$3 host=$4 exe=$5
    shift 5
    require_exe "$exe"
    [[ -x "$host" ]] || fail "$host not built"
    use_prefix "$prefix"
    local saved=${ECTOOLS_SAVED_FILE:+$work/$ECTOOLS_SAVED_FILE}
    [[ -z "$saved" ]] || echo stale >"$saved"
    run_windows "$work" "$exe" "$@"
    [[ -z "$saved" ]] || { mv "$saved" "$saved.windows" && echo stale >"$saved"; }
    "$host" "$@" </dev/null >"$work/linux.out" 2>"$work/linux.err"
    local host_status=$?

    local ok=1
    no_kit_folder_left || ok=0
    status_is Linux "$host_status" "$expected" "$work/linux.err" || ok=0
    status_is Windows "$status" "$expected" "$work/windows.raw.err" || ok=0
    same_output "$work/linux.out" "$work/windows.out" || ok=0
    if [[ -n "$saved" ]] && ! cmp "$saved" "$saved.windows" >&2; then
        echo "The saved files differ (Linux build $saved, Windows build $saved.windows)" >&2
        ok=0
    fi
    ((ok)) || exit 1
    echo "status $status, $(wc -c <"$work/linux.out") bytes of output alike"
}

(($# >= 2)) || fail "usage: run_wine.sh setup|cleanup|run|compare|check PREFIX ..."
command=$1
shift
case "$command" in
    setup) setup_prefix "$1" ;;
    cleanup) cleanup_prefix "$1" ;;
    run) (($# >= 3)) || fail "usage: run_wine.sh run PREFIX OUT EXE [ARG...]"; run_one "$@" ;;
    compare)
        (($# >= 5)) || fail "usage: run_wine.sh compare PREFIX WORK STATUS HOST EXE [ARG...]"
        compare "$@"
        ;;
    check)
        (($# >= 5)) || fail "usage: run_wine.sh check PREFIX WORK STATUS EXPECTED EXE [ARG...]"
        check "$@"
        ;;
    *) fail "unknown command $command" ;;
esac
