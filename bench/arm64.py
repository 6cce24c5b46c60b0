#!/usr/bin/env python3
"""Instructions per input byte on arm64, counted under qemu-user: str2ints
(its neon form), the same held to its plain form, the skilled scalar program
and the straightforward baseline, on 256 KiB of each bench workload.

There is no arm64 processor here, so this counts instructions, not time: a
slow instruction or a mispredicted branch costs nothing in it.  Each program
is cross-built statically with the release flags and run under qemu-aarch64
with its translation log on; every executed block adds its instruction count.

Needs qemu-user and g++-aarch64-linux-gnu (Debian packages), and the bench
preset's workload generator, which it builds.

Both ratios are of instructions, higher meaning fewer for str2ints:
plain/s2i is how many times fewer than its plain form executes (the goal
is 2 or more), base/s2i how many times fewer than the baseline.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from common import RELEASE, TOP as top, WORKLOADS

flags = [*RELEASE, "-static"]


def count(exe, path, tmp):
    """The instructions that exe executes on the file at path."""
    log = os.path.join(tmp, "qemu.log")
    with open(path, "rb") as f:
        subprocess.run(["qemu-aarch64", "-d", "in_asm,exec,nochain", "-D", log, exe], stdin=f,
                       stdout=subprocess.DEVNULL, check=True)
    sizes, total, block, n = {}, 0, None, 0
    address = re.compile(rb"^0x([0-9a-f]+):")
    with open(log, "rb") as f:
        for line in f:
            if line.startswith(b"Trace "):   # a block runs: "Trace 0: 0x... [flags/pc/...]"
                total += sizes.get(int(line.split(b"[")[1].split(b"/")[1], 16), 0)
            elif line.startswith(b"IN:"):    # a block is translated: its instructions follow
                block, n = None, 0
            else:
                m = address.match(line)
                if m:
                    block = int(m.group(1), 16) if block is None else block
                    n += 1
                elif block is not None and not line.strip():
                    sizes[block], block = n, None
    if block is not None:
        sizes[block] = n
    os.remove(log)
    return total


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kib", type=int, default=256, help="KiB of each workload (default: 256)")
    ap.add_argument("--malloc", metavar="ARCHIVE",
                    help="an allocator for arm64 as a static library (Debian's libjemalloc-dev:arm64 gives "
                         "/usr/lib/aarch64-linux-gnu/libjemalloc.a), linked into str2ints, its plain form and the "
                         "older tree's build, as the default build links jemalloc")
    ap.add_argument("--against", metavar="SOURCE",
                    help="an older test.cpp (from a second work tree), counted beside this one: new/old is the "
                         "neon form's instructions over the older one's")
    args = ap.parse_args()
    for tool in ("qemu-aarch64", "aarch64-linux-gnu-g++"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found (Debian: apt-get install qemu-user g++-aarch64-linux-gnu)")
    subprocess.run(["cmake", "--preset", "bench"], cwd=top, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "bench", "-j2", "--target", "gen"], cwd=top, check=True,
                   stdout=subprocess.DEVNULL)
    gen = os.path.join(top, "build", "bench", "bench", "gen")
    with tempfile.TemporaryDirectory() as tmp:
        builds = {
            "str2ints": ["test.cpp"],
            "plain": ["test.cpp", "-DSTR2INTS_FORM=0"],
            "scalar": ["bench/scalar.cpp"],
            "baseline": ["bench/baseline.cpp"],
        }
        if args.against:
            builds["old"] = [os.path.abspath(args.against)]
        malloc = ["-Wl,--whole-archive", os.path.abspath(args.malloc), "-Wl,--no-whole-archive",
                  "-lpthread"] if args.malloc else []
        exes = {}
        for name, (source, *extra) in builds.items():
            exes[name] = os.path.join(tmp, name)
            linked = malloc if name in ("str2ints", "plain", "old") else []
            subprocess.run(["aarch64-linux-gnu-g++", *flags, *extra, os.path.join(top, source), "-o", exes[name],
                            *linked], check=True)
        print(f"arm64 instructions per input byte, counted under qemu-aarch64, {args.kib} KiB of each workload" +
              (f"; str2ints linked with {os.path.basename(args.malloc)}" if args.malloc else ""))
        print(f"{'workload':9}" + "".join(f"{n:>10}" for n in exes) + f"{'plain/s2i':>11}{'base/s2i':>10}" +
              (f"{'new/old':>10}" if args.against else ""))
        for kind in WORKLOADS:
            path = os.path.join(tmp, kind)
            with open(path, "wb") as f:
                subprocess.run([gen, kind, str(args.kib << 10)], stdout=f, check=True)
            outputs = set()
            for exe in exes.values():
                with open(path, "rb") as f:
                    outputs.add(subprocess.run(["qemu-aarch64", exe], stdin=f, stdout=subprocess.PIPE,
                                               check=True).stdout)
            if len(outputs) != 1:
                sys.exit(f"the arm64 programs differ on {kind}")
            per = {name: count(exe, path, tmp) / os.path.getsize(path) for name, exe in exes.items()}
            print(f"{kind:9}" + "".join(f"{per[n]:10.2f}" for n in exes) +
                  f"{per['plain'] / per['str2ints']:10.2f}x{per['baseline'] / per['str2ints']:9.2f}x" +
                  (f"{per['str2ints'] / per['old']:10.4f}" if args.against else ""))


if __name__ == "__main__":
    main()
