#!/usr/bin/env python3
"""The most that a faster conversion or formatting could gain, form by form.

Builds test.cpp held to each wide form three more ways, with stand-ins that
cost as little as any step can: its conversion (the steps convert and
window_convert) storing one constant in every value's place with the
form's widest stores; its formatting (put_values and window_format)
storing one constant text for every value, sixteen values at a time; and
both.  The constant is as long as a workload's values are: -1234567890
(twelve bytes with its space) for `values`, whose lines write 11.5 bytes
a value, 1234567 (eight) for the others, so that the real formatting and
the stand-in write about as many bytes as the real program does.  The
stand-ins' output is wrong and is not checked.  Every build has the
release flags and the C library's malloc, and floor (bench/floor.cpp: a
malloc and free a line, the line copied) is built beside them.

x86-64: the forms avx2 and avx512 where this processor runs them, timed
as compare.py times (CPU time, alternating rounds pinned to one core);
each build's time over the program's, the median of each round's ratio:
below 1 is what a step that cost nothing would gain at most.  With
--arm64, the neon form, cross-built and counted under qemu-aarch64 as
arm64.py counts (instructions, 256 KiB of each workload): each build's
instructions over the program's.

A step of a new design can gain at most what its stand-in gains; where
the stand-in gains little, the time is elsewhere.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

from common import HARDENING, RELEASE, TOP as top, WORKLOADS, cpu_seconds, forms_here, same_length


# The stand-ins' constants, put in the file before the forms: the text of
# sixteen values and where each value ends.
def prelude(width):
    text = constant(width) + " "
    return f"""
// bounds.py: the stand-ins' constants.
constexpr std::int32_t bound_value = {constant(width)};
alignas(64) constexpr char bound_text[{16 * width + 1}] = "{text * 16}";
constexpr auto bound_at = [] {{
    std::array<std::uint16_t, windowfields + 32> a{{}};
    for (std::size_t i = 0; i < a.size(); i++)
        a[i] = static_cast<std::uint16_t>({width} * i);
    return a;
}}();
"""


def constant(width):
    """The value whose text and space take width bytes (8 or 12)."""
    return {8: "1234567", 12: "-1234567890"}[width]


# The width of the values of each workload.
def width_of(kind):
    return 12 if kind == "values" else 8



# The conversion's stand-in in each form: every value the constant, by the
# form's masked stores where it has them, never past the n values.
CONVERT = {
    "avx2": """
        for (std::int32_t i = 0; i < n; i += 8)
            _mm256_maskstore_epi32(v + i, _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                   _mm256_set1_epi32(bound_value));""",
    "avx512": """
        for (std::int32_t i = 0; i < n; i += 16)
            _mm512_mask_storeu_epi32(v + i, static_cast<__mmask16>(_bzhi_u32(0xffff, static_cast<unsigned>(n - i))),
                                     _mm512_set1_epi32(bound_value));""",
    "neon": """
        std::int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            vst1q_s32(v + i, vdupq_n_s32(bound_value));
        for (; i < n; i++)
            v[i] = bound_value;""",
}

# The formatting's stand-ins: sixteen values' texts at a time (up to
# sixteen past the end, as the output buffer and the window's texts allow).
PUT_VALUES = """
        for (std::int32_t i = 0; i < n; i += 16)
            std::memcpy(p + i * (sizeof bound_text / 16), bound_text, sizeof bound_text - 1);
        return p + n * (sizeof bound_text / 16);"""

WINDOW_FORMAT = {
    "one text": """
        for (std::int32_t i = 0; i < n; i += 16)
            std::memcpy(t.text + i * (sizeof bound_text / 16), bound_text, sizeof bound_text - 1);
        std::memcpy(t.at, bound_at.data(), static_cast<std::size_t>(n + 1) * sizeof(std::uint16_t));""",
    "lanes": """
        for (std::int32_t i = 0; i < n; i++)
            std::memcpy(t.lane[i], bound_text, sizeof bound_text / 16);
        std::memset(t.len, sizeof bound_text / 16, static_cast<std::size_t>(n));""",
}


def body_span(text, start):
    """Where the body of the function whose definition begins at start
    opens and closes: its first '{' and the '}' that matches it."""
    i = text.index("{", text.index(")", start))
    depth = 0
    for j in range(i, len(text)):
        depth += {"{": 1, "}": -1}.get(text[j], 0)
        if depth == 0:
            return i, j
    raise ValueError("unbalanced braces")


def with_stand_in(text, form, name, body):
    """text with the body of step name in the form's namespace replaced by
    body, every parameter that body does not use cast to void."""
    begin = text.index(f"namespace {form} {{")
    end = text.index(f"}} // namespace {form}", begin)
    m = re.compile(rf"static [^;{{]*\b{name}\(").search(text, begin, end)
    if m is None:
        sys.exit(f"bounds.py: test.cpp's {form} form has no step {name}")
    params = text[m.end():text.index(")", m.end())].split(",")
    names = [re.findall(r"\w+", p)[-1] for p in params if p.strip()]
    unused = "".join(f"\n        (void){p};" for p in names if not re.search(rf"\b{p}\b", body))
    i, j = body_span(text, m.start())
    return text[:i + 1] + unused + body + "\n    " + text[j:]


def variant(source, form, kind, width):
    """test.cpp with its conversion, its formatting or both stood in for."""
    text = source.replace("namespace plain {", prelude(width) + "\nnamespace plain {", 1)
    if kind in ("conversion", "both"):
        for name in ("convert", "window_convert"):
            text = with_stand_in(text, form, name, CONVERT[form])
    if kind in ("formatting", "both"):
        text = with_stand_in(text, form, "put_values", PUT_VALUES)
        lanes = "lane_text" in text[text.index(f"namespace {form} {{"):text.index(f"}} // namespace {form}")]
        text = with_stand_in(text, form, "window_format", WINDOW_FORMAT["lanes" if lanes else "one text"])
    return text


KINDS = ("program", "conversion", "formatting", "both")
FORM_CODE = {"avx2": 2, "avx512": 3}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kinds", default="short,values,mixed", help="the workloads (default: %(default)s)")
    ap.add_argument("--mib", type=int, default=100, help="MiB of each workload to time (default: %(default)s)")
    ap.add_argument("--rounds", type=int, default=7, help="alternating rounds (default: %(default)s)")
    ap.add_argument("--core", type=int, help="the core to run on (default: the first this process may use)")
    ap.add_argument("--arm64", action="store_true", help="the neon form, counted under qemu-aarch64")
    args = ap.parse_args()
    kinds = args.kinds.split(",")
    for k in kinds:
        if k not in WORKLOADS:
            sys.exit(f"bounds.py: no workload {k}")
    source = open(os.path.join(top, "test.cpp")).read()
    subprocess.run(["cmake", "--preset", "bench"], cwd=top, check=True, capture_output=True)
    subprocess.run(["cmake", "--build", "--preset", "bench", "--target", "gen"], cwd=top, check=True,
                   capture_output=True)
    with tempfile.TemporaryDirectory() as d:
        def workload(kind, size):
            path = os.path.join(d, f"{kind}.{size}")
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    subprocess.run([os.path.join(top, "build/bench/bench/gen"), kind, str(size)], stdout=f, check=True)
            return path

        def build(form, width, compile):
            """The program and its three stand-in builds in the form, for values of width bytes."""
            exes = {}
            for kind in KINDS:
                src = os.path.join(d, f"{form}-{width}-{kind}.cpp")
                open(src, "w").write(source if kind == "program" else variant(source, form, kind, width))
                exes[kind] = os.path.join(d, f"{form}-{width}-{kind}")
                print(f"building {form}, {kind}, values of {width} bytes ...", file=sys.stderr, flush=True)
                compile(src, exes[kind])
            return exes

        header = f"{'workload':10}" + "".join(f"{k:>12}" for k in (*KINDS[1:], "floor"))
        widths = sorted({width_of(k) for k in kinds})
        if args.arm64:
            sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
            import arm64

            def cross(src, exe):
                subprocess.run(["aarch64-linux-gnu-g++", *arm64.flags, src, "-o", exe], check=True)

            builds = {w: build("neon", w, cross) for w in widths}
            floor = os.path.join(d, "floor-arm64")
            cross(os.path.join(top, "bench/floor.cpp"), floor)
            print("neon: each build's instructions over the program's, counted under qemu-aarch64, 256 KiB each")
            print(header)
            for kind in kinds:
                path = workload(kind, 256 << 10)
                exes = {**builds[width_of(kind)], "floor": floor}
                n = {k: arm64.count(e, path, d) for k, e in exes.items()}
                print(f"{kind:10}" + "".join(f"{n[k] / n['program']:12.3f}" for k in (*KINDS[1:], "floor")),
                      flush=True)
            return

        forms = [f for f in forms_here() if f in FORM_CODE]
        if not forms:
            sys.exit("bounds.py: this processor runs neither avx2 nor avx512 (--arm64 counts neon)")
        core = args.core if args.core is not None else min(os.sched_getaffinity(0))
        flags = [*RELEASE, *HARDENING, "-fPIE", "-pie", "-fcf-protection"]
        floor = os.path.join(d, "floor")
        subprocess.run(["g++", *RELEASE, os.path.join(top, "bench/floor.cpp"), "-o", floor], check=True)
        print(f"each build's CPU time over the program's, the median of {args.rounds} rounds' ratios, core {core}, "
              f"{args.mib} MiB each (below 1: what a step that cost nothing would gain at most)")
        for form in forms:
            def native(src, exe):
                subprocess.run(["g++", *flags, f"-DSTR2INTS_FORM={FORM_CODE[form]}", src, "-o", exe], check=True)

            builds = {w: build(form, w, native) for w in widths}
            # Timed from copies at paths of one length (common.same_length).
            for w, exes in builds.items():
                names = [*exes, "floor"]
                builds[w] = dict(zip(names, same_length([*exes.values(), floor], os.path.join(d, f"{form}-{w}"))))
            print(f"{form}:")
            print(header)
            for kind in kinds:
                path = workload(kind, args.mib << 20)
                exes = builds[width_of(kind)]
                ratios = {k: [] for k in exes if k != "program"}
                order = list(exes)
                for r in range(args.rounds):
                    t = {k: cpu_seconds([exes[k]], path, core) for k in (order if r % 2 == 0 else order[::-1])}
                    for k in ratios:
                        ratios[k].append(t[k] / t["program"])
                print(f"{kind:10}" + "".join(f"{statistics.median(ratios[k]):12.3f}"
                                              for k in (*KINDS[1:], "floor")), flush=True)


if __name__ == "__main__":
    main()
