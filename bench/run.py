#!/usr/bin/env python3
"""Throughput of str2ints beside the straightforward baseline and tr.

Builds the bench preset, writes the workloads, checks that str2ints and the
baseline print the same bytes, then runs the three programs on each workload
in turn, several rounds, and prints medians of CPU time (user + system) as MB/s
of input and the ratios; then the peak resident memory of str2ints on small
and large inputs and on one long line.

usage: bench/run.py [--mib 100] [--rounds 7] [--dir DIR]
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.join(top, "build", "bench")


def run(argv, stdin_path):
    """Runs argv on a file, output to /dev/null; returns its CPU seconds."""
    with open(stdin_path, "rb") as f:
        p = subprocess.Popen(argv, stdin=f, stdout=subprocess.DEVNULL)
        _, status, ru = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return ru.ru_utime + ru.ru_stime


def peak_rss(argv, stdin_path):
    """Peak resident memory in KiB, read while argv waits for the end of its
    input.  (ru_maxrss would count this Python process's pages: a forked child
    keeps the high-water mark of the memory it had before exec.)"""
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    with open(stdin_path, "rb") as f:
        shutil.copyfileobj(f, p.stdin, 1 << 20)
    p.stdin.flush()
    time.sleep(0.2)  # lets it take the last block
    with open(f"/proc/{p.pid}/status") as st:
        hwm = next(int(line.split()[1]) for line in st if line.startswith("VmHWM:"))
    p.stdin.close()
    if p.wait() != 0:
        sys.exit(f"{argv[0]} failed")
    return hwm


def digest(argv, path):
    with open(path, "rb") as f:
        out = subprocess.run(argv, stdin=f, stdout=subprocess.PIPE, check=True).stdout
    return hashlib.sha256(out).hexdigest()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mib", type=int, default=100, help="size of each workload")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--dir", help="where to keep the workloads (default: a temporary folder)")
    args = ap.parse_args()

    subprocess.run(["cmake", "--preset", "bench"], cwd=top, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "bench", "-j2"], cwd=top, check=True,
                   stdout=subprocess.DEVNULL)
    str2ints = [os.path.join(build, "str2ints")]
    baseline = [os.path.join(build, "bench", "baseline")]
    gen = os.path.join(build, "bench", "gen")
    tr = ["tr", "0-9", "a-j"]

    tmp = tempfile.TemporaryDirectory()
    wdir = args.dir or tmp.name
    os.makedirs(wdir, exist_ok=True)

    def workload(kind, size):
        path = os.path.join(wdir, f"{kind}-{size}")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                subprocess.run([gen, kind, str(size)], stdout=f, check=True)
        return path

    size = args.mib << 20
    print(f"CPU time, median of {args.rounds} rounds, {args.mib} MiB of input each; MB/s = 10^6 bytes/s")
    print(f"{'workload':10} {'str2ints':>10} {'baseline':>10} {'tr':>10} {'s2i/base':>9} {'s2i/tr':>8}")
    for kind in ("short", "long", "mixed"):
        path = workload(kind, size)
        if digest(str2ints, path) != digest(baseline, path):
            sys.exit(f"str2ints and the baseline differ on {kind}")
        times = {"s": [], "b": [], "t": []}
        for _ in range(args.rounds):
            times["s"].append(run(str2ints, path))
            times["b"].append(run(baseline, path))
            times["t"].append(run(tr, path))
        s, b, t = (statistics.median(times[k]) for k in "sbt")
        mbs = lambda x: size / x / 1e6 if x > 0 else float("inf")
        print(f"{kind:10} {mbs(s):10.0f} {mbs(b):10.0f} {mbs(t):10.0f} {b / s:8.2f}x {s / t:7.2f}x")

    print("peak resident memory of str2ints:")
    for kind, mib in (("short", 8), ("short", 200), ("oneline", 100)):
        path = workload(kind, mib << 20)
        print(f"  {kind:8} {mib:4d} MiB: {peak_rss(str2ints, path):6d} KiB")
        if not args.dir:
            os.remove(path)


if __name__ == "__main__":
    main()
