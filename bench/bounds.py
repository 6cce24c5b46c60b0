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

With --one-at-a-time (avx2): the bound of a design that, as AVX2 asks,
takes each field and places each value on its own.  Three builds keep
that part of the two steps and drop their arithmetic: the conversion
takes each field four at a time as it does now (its place from the bit
masks, or from its start in a text of 64 bytes or more, and one 16-byte
load there) and stores four bytes of each as its value; the formatting
puts each value as it does now (its length, its sign, one shuffle and one
store) from lanes that are constant, not made from its digits; and both.
Beside them: the conversion's free stand-in with that formatting
("placing only": any way of converting, a field or a pattern of fields
at a time, with each value still placed on its own), both steps' free
stand-ins, and the avx512 program where this processor runs it.  A design
that still takes and places one at a time can gain at most what "both"
gains, and one that places each value on its own, what "placing only"
gains.
"""
import argparse
import os
import platform
import re
import shutil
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

# The one-at-a-time stand-ins of avx2 (--one-at-a-time): each step less
# its arithmetic, with the taking and placing it does now.
ONE_CONVERT = """
        // Four fields a turn, each taken by take(), four bytes of each stored.
        auto each_four = [&](auto take) {
            for (std::int32_t k = 0; k < n; k += 4) {
                const __m128i a = take(), b = take(), c = take(), d = take();
                _mm_maskstore_epi32(v + k, _mm_cmpgt_epi32(_mm_set1_epi32(n - k), _mm_setr_epi32(0, 1, 2, 3)),
                                    _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d)));
            }
        };
        if (s.len < 64) {
            std::uint64_t first = s.f.first;
            each_four([&] {
                const __m128i d = load16(line + _tzcnt_u64(first));
                first = _blsr_u64(first);
                return d;
            });
        } else {
            two_words starts = field_starts(s.seps);
            each_four([&] { return load16(line + (next_start(starts) & 127)); });
        }"""

ONE_WINDOW_CONVERT = """
        std::uint64_t first = f.first;
        auto take = [&] {
            const __m128i d = load16(text + _tzcnt_u64(first));
            first = _blsr_u64(first);
            return d;
        };
        for (std::int32_t k = 0; k < n; k += 4) {
            const __m128i a = take(), b = take(), c = take(), d = take();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(v + k),
                             _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d)));
        }"""

ONE_PUT_VALUES = """
        const __m256i *const k = decimal_constants();
        const four_lanes f{k[char_0], k[spaces]};
        for (std::int32_t i = 0; i < n; i += 4) {
            const std::int32_t left = n - i;
            p = put_lane(p, v[i], f.lane<0>());
            if (left > 1)
                p = put_lane(p, v[i + 1], f.lane<1>());
            if (left > 2)
                p = put_lane(p, v[i + 2], f.lane<2>());
            if (left > 3)
                p = put_lane(p, v[i + 3], f.lane<3>());
        }
        return p;"""

ONE_WINDOW_FORMAT = """
        const __m256i *const k = decimal_constants();
        const four_lanes f{k[char_0], k[spaces]};
        char *p = t.text;
        t.at[0] = 0;
        for (std::int32_t i = 0; i < n; i += 4) {
            p = put_lane(p, v[i], f.lane<0>());
            t.at[i + 1] = static_cast<std::uint16_t>(p - t.text);
            p = put_lane(p, v[i + 1], f.lane<1>());
            t.at[i + 2] = static_cast<std::uint16_t>(p - t.text);
            p = put_lane(p, v[i + 2], f.lane<2>());
            t.at[i + 3] = static_cast<std::uint16_t>(p - t.text);
            p = put_lane(p, v[i + 3], f.lane<3>());
            t.at[i + 4] = static_cast<std::uint16_t>(p - t.text);
        }"""


def one_at_a_time(source, kind):
    """test.cpp's avx2 form with the arithmetic of its conversion, its
    formatting or both dropped, and their taking and placing kept."""
    text = source
    if kind in ("taking", "both"):
        text = with_stand_in(text, "avx2", "convert", ONE_CONVERT)
        text = with_stand_in(text, "avx2", "window_convert", ONE_WINDOW_CONVERT)
    if kind in ("placing", "both"):
        text = with_stand_in(text, "avx2", "put_values", ONE_PUT_VALUES)
        text = with_stand_in(text, "avx2", "window_format", ONE_WINDOW_FORMAT)
    return text


FORM_CODE = {"avx2": 2, "avx512": 3}


def median_ratios(exes, path, rounds, core):
    """Each build's CPU time on path over that of exes["program"], the
    median of rounds' ratios, the builds in turn (reversed every other
    round), pinned to core."""
    ratios = {k: [] for k in exes if k != "program"}
    order = list(exes)
    for r in range(rounds):
        t = {k: cpu_seconds([exes[k]], path, core) for k in (order if r % 2 == 0 else order[::-1])}
        for k in ratios:
            ratios[k].append(t[k] / t["program"])
    return {k: statistics.median(v) for k, v in ratios.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kinds", default="short,values,mixed", help="the workloads (default: %(default)s)")
    ap.add_argument("--mib", type=int, default=100, help="MiB of each workload to time (default: %(default)s)")
    ap.add_argument("--rounds", type=int, default=7, help="alternating rounds (default: %(default)s)")
    ap.add_argument("--core", type=int, help="the core to run on (default: the first this process may use)")
    ap.add_argument("--arm64", action="store_true", help="the neon form, counted under qemu-aarch64")
    ap.add_argument("--one-at-a-time", action="store_true",
                    help="avx2 taking each field and placing each value on its own, without their arithmetic")
    ap.add_argument("--check", action="store_true",
                    help="only compile every stand-in build, unoptimised, to check that it fits test.cpp (a test runs this)")
    args = ap.parse_args()
    kinds = args.kinds.split(",")
    for k in kinds:
        if k not in WORKLOADS:
            sys.exit(f"bounds.py: no workload {k}")
    source = open(os.path.join(top, "test.cpp")).read()
    if args.check:
        return check(source)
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
        if args.one_at_a_time:
            if "avx2" not in forms:
                sys.exit("bounds.py: this processor does not run avx2")
            return one_at_a_time_table(args, source, kinds, forms, workload, d)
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
                ratios = median_ratios(exes, path, args.rounds, core)
                print(f"{kind:10}" + "".join(f"{ratios[k]:12.3f}" for k in (*KINDS[1:], "floor")), flush=True)


def check(source):
    """Compiles every stand-in build without optimising: a stand-in names
    the steps and helpers of test.cpp, and a change there must not leave
    this tool broken until its next run.  neon's where the cross compiler
    is installed."""
    variants = []
    if platform.machine() in ("x86_64", "AMD64"):   # the x86-64 forms, with this machine's compiler
        variants += [(form, code, kind, variant(source, form, kind, 12)) for form, code in FORM_CODE.items()
                     for kind in KINDS[1:]]
        variants += [("avx2", 2, f"one at a time, {kind}", one_at_a_time(source, kind))
                     for kind in ("taking", "placing", "both")]
    cross = shutil.which("aarch64-linux-gnu-g++")
    if cross:
        variants += [("neon", None, kind, variant(source, "neon", kind, 12)) for kind in KINDS[1:]]
    failed = []
    with tempfile.TemporaryDirectory() as d:
        for i, (form, code, kind, text) in enumerate(variants):
            src = os.path.join(d, f"{i}.cpp")
            open(src, "w").write(text)
            cxx = cross if form == "neon" else "g++"
            define = [] if code is None else [f"-DSTR2INTS_FORM={code}"]
            r = subprocess.run([cxx, "-std=c++20", "-O0", *define, "-c", src, "-o", os.devnull],
                               capture_output=True, text=True)
            if r.returncode != 0:
                failed.append(f"{form}, {kind}:\n{r.stderr[:2000]}")
    if failed:
        sys.exit("bounds.py: stand-ins that no longer fit test.cpp:\n" + "\n".join(failed))
    print(f"bounds.py: {len(variants)} stand-in builds compile")


def one_at_a_time_table(args, source, kinds, forms, workload, d):
    """The --one-at-a-time table: avx2's time with its steps cut to their
    taking and placing, beside both steps free and avx512."""
    core = args.core if args.core is not None else min(os.sched_getaffinity(0))
    flags = [*RELEASE, *HARDENING, "-fPIE", "-pie", "-fcf-protection"]

    def compile(src_text, name, code):
        src = os.path.join(d, f"{name}.cpp")
        open(src, "w").write(src_text)
        exe = os.path.join(d, name)
        print(f"building {name} ...", file=sys.stderr, flush=True)
        subprocess.run(["g++", *flags, f"-DSTR2INTS_FORM={code}", src, "-o", exe], check=True)
        return exe

    cols = ["taking", "placing", "both"]
    builds = {}
    for w in sorted({width_of(k) for k in kinds}):
        exes = {"program": compile(source, f"avx2-{w}-program", 2)}
        for kind in cols:
            exes[kind] = compile(one_at_a_time(source, kind), f"avx2-{w}-{kind}", 2)
        exes["placing only"] = compile(one_at_a_time(variant(source, "avx2", "conversion", w), "placing"),
                                       f"avx2-{w}-placing-only", 2)
        exes["free"] = compile(variant(source, "avx2", "both", w), f"avx2-{w}-free", 2)
        if "avx512" in forms:
            exes["avx512"] = compile(source, f"avx512-{w}", FORM_CODE["avx512"])
        builds[w] = dict(zip(exes, same_length(list(exes.values()), os.path.join(d, f"one-{w}"))))
    shown = [k for k in builds[next(iter(builds))] if k != "program"]
    print(f"avx2 taking each field and placing each value on its own: each build's CPU time over the program's, "
          f"the median of {args.rounds} rounds' ratios, core {core}, {args.mib} MiB each")
    print(f"{'workload':10}" + "".join(f"{k:>14}" for k in shown))
    for kind in kinds:
        path = workload(kind, args.mib << 20)
        exes = builds[width_of(kind)]
        ratios = median_ratios(exes, path, args.rounds, core)
        print(f"{kind:10}" + "".join(f"{ratios[k]:14.3f}" for k in shown), flush=True)


if __name__ == "__main__":
    main()
