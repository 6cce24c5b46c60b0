#!/usr/bin/env python3
"""Two builds of str2ints side by side, form by form: the CPU time of each
on every bench workload, in alternating rounds, pinned to one core, and the
ratio of the new time to the old (below 1: the new build is faster).

Each build is a bench build folder (cmake --preset bench, then
cmake --build --preset bench): its str2ints and bench/str2ints_plain,
_sse2 and _avx2, held to those forms.  Make the old one from a second
work tree, for example:

    git worktree add /tmp/old 4a6e975
    (cd /tmp/old && cmake --preset bench && cmake --build --preset bench)
    python3 bench/compare.py /tmp/old/build/bench build/bench

Both builds must print the same bytes on every workload; the workloads are
made by the new build's gen.  Giving one folder twice (an A/A run) shows how
far this machine's noise alone moves the ratios.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from common import WORKLOADS, cpu_seconds, forms_here, same_length


def exe(build, form, widest):
    return os.path.join(build, "str2ints") if form == widest else os.path.join(build, "bench", f"str2ints_{form}")


def output(argv, path):
    with open(path, "rb") as f:
        return subprocess.run(argv, stdin=f, stdout=subprocess.PIPE, check=True).stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("old", help="the old bench build folder")
    ap.add_argument("new", help="the new bench build folder")
    ap.add_argument("--mib", type=int, default=100, help="MiB of each workload (default: 100)")
    ap.add_argument("--rounds", type=int, default=11, help="alternating rounds (default: 11)")
    ap.add_argument("--stat", choices=("median", "min", "paired"), default="median",
                    help="what is printed of each program's rounds (default: median; min is steadier on a shared "
                         "machine, where other tenants only ever add time; paired prints the medians and, as the "
                         "ratio, the median of each round's new/old ratio, the two runs of a round back to back, "
                         "which a slow drift of the machine's speed moves least)")
    ap.add_argument("--core", type=int, help="the core to run on (default: the first this process may use)")
    args = ap.parse_args()
    core = args.core if args.core is not None else min(os.sched_getaffinity(0))
    forms = forms_here()
    builds = (args.old, args.new)
    with tempfile.TemporaryDirectory() as tmp:
        stat = "median" if args.stat == "paired" else args.stat
        ratio = "the median of each round's new/old time" if args.stat == "paired" else "new/old time"
        print(f"CPU s of the old and the new build, {stat} of {args.rounds} alternating rounds, core {core}, "
              f"{args.mib} MiB each; {ratio} (below 1: the new build is faster)")
        print(f"{'workload':9}" + "".join(f"{f:>22}" for f in forms))
        # Timed from copies at paths of one length (common.same_length).
        keys = [(i, form) for i in (0, 1) for form in forms]
        timed = dict(zip(keys, same_length([exe(builds[i], form, forms[-1]) for i, form in keys], tmp)))
        for kind in WORKLOADS:
            path = os.path.join(tmp, kind)
            with open(path, "wb") as f:
                subprocess.run([os.path.join(args.new, "bench", "gen"), kind, str(args.mib << 20)], stdout=f, check=True)
            want = output(exe(args.old, "plain", forms[-1]), path)
            for b in builds:
                for form in forms:
                    if output(exe(b, form, forms[-1]), path) != want:
                        sys.exit(f"{exe(b, form, forms[-1])} prints other bytes on {kind}")
            times = {(i, form): [] for i in (0, 1) for form in forms}   # by index: one folder may be given twice
            for r in range(args.rounds):
                for form in forms:
                    for i in (0, 1) if r % 2 == 0 else (1, 0):
                        times[(i, form)].append(cpu_seconds([timed[(i, form)]], path, core))
            cells = []
            for form in forms:
                pick = min if args.stat == "min" else statistics.median
                old, new = (pick(times[(i, form)]) for i in (0, 1))
                ratio = new / old
                if args.stat == "paired":
                    ratio = statistics.median(y / x for x, y in zip(times[(0, form)], times[(1, form)]))
                cells.append(f"{old:.3f} {new:.3f} {ratio:.3f}")
            print(f"{kind:9}" + "".join(f"{c:>22}" for c in cells), flush=True)
            os.remove(path)


if __name__ == "__main__":
    main()
