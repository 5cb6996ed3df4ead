#!/usr/bin/env python3
"""Runs UEFI shell programs in QEMU with OVMF, several runs in one boot.

    run_uefi.py --arch x64 --work DIR [--vars FILE] [--file PATH]... [--mkdir DIR]...
                --run NAME 'COMMAND LINE' [--in NAME DIR] [--keys NAME KEYS]
                [--prompt NAME TEXT] [--run ...] [--collect PATH]... [--missing-ok]

Each --file is copied to the root of a FAT disk (FS0:), each --mkdir made on it. The shell's
startup.nsh changes to fs0:, then for each run in order: changes to its --in folder (if any),
echoes ==BEGIN NAME==, runs the command line as written (shell quoting applies: "a b" is one
argument, ^" a quote inside quotes; any Unicode character may appear), echoes
==END NAME status=%lasterror%==, changes back to the root. Finally `reset -s` powers the VM off.

Results in the work folder:
    console.log   the serial console as received; console.txt the same cleaned of escape
                  sequences and carriage returns
    NAME.out      what the run printed, cleaned; NAME.status its status as the shell showed it
                  (0x0, 0x1, ...; IA-32 keeps the error bit of EFI codes, x64 strips it)
    files/        every --collect path read back from the disk after the boot

Keys: the serial console is a pair of FIFOs (QEMU's `-serial pipe:`), work/serial.in and
work/serial.out. The runner reads serial.out as it comes and, once the run's BEGIN marker (and
then the run's --prompt text, when one is given) has appeared, writes that run's --keys to
serial.in. The firmware's terminal driver turns the bytes into key strokes: plain characters,
Enter, the arrows and the page keys as the ANSI sequences of a PC-ANSI terminal, Escape as a
lone ESC. In KEYS these are written {enter} {up} {down} {right} {left} {pgup} {pgdn} {esc}
(brackets would upset CMake's lists); Python escapes such as \\x03 work too. Waiting for the
prompt matters: keys that arrive before the program asks may be read by whatever runs first.

The shell's 5-second countdown is skipped with a prepared variable store (--vars, made by one
extra boot the first time and reused afterwards; default work/../vars-ARCH.fd).

Exit status: 0 when the boot ran every run to its end marker and powered off; 1 on a hang (the
time-out), a firmware exception ("!!!! " in the log), a missing marker or a tool error; 77 when
a --file is missing and --missing-ok was given (a test that is then reported as skipped).
"""

import argparse
import fcntl
import os
import re
import select
import shutil
import subprocess
import sys
import time

FIRMWARE = {
    "x64": {
        "qemu": "qemu-system-x86_64",
        "code": "/usr/share/OVMF/OVMF_CODE_4M.fd",
        "vars": "/usr/share/OVMF/OVMF_VARS_4M.fd",
        "machine": ["-machine", "q35"],
    },
    "ia32": {
        "qemu": "qemu-system-i386",
        "code": "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd",
        "vars": "/usr/share/OVMF/OVMF32_VARS_4M.fd",
        # The IA-32 firmware is the Secure Boot build, which needs SMM and a secure flash;
        # Secure Boot itself stays off, so unsigned programs run.
        "machine": ["-machine", "q35,smm=on", "-global",
                    "driver=cfi.pflash01,property=secure,value=on"],
    },
}

SHELL_OPT = ('setvar ShellOpt -guid 158DEF5A-F656-419C-B027-7A3192C079D2 -nv -bs '
             '=L"Shell.efi -delay 0 -nomap" =0000')
RTC_BASE = "2020-01-02T03:04:05"
ESCAPE = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")
BOOT_SECONDS = 120
KEY_NAMES = {
    "{enter}": "\r", "{esc}": "\x1b",
    "{up}": "\x1b[A", "{down}": "\x1b[B", "{right}": "\x1b[C", "{left}": "\x1b[D",
    "{pgup}": "\x1b[I", "{pgdn}": "\x1b[G",
}


def fail(message):
    print(f"run_uefi: {message}", file=sys.stderr)
    sys.exit(1)


def clean(text):
    return ESCAPE.sub("", text).replace("\r", "")


def make_disk(disk, files, folders, script):
    if os.path.exists(disk):
        os.remove(disk)
    subprocess.run(["mformat", "-C", "-i", disk, "-T", "32768", "-h", "2", "-s", "32",
                    "-v", "TEST", "::"], check=True)
    for folder in folders:
        subprocess.run(["mmd", "-i", disk, "::/" + folder], check=True)
    nsh = os.path.join(os.path.dirname(disk), "startup.nsh")
    # UCS-2 with a byte-order mark: the shell then reads any character of an argument as
    # itself (an 8-bit script would turn each byte of a UTF-8 character into one character).
    with open(nsh, "w", encoding="utf-16-le", newline="\r\n") as f:
        f.write("\ufeff" + script)
    subprocess.run(["mcopy", "-o", "-i", disk, nsh] + files + ["::/"], check=True)


def qemu_command(arch, vars_file, disk, serial):
    fw = FIRMWARE[arch]
    # KVM fails here with an emulation error and QEMU then hangs: always TCG.
    return (["timeout", "--kill-after=5", str(BOOT_SECONDS), fw["qemu"], "-nodefaults"]
            + fw["machine"]
            + ["-accel", "tcg", "-m", "256", "-no-reboot",
               "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={fw['code']}",
               "-drive", f"if=pflash,format=raw,unit=1,file={vars_file}",
               "-drive", f"format=raw,file={disk}",
               "-rtc", f"base={RTC_BASE},clock=vm",
               "-display", "none", "-nic", "none", "-serial", f"pipe:{serial}"])


class Boot:
    """One VM run with the serial console on FIFOs; keys are sent when their cue shows."""

    def __init__(self, arch, work, vars_file, disk, cues):
        self.serial = os.path.join(work, "serial")
        for end in (".in", ".out"):
            path = self.serial + end
            if os.path.exists(path):
                os.remove(path)
            os.mkfifo(path)
        # Opened read-write so that neither open blocks waiting for QEMU.
        self.out = os.open(self.serial + ".out", os.O_RDWR | os.O_NONBLOCK)
        self.inp = os.open(self.serial + ".in", os.O_RDWR | os.O_NONBLOCK)
        self.proc = subprocess.Popen(qemu_command(arch, vars_file, disk, self.serial),
                                     stdin=subprocess.DEVNULL)
        self.raw = bytearray()
        self.cues = list(cues)  # (begin marker, prompt or None, key bytes)

    def pump(self, wait):
        ready, _, _ = select.select([self.out], [], [], wait)
        if not ready:
            return
        try:
            self.raw += os.read(self.out, 65536)
        except BlockingIOError:
            pass

    def send_due_keys(self):
        text = clean(self.raw.decode("latin-1"))
        while self.cues:
            marker, prompt, keys = self.cues[0]
            at = text.find(marker)
            if at < 0:
                return
            if prompt and text.find(prompt, at) < 0:
                return
            time.sleep(0.3)
            os.write(self.inp, keys)
            self.cues.pop(0)

    def broken(self):
        """A firmware exception or a script the shell gave up on: the VM will only sit there."""
        return any(sign in self.raw for sign in (b"!!!! ", b"Script Error"))

    def run(self):
        while self.proc.poll() is None:
            self.pump(0.1)
            self.send_due_keys()
            if self.broken():
                time.sleep(0.5)  # the rest of the exception report
                self.pump(0)
                self.proc.terminate()
                self.proc.wait()
                break
        self.pump(0)
        os.close(self.out)
        os.close(self.inp)
        return self.proc.returncode, self.raw.decode("latin-1")


def boot(arch, work, vars_file, disk, cues=()):
    status, log = Boot(arch, work, vars_file, disk, cues).run()
    with open(os.path.join(work, "console.log"), "w") as f:
        f.write(log)
    text = clean(log)
    with open(os.path.join(work, "console.txt"), "w") as f:
        f.write(text)
    if status == 124 or status == 137:
        fail(f"{arch}: the VM did not power off within {BOOT_SECONDS} s (hang); see "
             f"{work}/console.txt")
    if "!!!! " in text:
        fail(f"{arch}: firmware exception; see {work}/console.txt")
    if "Script Error" in text:
        fail(f"{arch}: the shell stopped startup.nsh; see {work}/console.txt")
    if status != 0:
        fail(f"{arch}: QEMU ended with status {status}")
    return text


def prepare_vars(arch, vars_file):
    """Makes the variable store that tells the shell to start without its countdown."""
    with open(vars_file + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(vars_file):
            return
        work = vars_file + ".prep"
        os.makedirs(work, exist_ok=True)
        partial = os.path.join(work, "vars.fd")
        shutil.copyfile(FIRMWARE[arch]["vars"], partial)
        disk = os.path.join(work, "disk.img")
        make_disk(disk, [], [], f"@echo -off\r\n{SHELL_OPT}\r\nreset -s\r\n")
        boot(arch, work, partial, disk)
        os.replace(partial, vars_file)


def key_bytes(keys):
    text = keys.encode("latin-1").decode("unicode_escape")
    for name, sequence in KEY_NAMES.items():
        text = text.replace(name, sequence)
    return text.encode("latin-1")


def begin_marker(name):
    return f"==BEGIN {name}=="


def startup_script(runs, folders):
    lines = ["@echo -off", "fs0:"]
    for name, command in runs:
        folder = folders.get(name)
        if folder:
            lines.append(f"cd {folder}")
        lines += [f"echo {begin_marker(name)}", command,
                  f"echo ==END {name} status=%lasterror%=="]
        if folder:
            lines.append("cd \\")
    lines.append("reset -s")
    return "\n".join(lines) + "\n"


def split_runs(text, runs, work):
    ok = True
    for name, _ in runs:
        found = re.search(rf"{re.escape(begin_marker(name))}\n(.*?)==END {re.escape(name)} "
                          rf"status=(\S*?)==", text, re.S)
        if not found:
            print(f"run_uefi: run {name} did not reach its end marker", file=sys.stderr)
            ok = False
            continue
        with open(os.path.join(work, f"{name}.out"), "w") as f:
            f.write(found.group(1))
        with open(os.path.join(work, f"{name}.status"), "w") as f:
            f.write(found.group(2) + "\n")
        print(f"run {name}: status {found.group(2)}")
    return ok


def collect(disk, paths, work):
    target = os.path.join(work, "files")
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    for path in paths:
        result = subprocess.run(["mcopy", "-n", "-i", disk, "::/" + path.lstrip("/"), target],
                                stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            print(f"run_uefi: {path} not on the disk: {result.stderr.strip()}", file=sys.stderr)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--arch", choices=sorted(FIRMWARE), required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--vars")
    p.add_argument("--file", action="append", default=[])
    p.add_argument("--mkdir", action="append", default=[])
    p.add_argument("--run", nargs=2, action="append", default=[], metavar=("NAME", "COMMAND"))
    p.add_argument("--in", dest="folder", nargs=2, action="append", default=[],
                   metavar=("NAME", "DIR"))
    p.add_argument("--keys", nargs=2, action="append", default=[], metavar=("NAME", "KEYS"))
    p.add_argument("--prompt", nargs=2, action="append", default=[], metavar=("NAME", "TEXT"))
    p.add_argument("--collect", action="append", default=[])
    p.add_argument("--missing-ok", action="store_true")
    args = p.parse_args()
    if not args.run:
        fail("nothing to run")

    # Results of an earlier boot must not stand in for this one, even when it is skipped.
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    for stale in os.listdir(work):
        if stale.endswith((".out", ".status")):
            os.remove(os.path.join(work, stale))
    shutil.rmtree(os.path.join(work, "files"), ignore_errors=True)

    missing = [f for f in args.file if not os.path.isfile(f)]
    if missing:
        print(f"run_uefi: missing {', '.join(missing)}", file=sys.stderr)
        sys.exit(77 if args.missing_ok else 1)
    fw = FIRMWARE[args.arch]
    for tool in (fw["qemu"], "mformat", "mcopy", "mmd", "timeout"):
        if not shutil.which(tool):
            fail(f"{tool} not found")
    for image in (fw["code"], fw["vars"]):
        if not os.path.isfile(image):
            fail(f"{image} not found (package ovmf / ovmf-ia32)")

    vars_store = args.vars or os.path.join(os.path.dirname(work), f"vars-{args.arch}.fd")
    prepare_vars(args.arch, os.path.abspath(vars_store))
    vars_copy = os.path.join(work, "vars.fd")
    shutil.copyfile(vars_store, vars_copy)

    runs = [tuple(r) for r in args.run]
    names = {name for name, _ in runs}
    for option in (args.folder, args.keys, args.prompt):
        for name, _ in option:
            if name not in names:
                fail(f"no run named {name}")
    folders = dict(args.folder)
    prompts = dict(args.prompt)
    keys = dict(args.keys)
    cues = [(begin_marker(name), prompts.get(name),
             key_bytes(keys[name]))
            for name, _ in runs if name in keys]

    disk = os.path.join(work, "disk.img")
    make_disk(disk, args.file, args.mkdir, startup_script(runs, folders))
    text = boot(args.arch, work, vars_copy, disk, cues)
    collect(disk, args.collect, work)
    sys.exit(0 if split_runs(text, runs, work) else 1)


if __name__ == "__main__":
    main()
