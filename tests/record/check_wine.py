#!/usr/bin/env python3
"""kavrin.exe's result record under Wine, in bench mode: a save that passes and a script that
fails append two records to one file, and both validate and name the board and the failure.

usage: check_wine.py RUN_WINE PREFIX WORK KAVRIN_EXE"""
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import record_schema  # noqa: E402

RUN_WINE, PREFIX, WORK, EXE = sys.argv[1:5]
work = pathlib.Path(WORK)
work.mkdir(parents=True, exist_ok=True)
result = work / "record.jsonl"
if result.exists():
    result.unlink()

CASES = [(["/idx", "ff2c", "/s", "pages.txt"], 0, None),
         (["/idx", "ff2c", "/sh", "none.txt"], 1, "Invalid script file: none.txt")]
env = dict(os.environ, ECBENCH="4f85", ECTOOLS_RESULT="record.jsonl")
for args, status, _ in CASES:
    done = subprocess.run([RUN_WINE, "run", PREFIX, str(work / "out.txt"), EXE] + args,
                          cwd=work, env=env, stdin=subprocess.DEVNULL)
    if done.returncode == 77:
        sys.exit(77)
    if done.returncode != status:
        print("kavrin.exe %s: status %d, wanted %d" % (" ".join(args), done.returncode, status))
        sys.exit(1)

records = record_schema.read_records(result.read_bytes())
problems = []
if len(records) != len(CASES):
    problems.append("%d records, wanted %d" % (len(records), len(CASES)))
for record, (args, status, failure) in zip(records, CASES):
    wanted = {"program": "kavrin", "status": status, "chipId": "4F85",
              "failure": failure, "bench": True}
    got = {"program": record["program"], "status": record["result"]["status"],
           "chipId": record.get("board", {}).get("chipId"),
           "failure": record["result"].get("failure"), "bench": "bench" in record}
    if got != wanted:
        problems.append("%s: %s, wanted %s" % (" ".join(args), got, wanted))
for p in problems:
    print("FAIL", p)
print("%d records valid" % len(records))
sys.exit(1 if problems else 0)
