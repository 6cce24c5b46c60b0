"""What the bench scripts share: the tree, the workloads, the forms this
processor runs, the compiler flags of the program's release build for the
scripts that build it themselves (steps.py, arm64.py), and the CPU time of
one run and the copies that programs are timed from (run.py, compare.py,
bounds.py)."""
import os
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The workloads of bench/gen, in the order every table lists them.
WORKLOADS = ("short", "values", "long", "mixed", "column", "fields", "ones")

# CMake's release build of the program (CMakeLists.txt): C++20, -O3
# -DNDEBUG, and the hardening of Debian's packages.
RELEASE = ["-std=c++20", "-O3", "-DNDEBUG"]
HARDENING = ["-fstack-protector-strong", "-U_FORTIFY_SOURCE", "-D_FORTIFY_SOURCE=2"]


def forms_here():
    """The forms of str2ints that this processor runs, the plain one first
    and the widest (the default build's choice) last."""
    flags = set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    flags = set(line.split(":", 1)[1].split())
                    break
    except OSError:
        pass
    forms = ["plain"]
    if os.uname().machine == "x86_64":
        forms.append("sse2")
        if {"avx2", "bmi1", "bmi2"} <= flags:
            forms.append("avx2")
            if {"avx512f", "avx512bw", "avx512vl", "avx512cd", "avx512dq", "avx512vbmi", "avx512_vbmi2"} <= flags:
                forms.append("avx512")
    elif os.uname().machine == "aarch64":
        forms.append("neon")
    return forms


def cpu_seconds(argv, stdin_path, core=None):
    """Runs argv on a file, output to /dev/null, pinned to core when one is
    given; returns its CPU seconds (user and system), and stops the script
    when it fails."""
    pin = (lambda: os.sched_setaffinity(0, {core})) if core is not None else None
    with open(stdin_path, "rb") as f:
        p = subprocess.Popen(argv, stdin=f, stdout=subprocess.DEVNULL, preexec_fn=pin)
        _, status, ru = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return ru.ru_utime + ru.ru_stime


def same_length(paths, tmp):
    """Copies of the executables at paths, in order, at paths of one length
    in tmp (tmp/run/000/exe, ...).  The kernel puts the path a program is
    run by on its stack, so that a longer path starts the rest of the stack
    lower: one executable run from two paths of different lengths here took
    up to 7% more CPU time from one of them, every round (results.md, "The
    path a program runs from").  Programs timed side by side run from these
    copies, and meet the same stack."""
    copies = []
    for i, p in enumerate(paths):
        d = os.path.join(tmp, "run", f"{i:03d}")
        os.makedirs(d, exist_ok=True)
        copies.append(shutil.copy2(p, os.path.join(d, "exe")))
    return copies
