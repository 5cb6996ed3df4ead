#!/usr/bin/env python3
"""Checks one run of run_uefi.py against what it must show, for runs whose output differs from
the Linux build's (a progress bar on the firmware's console, plain lines on Linux).

    check_run.py --results DIR --run NAME --status N [--expect REGEX]... [--absent REGEX]...
                 [--file PATH SIZE]... [--missing-ok]

Every --expect must match a line of DIR/NAME.out (cleaned of escape sequences and carriage
returns), no --absent may match any line, the status must be N, and each --file (a --collect
path, read back under DIR/files/) must exist with exactly SIZE bytes (hex with 0x, or decimal).
Exit 77 (skipped) when the results are missing and --missing-ok is given.
"""

import argparse
import os
import re
import sys

ESCAPE = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--results", required=True)
    p.add_argument("--run", required=True)
    p.add_argument("--status", type=int, required=True)
    p.add_argument("--expect", action="append", default=[])
    p.add_argument("--absent", action="append", default=[])
    p.add_argument("--file", nargs=2, action="append", default=[], metavar=("PATH", "SIZE"))
    p.add_argument("--missing-ok", action="store_true")
    args = p.parse_args()

    out_file = os.path.join(args.results, args.run + ".out")
    status_file = os.path.join(args.results, args.run + ".status")
    if not os.path.isfile(out_file) or not os.path.isfile(status_file):
        print(f"no QEMU results for {args.run} in {args.results}")
        return 77 if args.missing_ok else 1
    with open(out_file, encoding="latin-1") as f:
        lines = ESCAPE.sub("", f.read()).replace("\r", "").split("\n")
    with open(status_file) as f:
        status = int(f.read().strip(), 16)

    problems = []
    if status != args.status:
        problems.append(f"status {status}, expected {args.status}")
    for pattern in args.expect:
        if not any(re.fullmatch(pattern, line) for line in lines):
            problems.append(f"no line matches {pattern!r}")
    for pattern in args.absent:
        if any(re.fullmatch(pattern, line) for line in lines):
            problems.append(f"a line matches {pattern!r}")
    for path, size in args.file:
        local = os.path.join(args.results, "files", os.path.basename(path.replace("\\", "/")))
        want = int(size, 0)
        if not os.path.isfile(local):
            problems.append(f"{path} was not written")
        elif os.path.getsize(local) != want:
            problems.append(f"{path} holds {os.path.getsize(local)} bytes, expected {want}")
    if problems:
        print("\n".join(problems))
        print("---- output ----")
        print("\n".join(lines))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
