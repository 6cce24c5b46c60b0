#!/usr/bin/env python3
"""Throughput of str2ints beside the straightforward baseline and tr.

Builds the bench preset, writes the workloads, checks that str2ints and the
baseline print the same bytes, then runs the three programs on each workload
in turn, several rounds, and prints medians of CPU time (user + system) as MB/s
of input and the ratios.  Then, on the short workload, the wall time of the
three where users run them: output to /dev/null, output into a pipe read by
cat, input from a pipe fed by cat, and output to a regular file.  Then
str2ints on all cores through GNU parallel beside one process, on a larger
file.  Last, the peak resident memory of str2ints on small and large inputs
and on one long line.

usage: bench/run.py [--mib 100] [--rounds 7] [--parallel-mib 300] [--dir DIR]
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


def wall(argv, stdin_path, setting, out_path):
    """Runs argv on a file in one setting; returns its wall seconds, from
    the start until every process of the pipeline has ended."""
    start = time.perf_counter()
    procs = []
    with open(stdin_path, "rb") as f:
        if setting == "pipe in":
            feed = subprocess.Popen(["cat"], stdin=f, stdout=subprocess.PIPE)
            procs += [feed, subprocess.Popen(argv, stdin=feed.stdout, stdout=subprocess.DEVNULL)]
            feed.stdout.close()
        elif setting == "pipe out":
            p = subprocess.Popen(argv, stdin=f, stdout=subprocess.PIPE)
            procs += [p, subprocess.Popen(["cat"], stdin=p.stdout, stdout=subprocess.DEVNULL)]
            p.stdout.close()
        elif setting == "file":
            with open(out_path, "wb") as out:
                procs.append(subprocess.Popen(argv, stdin=f, stdout=out))
        else:
            procs.append(subprocess.Popen(argv, stdin=f, stdout=subprocess.DEVNULL))
        for p in procs:
            if p.wait() != 0:
                sys.exit(f"{p.args[0]} failed in the setting {setting}")
    return time.perf_counter() - start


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
    ap.add_argument("--parallel-mib", type=int, default=300, help="size of the GNU parallel workload")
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

    settings = ("/dev/null", "pipe out", "pipe in", "file")
    path = workload("short", size)
    out_path = os.path.join(wdir, "out")
    print()
    print(f"wall time on the short workload, median of {args.rounds} rounds; MB/s, and each setting against /dev/null")
    print("  pipe out: str2ints | cat   pipe in: cat | str2ints   file: str2ints > a regular file")
    print(f"{'setting':10} {'str2ints':>10} {'baseline':>10} {'tr':>10} {'s2i':>7} {'base':>7} {'tr':>7}")
    programs = {"s": str2ints, "b": baseline, "t": tr}
    walls = {(k, st): [] for k in programs for st in settings}
    for _ in range(args.rounds):
        for st in settings:
            for k, argv in programs.items():
                walls[(k, st)].append(wall(argv, path, st, out_path))
    med = {key: statistics.median(v) for key, v in walls.items()}
    for st in settings:
        mbs = [size / med[(k, st)] / 1e6 for k in "sbt"]
        rel = [med[(k, st)] / med[(k, "/dev/null")] for k in "sbt"]
        print(f"{st:10} {mbs[0]:10.0f} {mbs[1]:10.0f} {mbs[2]:10.0f} {rel[0]:6.2f}x {rel[1]:6.2f}x {rel[2]:6.2f}x")
    if os.path.exists(out_path):
        os.remove(out_path)

    parallel = shutil.which("parallel")
    print()
    if parallel is None:
        print("GNU parallel: not installed, skipped")
    else:
        big = workload("short", args.parallel_mib << 20)
        cores = os.cpu_count()
        many = [parallel, "--will-cite", "--pipepart", "-a", big, "--block", "-1", "-k", str2ints[0]]
        if digest(str2ints, big) != hashlib.sha256(
                subprocess.run(many, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout).hexdigest():
            sys.exit("str2ints through GNU parallel differs from one process")
        one, par = [], []
        for _ in range(args.rounds):
            one.append(wall(str2ints, big, "/dev/null", None))
            par.append(wall(many, big, "/dev/null", None))
        o, p = statistics.median(one), statistics.median(par)
        bytes_ = args.parallel_mib << 20
        print(f"wall time on {args.parallel_mib} MiB of short lines, {cores} cores, median of {args.rounds} rounds, output to /dev/null")
        print(f"  one process                 {bytes_ / o / 1e6:6.0f} MB/s")
        print(f"  parallel --pipepart -k      {bytes_ / p / 1e6:6.0f} MB/s   {o / p:.2f}x one process")
        if not args.dir:
            os.remove(big)

    print()
    print("peak resident memory of str2ints:")
    for kind, mib in (("short", 8), ("short", 200), ("oneline", 100)):
        path = workload(kind, mib << 20)
        print(f"  {kind:8} {mib:4d} MiB: {peak_rss(str2ints, path):6d} KiB")
        if not args.dir:
            os.remove(path)


if __name__ == "__main__":
    main()
