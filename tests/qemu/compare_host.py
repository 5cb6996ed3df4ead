#!/usr/bin/env python3
"""Compares a program's run in QEMU with the Linux build of the same program.

    compare_host.py --results DIR --run NAME --status N [--line N REGEX]...
                    [--linux-only REGEX]... [--replay RECORDING] [--missing-ok]
                    -- HOST_PROGRAM [ARG...]

The QEMU side is DIR/NAME.out and DIR/NAME.status from run_uefi.py. The host program runs with
the arguments, standard input /dev/null and no bench mode. Both outputs lose carriage returns
and escape sequences; then they must be equal byte for byte, except each --line N (1-based),
which must match REGEX on both sides instead (a build date, say), and the Linux lines that match a
--linux-only REGEX, which are dropped first (a help line of an option only Linux has). Both
statuses must be N. With --replay the host program runs on the bench board that answers from
RECORDING (ECBENCH=replay:RECORDING, a recording the UEFI run made of its ports), and the bench
must see no protocol problem.
Exit 77 (skipped) when the QEMU results are missing and --missing-ok is given.
"""

import argparse
import difflib
import os
import re
import subprocess
import sys

ESCAPE = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")


def clean(text):
    return ESCAPE.sub("", text).replace("\r", "")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--results", required=True)
    p.add_argument("--run", required=True)
    p.add_argument("--status", type=int, required=True)
    p.add_argument("--line", nargs=2, action="append", default=[], metavar=("N", "REGEX"))
    p.add_argument("--linux-only", action="append", default=[], metavar="REGEX")
    p.add_argument("--replay", metavar="RECORDING")
    p.add_argument("--missing-ok", action="store_true")
    p.add_argument("host", nargs=argparse.REMAINDER)
    args = p.parse_args()
    host = args.host[1:] if args.host[:1] == ["--"] else args.host

    out_file = os.path.join(args.results, args.run + ".out")
    status_file = os.path.join(args.results, args.run + ".status")
    if not os.path.isfile(out_file) or not os.path.isfile(status_file):
        print(f"no QEMU results for {args.run} in {args.results}")
        return 77 if args.missing_ok else 1
    with open(out_file, encoding="latin-1") as f:
        efi_text = clean(f.read())
    with open(status_file) as f:
        efi_status = int(f.read().strip(), 16)

    env = {k: v for k, v in os.environ.items() if not k.startswith(("ECBENCH", "ECTOOLS_"))}
    if args.replay:
        if not os.path.isfile(args.replay):
            print(f"the UEFI run left no recording {args.replay}")
            return 1
        env["ECBENCH"] = "replay:" + args.replay
    result = subprocess.run(host, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                            timeout=60)
    host_text = clean(result.stdout.decode("latin-1"))

    ok = True
    summary = result.stderr.decode("latin-1")
    if args.replay and ", 0 protocol problems\n" not in summary:
        print(f"the replay of {args.replay} departs from it:\n{summary}")
        ok = False
    if efi_status != args.status or result.returncode != args.status:
        print(f"status: UEFI {efi_status}, Linux {result.returncode}, expected {args.status}")
        ok = False
    efi_lines = efi_text.split("\n")
    host_lines = [l for l in host_text.split("\n")
                  if not any(re.fullmatch(pattern, l) for pattern in args.linux_only)]
    for number, pattern in args.line:
        i = int(number) - 1
        for side, lines in (("UEFI", efi_lines), ("Linux", host_lines)):
            if i >= len(lines) or not re.fullmatch(pattern, lines[i]):
                shown = lines[i] if i < len(lines) else "(missing)"
                print(f"{side} line {number} does not match {pattern!r}: {shown!r}")
                ok = False
            else:
                lines[i] = f"(line {number} matched)"
    if efi_lines != host_lines:
        sys.stdout.writelines(difflib.unified_diff(
            [l + "\n" for l in host_lines], [l + "\n" for l in efi_lines], "linux", "uefi"))
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
