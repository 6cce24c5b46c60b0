#!/usr/bin/env python3
"""Where the instructions of a line go: every step of str2ints, counted.

Builds test.cpp held to each form this machine can count under valgrind
(plain, sse2, avx2: valgrind has no AVX-512), with the release flags, debug
information and without position independence (so that callgrind's
addresses are the executable's own), runs each under callgrind on one bench
workload, and gives every executed instruction to a step: the innermost
function of its chain of inlined calls (addr2line -i) that names one.  The
steps are those of a line: copy, split (and, for the lines taken by the
window, finding the newlines, spaces and classes of its bytes and the bit
masks of its fields), convert, write (the values, and formatting them
together in a window), trace, the allocation and release of the values
(malloc and free: jemalloc's, as the default build links it, where its
development package is installed, else the C library's), and the loop
around them (reading, str2ints' own work, the line loop, the window's
lines and the copy of their values into their arrays, flushing).
The C library's other functions count for the step that calls them
(memchr and memcpy for the copy, strlen for the split).  Prints
instructions a line for each, and their total, less those of a run on no
input (the start: dynamic linking, the allocator's tables).

Counts are not times, but on one machine and one workload they show what
each step costs beside the others.  Needs valgrind and addr2line
(binutils), and the bench preset's workload generator, which it builds.

With --time it gives each step its share of the CPU time instead: every
form this processor runs (AVX-512 too, which valgrind cannot run) is
sampled by perf (linux-perf) on --mib MiB of the workload, by the CPU
clock, and each sample goes to the step of its address as above, to the
kernel (reading and writing) or to malloc and free.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

from common import HARDENING, RELEASE, TOP as top, forms_here

# The release build with debug information, and without position
# independence, so that callgrind's addresses are the executable's own.
flags = [*RELEASE, *HARDENING, "-fcf-protection", "-g", "-fno-pie", "-no-pie"]

# The innermost function of a chain that names a step gives the step; the
# names are matched as words of the function's name.
STEPS = [
    ("copy", ("copy", "copy_chunk", "copy_within", "copy_word", "copy_end")),
    ("split", ("split", "split_chunk", "split_within", "split_spaces", "split_piece", "classify", "find_fields",
               "window_classes", "index_window", "window_scanner", "add_carry", "list_bits")),
    ("convert", ("convert", "convert_masks", "convert_loads", "convert_each", "window_convert",
                 "field2int", "convert_window", "long_field", "start_from", "bits_at")),
    ("write", ("put_values", "put_one", "put_line", "put_int_fast", "put_int_plain", "window_format",
               "window_put", "put_lane")),
    ("trace", ("trace", "put_traces", "put_trace")),
    ("loop", ("line_loop", "buffered_chunk", "copy_ahead", "route", "short_line", "flush_due", "next_chunk", "fill",
              "flush", "str2ints", "run", "main", "window_lines", "window_worth", "write_column", "write_lines", "window_store")),
]
LIBC = [(r"malloc|free", "malloc and free"), (r"memchr|memcpy|memmove", "copy"), (r"strlen", "split"),
        (r"strspn", "convert")]
ORDER = ["copy", "split", "convert", "write", "trace", "malloc and free", "loop", "other"]


def step_of(chain):
    for fn in chain:
        name = re.sub(r"\(.*", "", fn)   # drop the parameters
        words = set(re.split(r"[^A-Za-z0-9_]+", name))
        for step, names in STEPS:
            if words & set(names):
                return step
    return "other"


def costs(callgrind_out):
    """Exclusive instruction counts by address, and by function name for
    the code outside the executable (the C library)."""
    by_addr = collections.Counter()
    by_fn = collections.Counter()
    fn = ""
    obj = ""
    names = {}
    last = 0
    after_call = False
    for line in open(callgrind_out):
        line = line.rstrip("\n")
        m = re.match(r"^(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line)
        if m:   # names are given once, with a number that stands for them after
            key = (m.group(2), m.group(3))
            if m.group(4):
                names[key] = m.group(4)
            if m.group(1):   # cob= and cfn= name what a call goes to
                continue
            if m.group(2) == "ob":
                obj = names.get(key, "")
            else:
                fn = names.get(key, "")
            continue
        if line.startswith("calls="):
            after_call = True
            continue
        m = re.match(r"^(0x[0-9a-fA-F]+|[+-]\d+|\*)\s+\S+\s+(\d+)$", line)
        if not m:
            continue
        a = m.group(1)
        last = int(a, 16) if a.startswith("0x") else last + int(a) if a[0] in "+-" else last
        if after_call:   # the inclusive cost of a call, counted where it is spent
            after_call = False
            continue
        if "jemalloc" in obj:   # the allocator the default build links: all of it is malloc and free
            by_fn["malloc"] += int(m.group(2))
        elif "libc" in obj or "ld-linux" in obj:
            by_fn[fn] += int(m.group(2))
        else:
            by_addr[last] += int(m.group(2))
    return by_addr, by_fn


def steps_of(exe, addrs):
    """The step of each of the addresses in exe, in their order: from the
    chain of inlined calls that addr2line gives for it."""
    addrs = list(addrs)
    a2l = subprocess.run(["addr2line", "-i", "-f", "-C", "-a", "-e", exe, *[hex(a) for a in addrs]],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    chains = {}
    cur = None
    for i, l in enumerate(a2l):
        if l.startswith("0x"):
            cur = int(l, 16)
            chains[cur] = []
        elif not re.match(r"^(\?\?|/|\.)", l) and (i + 1 < len(a2l)) and ":" in a2l[i + 1]:
            chains[cur].append(l)
    return [step_of(chains.get(a, [])) for a in addrs]


def count(exe, path, d):
    """The instructions that exe executes on the file at path, by step."""
    out = os.path.join(d, "callgrind.out")
    with open(path, "rb") as f:
        subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", f"--callgrind-out-file={out}", exe],
                       stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    by_addr, by_fn = costs(out)
    steps = collections.Counter()
    for a, step in zip(by_addr, steps_of(exe, by_addr)):
        steps[step] += by_addr[a]
    for fn, n in by_fn.items():   # the C library's functions, by what calls them
        steps[next((step for pattern, step in LIBC if re.search(pattern, fn)), "loop")] += n
    return steps


def sampled(exe, path, d):
    """The share of exe's CPU time on the file at path, by step: perf's
    samples by the CPU clock, each given to the step of its address."""
    data = os.path.join(d, "perf.data")
    with open(path, "rb") as f:
        subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "20000", "-o", data, exe], stdin=f,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    out = subprocess.run(["perf", "script", "-i", data, "-F", "ip,sym,dso"], capture_output=True, text=True,
                         check=True).stdout
    by_addr = collections.Counter()
    steps = collections.Counter()
    for line in out.splitlines():
        m = re.match(r"^\s*([0-9a-f]+)\s+(.*?)\s*\((.*)\)$", line)
        if not m:
            continue
        ip, sym, dso = int(m.group(1), 16), m.group(2), m.group(3)
        if "kernel" in dso or dso.startswith("[k"):
            steps["kernel"] += 1
        elif "jemalloc" in dso:
            steps["malloc and free"] += 1
        elif os.path.basename(exe) in dso and "@plt" not in sym:
            by_addr[ip] += 1
        else:   # the C library's functions, by what calls them, as for the counts
            steps[next((step for pattern, step in LIBC if re.search(pattern, sym)), "other")] += 1
    for a, step in zip(by_addr, steps_of(exe, by_addr)):
        steps[step] += by_addr[a]
    total = sum(steps.values())
    return {step: 100 * n / total for step, n in steps.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kind", default="column", help="the bench workload (default: %(default)s)")
    ap.add_argument("--kib", type=int, default=2048, help="KiB of it (default: %(default)s)")
    ap.add_argument("--time", action="store_true", help="shares of the CPU time by step, sampled by perf")
    ap.add_argument("--mib", type=int, default=256, help="MiB of the workload for --time (default: %(default)s)")
    ap.add_argument("--check", action="store_true",
                    help="only check that test.cpp has every function the steps name (a test runs this)")
    args = ap.parse_args()
    # A step's name that test.cpp no longer has would leave its instructions
    # to another step without a word: stop instead.
    source = open(os.path.join(top, "test.cpp")).read()
    gone = [name for _, names in STEPS for name in names if not re.search(rf"\b{name}\b", source)]
    if gone:
        sys.exit(f"steps.py names what test.cpp no longer has: {', '.join(gone)}")
    if args.check:
        return
    for tool in ("perf" if args.time else "valgrind", "addr2line", "g++"):
        if subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode != 0:
            sys.exit(f"{tool} not found")
    subprocess.run(["cmake", "--preset", "bench"], cwd=top, check=True, capture_output=True)
    subprocess.run(["cmake", "--build", "--preset", "bench", "--target", "gen"], cwd=top, check=True,
                   capture_output=True)
    forms = forms_here() if args.time else [f for f in forms_here() if f in ("plain", "sse2", "avx2")]   # valgrind runs no AVX-512
    # jemalloc, as CMake links it by default, when its library is there.
    lib = subprocess.run(["g++", "-print-file-name=libjemalloc.so"], capture_output=True, text=True).stdout.strip()
    malloc = ["-Wl,--no-as-needed", lib] if os.path.isabs(lib) else []
    print(f"malloc and free: {'jemalloc' if malloc else 'the C library'}'s", file=sys.stderr)
    with tempfile.TemporaryDirectory() as d:
        work = os.path.join(d, args.kind)
        size = args.mib << 20 if args.time else args.kib << 10
        with open(work, "wb") as f:
            subprocess.run([os.path.join(top, "build/bench/bench/gen"), args.kind, str(size)], stdout=f, check=True)
        lines = 0 if args.time else open(work, "rb").read().count(b"\n")   # --time gives shares, not a line's
        empty = os.path.join(d, "empty")
        open(empty, "wb").close()
        table = {}
        for cap, form in enumerate(forms):
            exe = os.path.join(d, form)
            print(f"building and counting the {form} form ...", file=sys.stderr, flush=True)
            subprocess.run(["g++", *flags, f"-DSTR2INTS_FORM={cap}", os.path.join(top, "test.cpp"), "-o", exe,
                            *malloc], check=True)
            if args.time:
                table[form] = sampled(exe, work, d)
                continue
            # A run's fixed cost (the dynamic linking, the allocator's start)
            # is that of a run on no input: taken away, what is left is the
            # lines'.
            table[form] = count(exe, work, d) - count(exe, empty, d)
    if args.time:
        print(f"per cent of the CPU time, by step: perf's samples on {args.mib} MiB of the {args.kind} workload")
        print(f"{'step':16}" + "".join(f"{f:>9}" for f in forms))
        for step in [*ORDER[:-1], "kernel", "other"]:
            if any(round(table[f].get(step, 0), 1) for f in forms):
                print(f"{step:16}" + "".join(f"{table[f].get(step, 0):9.1f}" for f in forms))
        return
    print(f"instructions a line, by step: callgrind on {args.kib} KiB of the {args.kind} workload ({lines} lines)")
    print(f"{'step':16}" + "".join(f"{f:>9}" for f in forms))
    for step in ORDER:
        if any(round(table[f][step] / lines, 1) for f in forms):   # a step of no instructions a line is left out
            print(f"{step:16}" + "".join(f"{table[f][step] / lines:9.1f}" for f in forms))
    print(f"{'all':16}" + "".join(f"{sum(table[f].values()) / lines:9.1f}" for f in forms))


if __name__ == "__main__":
    main()
