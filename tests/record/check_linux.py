#!/usr/bin/env python3
"""The result record of the Linux programs in bench mode: a pass and a failure of each program's
main job give records that validate and say what happened; versions; settings that are refused
before the program runs; a record that cannot be written fails the run; two processes appending
at once give whole lines.

usage: check_linux.py KAVRIN ZELFLASH GORVI"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import record_schema  # noqa: E402

KAVRIN, ZELFLASH, GORVI = sys.argv[1:4]
CHECK = record_schema.validator()
failures = []


def run(program, args, board, result, cwd):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ECBENCH", "ECTOOLS"))}
    if board:
        env["ECBENCH"] = board
    if result is not None:
        env["ECTOOLS_RESULT"] = result
    return subprocess.run([program] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def expect(name, condition, detail=""):
    if not condition:
        failures.append("%s: %s" % (name, detail))


def last_record(folder):
    records = record_schema.read_records((folder / "r.jsonl").read_bytes(), CHECK)
    return records[-1]


# (name, program, arguments, board, status, fields of the record that must hold)
JOBS = [
    ("zelflash update", ZELFLASH, ["/idx", "ff2c", "/w", "img.bin", "/v", "/p0", "1000", "1fff"],
     "5d10", 0,
     {"program": "zelflash", "board.chipId": "5D10", "board.family": "5D10",
      "board.flash.part": "W25X80", "board.flash.id": "EF3014", "board.flash.size": 0x100000,
      "board.flash.engine": "spi", "job.operations": ["update", "verify"],
      "job.regions.0": {"kind": "write", "start": 0, "end": 0xFFFFF, "path": "img.bin"},
      "job.protected": [{"start": 0x1000, "end": 0x1FFF}],
      "job.images.0.size": 0x10000, "result.outcome": "pass"}),
    ("zelflash verify of an unwritten flash", ZELFLASH, ["/idx", "ff2c", "/v", "img.bin"],
     "5d10", 1,
     {"job.operations": ["verify"], "result.outcome": "fail",
      "result.failure": re.compile(r"^Data mismatch at offset 0x0, expect: 0x[0-9A-F]{2}, got: 0xFF\.$")}),
    # The notice of a file shorter than its region is ordinary output, not the failure.
    ("zelflash short image and a verify file too large", ZELFLASH,
     ["/idx", "ff2c", "/w0", "img.bin", "0", "1ffff", "/v0", "big.bin", "0", "ffff"], "5d10", 1,
     {"result.failure": "Size of big.bin is too large for region 0x0~0xFFFF."}),
    # Refused by the bench before the program runs: the record still names the program.
    ("zelflash on a board of no known part", ZELFLASH, ["/idx", "ff2c", "/d", "out.bin"], "zz99",
     1, {"program": "zelflash", "version": "2.14.11214.0", "job.operations": [],
         "result.failure": None}),
    ("zelflash identify", ZELFLASH, ["/idx", "ff2c", "/id"], "5d10", 0,
     {"board.chipId": "5D10", "board.flash.part": "W25X80", "board.flash.size": 0x100000,
      "board.flash.engine": "spi", "job.operations": ["identify"], "result.outcome": "pass"}),
    ("kavrin save", KAVRIN, ["/idx", "ff2c", "/s", "pages.txt"], "4f85", 0,
     {"program": "kavrin", "board.chipId": "4F85", "board.family": "4F8x",
      "job.operations": ["save"], "job.save": "pages.txt", "result.outcome": "pass"}),
    ("kavrin script that is missing", KAVRIN, ["/idx", "ff2c", "/sh", "none.txt"], "4f85", 1,
     {"job.operations": ["script"], "result.failure": "Invalid script file: none.txt"}),
    ("kavrin without a window", KAVRIN, ["/idx", "2e", "/s", "pages.txt"], "4f85", 1,
     {"result.status": 1, "result.failure": re.compile(r"\S")}),
    ("gorvi update", GORVI, ["/u", "img.bin"], "qun128", 0,
     {"program": "gorvi", "board.eflash": {"id": "FFFFC9FF", "size": 0x20000},
      "job.operations": ["update"], "job.images.0.size": 0x10000, "result.outcome": "pass"}),
    ("gorvi identify", GORVI, ["/id"], "qun128", 0,
     {"board.eflash": {"id": "FFFFC9FF", "size": 0x20000}, "job.operations": ["identify"],
      "result.outcome": "pass"}),
    ("gorvi update too big", GORVI, ["/u", "big.bin"], "qun128", 1,
     {"board.eflash.size": 0x20000, "result.failure":
      "Your bin file is bigger than chip eflash size, Please Check again!"}),
]


def field(record, path):
    value = record
    for part in path.split("."):
        if isinstance(value, list):
            value = value[int(part)] if int(part) < len(value) else None
        else:
            value = value.get(part) if isinstance(value, dict) else None
    return value


def check_jobs(folder):
    image = bytes((i * 7 + 3) & 0xFF for i in range(0x10000))
    (folder / "img.bin").write_bytes(image)
    (folder / "big.bin").write_bytes(bytes(0x40000))
    checksum = "%04X" % (sum(image) & 0xFFFF)
    for name, program, args, board, status, fields in JOBS:
        done = run(program, args, board, "r.jsonl", folder)
        expect(name, done.returncode == status, "status %d, wanted %d\n%s%s" %
               (done.returncode, status, done.stdout[-400:], done.stderr[-400:]))
        record = last_record(folder)
        bench = re.search(r"bench: (\d+)\.(\d{6}) s predicted on real hardware, (\d+) port",
                          done.stderr)
        figures = bench and {"predictedUs": int(bench.group(1)) * 1000000 + int(bench.group(2)),
                             "portOperations": int(bench.group(3))}
        expect(name + " bench", record.get("bench") == figures, str(record.get("bench")))
        expect(name + " status", record["result"]["status"] == status, str(record["result"]))
        for path, wanted in fields.items():
            got = field(record, path)
            ok = wanted.search(got or "") if isinstance(wanted, re.Pattern) else got == wanted
            expect(name, ok, "%s is %r, wanted %r" % (path, got, wanted))
        if "job.images.0.size" in fields:
            expect(name, field(record, "job.images.0.checksum") == checksum,
                   "checksum %r, the file sums to %s" % (field(record, "job.images.0"), checksum))
        if program == ZELFLASH and status == 0 and "job.images.0.size" in fields:
            expect(name, "Bin checksum = %s \n" % checksum in done.stdout, done.stdout[-200:])


def check_versions(folder):
    for program, name in ((KAVRIN, "kavrin"), (ZELFLASH, "zelflash"), (GORVI, "gorvi")):
        for option in ("/ver", "/VER", "--version"):
            done = run(program, [option], None, "r.jsonl", folder)
            lines = done.stdout.splitlines()
            expect(name + " " + option, done.returncode == 0 and lines and
                   re.fullmatch(name + r" \S+, build [A-Za-z0-9._+-]+", lines[-1]), done.stdout)
            record = last_record(folder)
            expect(name + " " + option + " record", record["job"]["operations"] == ["version"]
                   and lines and lines[-1].endswith(", build " + record["build"]), str(record))


def check_refusals(folder):
    os.symlink("elsewhere.jsonl", folder / "link.jsonl")
    os.mkfifo(folder / "fifo.jsonl")
    (folder / "dir.jsonl").mkdir()
    (folder / "ro.jsonl").write_text("")
    os.chmod(folder / "ro.jsonl", 0o444)
    cases = [("", "is set but empty"), ("link.jsonl", "is a link"),
             ("fifo.jsonl", "is not a regular file"), ("dir.jsonl", "is not a regular file"),
             ("ro.jsonl", "is read-only")]
    for target, why in cases:
        done = run(ZELFLASH, ["/idx", "ff2c", "/w", "img.bin"], "5d10", target, folder)
        # Refused before the program runs: nothing printed but the line, no port touched.
        expect("ECTOOLS_RESULT=%r" % target, done.returncode == 1 and
               done.stdout.count("\n") == 1 and why in done.stdout and done.stderr == "",
               "%d %r %r" % (done.returncode, done.stdout, done.stderr))
    expect("the link's target", not (folder / "elsewhere.jsonl").exists())
    # A record that cannot be written fails a run that did its job.
    done = run(ZELFLASH, ["/idx", "ff2c", "/w", "img.bin"], "5d10", "gone/r.jsonl", folder)
    expect("unwritable record", done.returncode == 1 and done.stdout.endswith(
        "ECTOOLS_RESULT=gone/r.jsonl: the result record could not be written\n"), done.stdout)


def check_two_writers(folder):
    """Two processes, 100 runs each, appending to one file at once."""
    def writer():
        for _ in range(100):
            run(ZELFLASH, ["/ver"], "5d10", "shared.jsonl", folder)
    threads = [threading.Thread(target=writer) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    records = record_schema.read_records((folder / "shared.jsonl").read_bytes(), CHECK)
    expect("two writers", len(records) == 200, "%d records" % len(records))


with tempfile.TemporaryDirectory() as temp:
    folder = pathlib.Path(temp)
    check_jobs(folder)
    check_versions(folder)
    check_refusals(folder)
    check_two_writers(folder)
for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
