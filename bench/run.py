#!/usr/bin/env python3
"""Throughput of str2ints beside the straightforward baseline, a skilled
scalar program and tr.

Builds the bench preset, writes the workloads (made by build/bench/bench/gen:
short, long, mixed, column, fields, ones), checks that every program
prints the same bytes, then runs them on each workload in turn, several
rounds, and prints medians of CPU time (user + system) as MB/s of input,
their ratios and the time a line: str2ints in every form this processor
runs (the builds held to each form), bench/baseline.cpp (fgets, strtol, printf), bench/scalar.cpp
(std::from_chars, std::to_chars, large reads and writes: what a skilled
programmer would write instead) and tr.  Then, on the short workload, the
wall time of str2ints, the baseline and tr where users run them: output to
/dev/null, into a pipe read by cat, input from a pipe fed by cat, and
output to a regular file.  Then str2ints on all cores through GNU parallel
beside one process, on a larger file, in the routes the README gives.  Last,
the peak resident memory of str2ints on small and large inputs and on one
long line.  The start part: what a run costs before its input, the CPU
time of one run on a one-line input and of 2,000 runs on small inputs in a
shell loop, for the default build and the build with the C library's
malloc.  With --plot FILE (and matplotlib), draws the CPU figures as an
SVG chart.

Every program runs pinned to one core (--core, default the first this
process may use), so that all meet the same core: on a shared machine the
cores are not always equally fast.  Every ratio printed is of speeds: above
1 is faster.  What it prints, table by table, is explained in
bench/README.md.
"""
import argparse
import glob
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from common import TOP as top, WORKLOADS, cpu_seconds, forms_here, same_length
build = os.path.join(top, "build", "bench")
pin = None   # the core every program runs on, set in main


def run(argv, stdin_path):
    """Runs argv on a file, output to /dev/null, on the core of the run;
    returns its CPU seconds."""
    return cpu_seconds(argv, stdin_path, pin)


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


def shell_wall(command):
    """Runs a shell command on all cores; returns its wall seconds."""
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, executable="/bin/bash")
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


def digest_of(data):
    return hashlib.sha256(data).hexdigest()


def digest(argv, path):
    with open(path, "rb") as f:
        return digest_of(subprocess.run(argv, stdin=f, stdout=subprocess.PIPE, check=True).stdout)


PARTS = ("cpu", "start", "allocator", "settings", "parallel", "memory")


def plot(path, workloads, columns, mbs, processor):
    """Grouped bars of MB/s per workload on a log scale, each bar with its
    ratio to the baseline."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print(f"matplotlib not found: {path} not drawn (Debian: apt-get install python3-matplotlib, "
              f"then run this script with /usr/bin/python3)")
        return
    fig, ax = plt.subplots(figsize=(10, 5.2))
    width = 0.8 / len(columns)
    colours = {"baseline": "#b0b0b0", "scalar": "#808080", "tr": "#4d4d4d"}
    blues = ["#c6dbef", "#9ecae1", "#6baed6", "#3182bd", "#08519c"]
    forms = [c for c in columns if c not in colours]
    for i, c in enumerate(columns):
        xs = [w + (i - (len(columns) - 1) / 2) * width for w in range(len(workloads))]
        ys = [mbs[(w, c)] for w in workloads]
        colour = colours.get(c) or blues[(len(blues) - len(forms) + forms.index(c)) % len(blues)]
        label = f"str2ints {c}" if c in forms else {"baseline": "baseline (fgets, strtol, printf)",
                                                     "scalar": "skilled scalar (from_chars, to_chars)",
                                                     "tr": "tr 0-9 a-j (only copies)"}[c]
        ax.bar(xs, ys, width, label=label, color=colour, edgecolor="black", linewidth=0.4)
        for x, y, w in zip(xs, ys, workloads):
            ratio = y / mbs[(w, "baseline")]
            ax.text(x, y * 1.05, f"{ratio:.1f}x", ha="center", va="bottom", fontsize=7, rotation=90)
    ax.set_yscale("log")
    ax.set_ylim(10, max(mbs.values()) * 10)   # room for the ratios above the tallest bars
    ax.set_xticks(range(len(workloads)), [f"{w} lines" for w in workloads])
    ax.set_ylabel("MB/s of input (CPU time, log scale)")
    ax.set_title(f"str2ints against the baseline, by workload (ratios to the baseline on the bars)\n{processor}",
                 fontsize=10)
    ax.legend(fontsize=8, loc="upper left", ncol=4)
    ax.grid(axis="y", which="both", linestyle=":", linewidth=0.5)
    fig.tight_layout()
    fig.savefig(path, format="svg")
    print(f"chart written to {path}")


def processor_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return os.uname().machine


def say(what):
    """What the bench is doing, on standard error, so that the tables on
    standard output stay clean."""
    print(what, file=sys.stderr, flush=True)


class HelpFormat(argparse.RawDescriptionHelpFormatter):
    """The docstring as it is written, and every default that is a value."""
    def _get_help_string(self, action):
        if action.default in (None, False, argparse.SUPPRESS) or "default" in action.help:
            return action.help
        return action.help + " (default: %(default)s)"


def main():
    global pin
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=HelpFormat)
    ap.add_argument("--mib", type=int, default=100,
                    help="MiB of each workload of the CPU, settings and memory parts")
    ap.add_argument("--rounds", type=int, default=7, help="rounds of every timing; medians are printed")
    ap.add_argument("--parallel-mib", type=int, default=1024, help="MiB of the GNU parallel workload")
    ap.add_argument("--dir", help="where to keep the workloads (default: a temporary folder, removed after)")
    ap.add_argument("--core", type=int, help="the core to run on (default: the first this process may use)")
    ap.add_argument("--plot", metavar="FILE", help="draw the CPU figures as an SVG chart into FILE")
    ap.add_argument("--only", default=",".join(PARTS),
                    help="which parts to run, comma-separated, from: " + ", ".join(PARTS))
    args = ap.parse_args()
    parts = set(args.only.split(","))
    if not parts <= set(PARTS):
        ap.error(f"--only takes {', '.join(PARTS)}, not {', '.join(sorted(parts - set(PARTS)))}")
    pin = args.core if args.core is not None else min(os.sched_getaffinity(0))

    say("building the bench preset (build/bench) ...")
    subprocess.run(["cmake", "--preset", "bench"], cwd=top, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "bench", "-j2"], cwd=top, check=True,
                   stdout=subprocess.DEVNULL)
    str2ints = [os.path.join(build, "str2ints")]
    baseline = [os.path.join(build, "bench", "baseline")]
    scalar = [os.path.join(build, "bench", "scalar")]
    gen = os.path.join(build, "bench", "gen")
    tr = ["tr", "0-9", "a-j"]
    forms = forms_here()
    # The widest form is the default build; the others are held to theirs.
    form_argv = {f: [os.path.join(build, "bench", f"str2ints_{f}")] for f in forms[:-1]}
    form_argv[forms[-1]] = str2ints
    # The default build again with the C library's malloc, where the default
    # build links an allocator of its own.
    libc = os.path.join(build, "bench", "str2ints_libc")
    libc = [libc] if os.path.exists(libc) else None

    tmp = tempfile.TemporaryDirectory()
    wdir = args.dir or tmp.name
    os.makedirs(wdir, exist_ok=True)

    def workload(kind, size):
        path = os.path.join(wdir, f"{kind}-{size}")
        if not os.path.exists(path):
            say(f"making the {kind} workload, {size >> 20} MiB, in {path} ...")
            with open(path, "wb") as f:
                subprocess.run([gen, kind, str(size)], stdout=f, check=True)
        return path

    size = args.mib << 20
    mbs = lambda x: size / x / 1e6 if x > 0 else float("inf")
    if "cpu" in parts:
        programs = dict(form_argv)
        floor = [os.path.join(build, "bench", "floor")]
        programs.update({"baseline": baseline, "scalar": scalar, "tr": tr, "floor": floor})
        columns = ["baseline", "scalar"] + forms + ["tr", "floor"]
        if libc:
            programs["libc"] = libc
            columns.insert(-1, "libc")
        print(f"CPU time, median of {args.rounds} rounds, {args.mib} MiB of input each, on core {pin}; "
              f"MB/s = 10^6 bytes/s")
        print(f"  str2ints in each form this processor runs ({', '.join(forms)}; {forms[-1]} is the default "
              f"build's choice), the baseline, the skilled scalar program, tr;")
        if libc:
            print(f"  libc: the default build ({forms[-1]}) with the C library's malloc instead of the allocator "
                  f"it links")
        print(f"  floor: a line's malloc and free and its copy behind *1**0*, what any program that gives "
              f"each line an array pays before converting")
        print(f"  then the ratios of MB/s: each form to the baseline, str2ints ({forms[-1]}) to the scalar "
              f"program and to tr" + (", and to itself with the C library's malloc" if libc else ""))
        print(f"{'workload':9}" + "".join(f"{c:>10}" for c in columns))
        results = {}
        line_ns = {}
        # Each program timed from a copy at a path of one length (common.same_length).
        files = [c for c, argv in programs.items() if os.path.isabs(argv[0])]
        copies = dict(zip(files, same_length([programs[c][0] for c in files], wdir)))
        timed = {c: [copies[c], *argv[1:]] if c in copies else argv for c, argv in programs.items()}
        for kind in WORKLOADS:
            path = workload(kind, size)
            say(f"timing every program on {kind} ...")
            want = digest(baseline, path)
            for c, argv in programs.items():
                if c not in ("tr", "floor") and digest(argv, path) != want:
                    sys.exit(f"{c} and the baseline differ on {kind}")
            times = {c: [] for c in programs}
            for _ in range(args.rounds):
                for c, argv in timed.items():
                    times[c].append(run(argv, path))
            med = {c: statistics.median(t) for c, t in times.items()}
            with open(path, "rb") as f:
                lines = f.read().count(b"\n")
            for c in columns:
                results[(kind, c)] = mbs(med[c])
                line_ns[(kind, c)] = med[c] / lines * 1e9
            print(f"{kind:9}" + "".join(f"{mbs(med[c]):10.0f}" for c in columns))
        print()
        print(f"{'workload':9}" + "".join(f"{f + '/base':>13}" for f in forms) + f"{'s2i/scalar':>12}{'s2i/tr':>9}" +
              (f"{'s2i/libc':>10}" if libc else ""))
        # Each ratio is how many times the first one's MB/s: s2i/tr below 1
        # means slower than tr, which only copies.
        for kind in WORKLOADS:
            r = lambda c, d: results[(kind, c)] / results[(kind, d)]
            print(f"{kind:9}" + "".join(f"{r(f, 'baseline'):12.2f}x" for f in forms) +
                  f"{r(forms[-1], 'scalar'):11.2f}x{r(forms[-1], 'tr'):8.2f}x" +
                  (f"{r(forms[-1], 'libc'):9.2f}x" if libc else ""))
        print()
        print("each form's CPU time over floor's (how far above what a line must cost; 1 is the floor):")
        print(f"{'workload':9}" + "".join(f"{f:>10}" for f in forms))
        for kind in WORKLOADS:
            print(f"{kind:9}" + "".join(f"{results[(kind, 'floor')] / results[(kind, f)]:9.2f}x" for f in forms))
        print()
        print("ns a line (the same medians over the number of lines):")
        print(f"{'workload':9}" + "".join(f"{c:>10}" for c in columns))
        for kind in WORKLOADS:
            print(f"{kind:9}" + "".join(f"{line_ns[(kind, c)]:10.1f}" for c in columns))
        if args.plot:
            plot(args.plot, list(WORKLOADS), [c for c in columns if c != "floor"], results, processor_name())

    if "start" in parts:
        print()
        start(str2ints, libc, args, wdir)

    if "allocator" in parts:
        print()
        if not libc:
            print("allocator: the default build links none (the C library's malloc), skipped")
        else:
            allocator(str2ints, libc, workload, args, wdir)

    if "settings" in parts:
        settings = ("/dev/null", "pipe out", "pipe in", "file")
        path = workload("short", size)
        out_path = os.path.join(wdir, "out")
        print()
        say("timing the settings ...")
        print(f"wall time on the short workload, median of {args.rounds} rounds; MB/s, then each setting's "
              f"speed against /dev/null (below 1x: slower there)")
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
            rates = [size / med[(k, st)] / 1e6 for k in "sbt"]
            rel = [med[(k, "/dev/null")] / med[(k, st)] for k in "sbt"]
            print(f"{st:10} {rates[0]:10.0f} {rates[1]:10.0f} {rates[2]:10.0f} {rel[0]:6.2f}x {rel[1]:6.2f}x {rel[2]:6.2f}x")
        if os.path.exists(out_path):
            os.remove(out_path)

    if "parallel" in parts:
        print()
        if shutil.which("parallel") is None:
            print("GNU parallel: not installed, skipped")
        else:
            say("timing the GNU parallel routes ...")
            many_cores(str2ints[0], workload("short", args.parallel_mib << 20), args, wdir)
            if not args.dir:
                os.remove(workload("short", args.parallel_mib << 20))

    if "memory" in parts:
        print()
        print("peak resident memory of str2ints" + (", and with the C library's malloc (libc):" if libc else ":"))
        # A small and a large input, and one line as long as the workloads:
        # the same memory whatever the size.
        for kind, mib in (("short", max(1, args.mib // 10)), ("short", 2 * args.mib), ("oneline", args.mib)):
            path = workload(kind, mib << 20)
            print(f"  {kind:8} {mib:4d} MiB: {peak_rss(str2ints, path):6d} KiB" +
                  (f"   libc {peak_rss(libc, path):6d} KiB" if libc else ""))
            if not args.dir:
                os.remove(path)


def start(str2ints, libc, args, wdir):
    """The cost of a run before its input: the CPU time of one run on a
    one-line input (the median of many runs, the builds in turn), and of
    2,000 runs on small inputs in a shell loop, as users run the program on
    many small files (the median of the rounds, the builds in turn)."""
    say("timing the start ...")
    one = os.path.join(wdir, "one-line")
    with open(one, "w") as f:
        f.write("1 2 3\n")
    small = os.path.join(wdir, "small")
    with open(small, "wb") as f:   # 1 KiB of short lines
        f.write(subprocess.run([os.path.join(build, "bench", "gen"), "short", "1024"], check=True,
                               stdout=subprocess.PIPE).stdout)
    # Pinned here, not in the child: a child that runs Python code between
    # its fork and its exec would count that code's time as the program's.
    mask = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {pin})
    programs = {"str2ints": str2ints}
    if libc:
        programs["libc"] = libc
    runs = 30 * args.rounds
    once = {c: [] for c in programs}
    for _ in range(runs):
        for c, argv in programs.items():
            once[c].append(cpu_seconds(argv, one))
    loops = {c: [] for c in programs}
    for _ in range(max(3, args.rounds // 2)):
        for c, argv in programs.items():
            loop = f'i=0; while [ $i -lt 2000 ]; do "{argv[0]}" < "{small}" > /dev/null || exit 1; i=$((i + 1)); done'
            loops[c].append(cpu_seconds(["sh", "-c", loop], one))
    os.sched_setaffinity(0, mask)
    print(f"start: CPU time of one run on a one-line input (median of {runs} runs), and of 2,000 runs on 1 KiB "
          f"inputs in a shell loop (median of {len(loops['str2ints'])}, the shell's own time included)")
    print(f"  libc: the default build with the C library's malloc; the ratio is of times: above 1 costs more")
    print(f"{'program':10}{'one run':>12}{'2,000 runs':>12}" + (f"{'/libc':>8}{'/libc':>8}" if libc else ""))
    for c in programs:
        o, l = statistics.median(once[c]), statistics.median(loops[c])
        ratio = ""
        if libc:
            ratio = f"{o / statistics.median(once['libc']):7.2f}x{l / statistics.median(loops['libc']):7.2f}x"
        print(f"{c:10}{o * 1e3:9.2f} ms{l:10.2f} s" + ratio)
    os.remove(one)
    os.remove(small)


def allocator(str2ints, libc, workload, args, wdir):
    """Where the allocator's trade turns: the CPU time of a whole run, start
    included, of the default build and of the build with the C library's
    malloc, on inputs from 64 KiB to --mib, in alternating rounds (medians);
    the ratio is the C library's time over the default's, so above 1 the
    default build is the faster one at that size."""
    say("timing the allocator's trade ...")
    sizes = [s for s in (1 << 16, 1 << 20, 8 << 20, 40 << 20) if s < args.mib << 20] + [args.mib << 20]
    a, b = same_length([str2ints[0], libc[0]], wdir)
    print(f"allocator: CPU time of a whole run of the default build over the C library's malloc's "
          f"(median of {args.rounds} rounds); libc/default: above 1 the default build is faster")
    print(f"{'workload':9}" + "".join(f"{(str(s >> 10) + ' KiB') if s < 1 << 20 else (str(s >> 20) + ' MiB'):>11}"
                                      for s in sizes))
    for kind in ("ones", "column", "short", "values", "long"):
        row = []
        for size in sizes:
            path = workload(kind, size)
            times = {a: [], b: []}
            for _ in range(args.rounds):
                for exe in (a, b):
                    times[exe].append(cpu_seconds([exe], path, pin))
            row.append(statistics.median(times[b]) / statistics.median(times[a]))
            if not args.dir:
                os.remove(path)
        print(f"{kind:9}" + "".join(f"{r:10.2f}x" for r in row))


def many_cores(prog, big, args, wdir):
    """One process beside the GNU parallel routes of the README, each on all
    cores, in alternating rounds; checks that each gives the bytes of one
    process."""
    parts = os.path.join(wdir, "parts")
    out = os.path.join(wdir, "joined")
    inparts = os.path.join(wdir, "inparts")
    shutil.rmtree(inparts, ignore_errors=True)
    os.makedirs(inparts)
    subprocess.run(["split", "-n", f"l/{2 * os.cpu_count()}", "-d", big, os.path.join(inparts, "part.")], check=True)
    par = "parallel --will-cite --pipepart -a " + big
    clear = f"rm -rf {parts} && mkdir {parts}"
    # Each route as (name, what it makes, the command); "files" routes leave
    # one output per job in parts, named by job number.
    routes = [
        ("one process", "null", f"{prog} < {big} > /dev/null"),
        ("one process", "file", f"{prog} < {big} > {out}"),
        ("-k (ordered through parallel)", "null", f"{par} --block -1 -k {prog} > /dev/null"),
        ("-k (ordered through parallel)", "file", f"{par} --block -1 -k {prog} > {out}"),
        ("no -k, output discarded", "null", f"{par} --block -1 '{prog} > /dev/null'"),
        ("per-part files out.{#}", "parts", f"{clear} && {par} --block -1 '{prog} > {parts}/out.{{#}}'"),
        ("per-part files, 2 parts a core", "parts", f"{clear} && {par} --block -2 '{prog} > {parts}/out.{{#}}'"),
        ("per-part files, then cat in order", "file",
         f"{clear} && {par} --block -1 '{prog} > {parts}/out.{{#}}' && "
         f"ls {parts} | sort -t. -k2n | sed 's|^|{parts}/|' | xargs cat > {out}"),
        ("--files -k, then cat in order", "file",
         f"{par} --block -1 -k --files --tmpdir {wdir} {prog} | xargs sh -c 'cat \"$@\" && rm -f \"$@\"' sh > {out}"),
        # The input already in parts (made once, below, and not timed): each
        # job reads its part itself, with no reader between.
        (f"input in {2 * os.cpu_count()} part files, out.{{#}}", "parts",
         f"{clear} && parallel --will-cite '{prog} < {{}} > {parts}/out.{{#}}' ::: {inparts}/part.*"),
    ]
    with open(big, "rb") as f:
        want = digest_of(subprocess.run([prog], stdin=f, stdout=subprocess.PIPE, check=True).stdout)
    for name, makes, command in routes:
        if makes == "null":
            continue
        shell_wall(command)
        if makes == "parts":
            files = sorted(glob.glob(os.path.join(parts, "out.*")), key=lambda p: int(p.rsplit(".", 1)[1]))
            got = hashlib.sha256()
            for path in files:
                with open(path, "rb") as f:
                    got.update(f.read())
            got = got.hexdigest()
        else:
            with open(out, "rb") as f:
                got = digest_of(f.read())
        if got != want:
            sys.exit(f"GNU parallel route '{name}' differs from one process")
    times = {i: [] for i in range(len(routes))}
    for _ in range(args.rounds):
        for i, (_, _, command) in enumerate(routes):
            times[i].append(shell_wall(command))
    size = args.parallel_mib << 20
    med = {i: statistics.median(t) for i, t in times.items()}
    print(f"wall time on {args.parallel_mib} MiB of short lines, {os.cpu_count()} cores, median of {args.rounds} rounds; "
          f"each route against one process writing to the same kind of place")
    print(f"{'route':36} {'output':8} {'MB/s':>7} {'vs one':>8}")
    for i, (name, makes, _) in enumerate(routes):
        one = med[0] if makes == "null" else med[1]
        print(f"{name:36} {'/dev/null' if makes == 'null' else 'files' if makes == 'parts' else 'one file':8} "
              f"{size / med[i] / 1e6:7.0f} {one / med[i]:7.2f}x")
    shutil.rmtree(parts, ignore_errors=True)
    shutil.rmtree(inparts, ignore_errors=True)
    if os.path.exists(out):
        os.remove(out)


if __name__ == "__main__":
    main()
