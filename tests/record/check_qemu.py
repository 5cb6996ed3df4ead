#!/usr/bin/env python3
"""The result record in QEMU: the shell variable ECTOOLS_RESULT set around some of the .efi runs
of run_uefi.py, the record file read back from the disk with mtools (DIR/files/record.jsonl).
Every line must validate, and the records must be those of the runs, in their order, with their
outcomes and statuses.

usage: check_qemu.py --results DIR [--missing-ok] --expect PROGRAM OPERATION STATUS [FAILURE]...

where OPERATION is the first of the record's operations, "-" for none, and FAILURE (given
only after a failed STATUS) a regular expression the record's failure line must match."""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import record_schema  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--results", required=True)
    p.add_argument("--missing-ok", action="store_true")
    p.add_argument("--expect", nargs="+", action="append", default=[])
    args = p.parse_args()
    path = os.path.join(args.results, "files", "record.jsonl")
    if not os.path.isfile(path):
        print(f"no record file in {args.results}")
        return 77 if args.missing_ok and not os.path.isdir(args.results) else 1
    with open(path, "rb") as f:
        records = record_schema.read_records(f.read())
    problems = []
    if len(records) != len(args.expect):
        problems.append(f"{len(records)} records, expected {len(args.expect)}")
    for record, wanted in zip(records, args.expect):
        program, operation, status = wanted[:3]
        operations = record["job"]["operations"]
        got = (record["program"], operations[0] if operations else "-",
               str(record["result"]["status"]))
        if got != (program, operation, status):
            problems.append(f"record {got}, expected {(program, operation, status)}")
        if len(wanted) > 3 and not re.search(wanted[3], record["result"].get("failure") or ""):
            problems.append(f"{program} failure {record['result'].get('failure')!r}, "
                            f"expected {wanted[3]!r}")
    print("\n".join(problems) or f"{len(records)} records valid")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
