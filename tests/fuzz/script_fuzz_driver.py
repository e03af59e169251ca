#!/usr/bin/env python3
"""Runs script_fuzz.py in the program, watches it and judges how it ended.

    script_fuzz_driver.py --program build-asan/app/pendula3d --out DIR
                          [--seconds 20] [--seed N ...] [--fixed-calls 120]
                          [--stall 60] [--slow 1] [--keep-going] DOCUMENT.pd3...

Without --seed it runs the fixed seeds 1 and 2 for --fixed-calls calls each
(the same calls every time), then seeds taken from the clock for the rest of
--seconds; with --seed it runs those seeds only (a replay), each for at most
--seconds. Each run is `pendula3d --automation script_fuzz.py` without a
display, in a folder of its own under --out, with its log there.

A run fails when the program ends on a signal (a crash), when its log stops
moving for --stall seconds (a hang: it is killed and its last call named),
when it ends with another status than 0, or when the harness reports
findings. Each run prints its seed and the line that replays it.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def last_call(log):
    try:
        with open(log, "rb") as f:
            f.seek(max(0, os.path.getsize(log) - 8192))
            lines = f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return "(no log)"
    calls = [line for line in lines if line.startswith("#")]
    return calls[-1] if calls else "(no call yet)"


def tail(path, lines=40):
    try:
        with open(path, "rb") as f:
            f.seek(max(0, os.path.getsize(path) - 16384))
            return "\n".join(f.read().decode("utf-8", "replace").splitlines()[-lines:])
    except OSError:
        return ""


def run_seed(args, seed, calls, seconds):
    """Runs one seed; gives (ok, calls made or None, text)."""
    folder = os.path.join(args.out, "seed-%d" % seed)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    log = os.path.join(folder, "calls.log")
    err = os.path.join(folder, "stderr.txt")
    out = os.path.join(folder, "stdout.txt")
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    # A sanitized program's leak check leaves the interpreter's own
    # allocations out, as the tests' does.
    lsan = env.get("LSAN_OPTIONS", "")
    if "suppressions=" not in lsan:
        lsan += ":suppressions=" + os.path.join(HERE, "..", "lsan.supp")
    env["LSAN_OPTIONS"] = (lsan + ":print_suppressions=0").lstrip(":")
    command = [args.program, "--automation", os.path.join(HERE, "script_fuzz.py"), "--seed", str(seed),
               "--work", os.path.join(folder, "work"), "--log", log, "--slow", str(args.slow)]
    if calls:
        command += ["--calls", str(calls)]
    if seconds:
        command += ["--seconds", "%.1f" % seconds]
    if args.keep_going:
        command.append("--keep-going")
    # The harness gets copies: nothing it does reaches the originals.
    given = os.path.join(folder, "documents")
    os.makedirs(given)
    for document in args.documents:
        shutil.copyfile(document, os.path.join(given, os.path.basename(document)))
        command.append(os.path.join(given, os.path.basename(document)))
    open(log, "w").close()
    with open(out, "wb") as fout, open(err, "wb") as ferr:
        process = subprocess.Popen(command, stdout=fout, stderr=ferr, cwd=folder, env=env, start_new_session=True)
        size, moved = -1, time.monotonic()
        hung = False
        while process.poll() is None:
            time.sleep(0.2)
            now = os.path.getsize(log)
            if now != size:
                size, moved = now, time.monotonic()
            elif time.monotonic() - moved > args.stall:
                hung = True
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                break
    made = None
    with open(log, "rb") as f:
        for line in f.read().decode("utf-8", "replace").splitlines():
            if line.startswith("#") and line[1:2].isdigit():
                made = int(line[1:].split(" ", 1)[0])
    status = process.returncode
    with open(err, "rb") as f:
        findings = "\n".join(line for line in f.read().decode("utf-8", "replace").splitlines()
                             if line.startswith("FINDING"))
    if hung:
        return False, made, "HANG: no call ended for %d s; the last call: %s" % (args.stall, last_call(log))
    if status < 0:
        name = signal.Signals(-status).name if -status in signal.Signals.__members__.values() else str(-status)
        return False, made, "CRASH (%s); the last call: %s\n%s" % (name, last_call(log), tail(err))
    if status == 3:
        return False, made, findings
    if status != 0:
        return False, made, "ended with status %d; the last call: %s\n%s\n%s" % (status, last_call(log), tail(err),
                                                                             findings)
    return True, made, ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--seed", type=int, action="append", default=[])
    parser.add_argument("--fixed-calls", type=int, default=120)
    parser.add_argument("--stall", type=float, default=60)
    parser.add_argument("--slow", type=float, default=1)
    parser.add_argument("--keep-going", action="store_true")
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    args.program = os.path.abspath(args.program)
    os.makedirs(args.out, exist_ok=True)

    start = time.monotonic()
    plan = [(seed, 0, args.seconds) for seed in args.seed]
    if not plan:
        plan = [(1, args.fixed_calls, 0), (2, args.fixed_calls, 0)]
    failed = 0
    total = 0
    runs = 0
    replay = "tests/fuzz/script_fuzz_driver.py --program %s --out DIR --seed %%d %s" % (
        args.program, " ".join(args.documents))
    # What a run costs besides its calls (the program's start and end, a
    # sanitizer's leak check at exit), taken from the shortest run so far.
    overhead = 0.0
    while True:
        if plan:
            seed, calls, seconds = plan.pop(0)
        else:
            left = args.seconds - (time.monotonic() - start) - overhead
            if args.seed or left < 3:
                break
            seed, calls, seconds = int(time.time() * 1000) % (2 ** 31), 0, left
        began = time.monotonic()
        ok, made, text = run_seed(args, seed, calls, seconds)
        took = time.monotonic() - began
        if calls:
            overhead = took if not overhead else min(overhead, took)
        runs += 1
        total += made or 0
        if ok:
            print("script_fuzz: seed %d: %d calls, no finding" % (seed, made or 0), flush=True)
        else:
            failed += 1
            print("script_fuzz: seed %d FAILED after %s calls (log: %s; replay: %s)\n%s"
                  % (seed, made, os.path.join(args.out, "seed-%d" % seed, "calls.log"), replay % seed, text),
                  flush=True)
    print("script_fuzz: %d runs, %d calls in %.0f s, %d failed" % (runs, total, time.monotonic() - start, failed),
          flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
