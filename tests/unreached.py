#!/usr/bin/env python3
"""Lines of test.cpp that no test reached in the coverage run, against the
list of those that cannot be reached here (tests/unreached.txt): prints each
line that is not reached and not listed, and fails when there is one.
usage: tests/unreached.py LCOV SOURCE LIST   (LCOV: llvm-cov export -format=lcov)"""
import subprocess
import sys


def main():
    lcov, source, listing = sys.argv[1:4]
    starts, counts, current = {}, {}, ""
    with open(lcov) as f:
        for line in f:
            if line.startswith("SF:"):
                current = line[3:].strip()
            elif not current.endswith(source.split("/")[-1]):
                continue
            elif line.startswith("FN:"):
                at, name = line[3:].strip().split(",", 1)
                starts.setdefault(int(at), name)
            elif line.startswith("DA:"):
                at, count = line[3:].strip().split(",")[:2]
                counts[int(at)] = max(counts.get(int(at), 0), int(count))
    names = dict(zip(starts, subprocess.run(["c++filt"], input="\n".join(starts.values()), capture_output=True,
                                            text=True, check=True).stdout.split("\n")))
    text = open(source).read().split("\n")
    allowed = []
    for entry in open(listing):
        if entry.strip() and not entry.startswith("#"):
            function, line_text, _ = (part.strip() for part in entry.split(" | ", 2))
            allowed.append((function, line_text))
    missed = [at for at, count in sorted(counts.items()) if count == 0]
    bad = 0
    for at in missed:
        function = names.get(max((s for s in starts if s <= at), default=0), "")
        line_text = text[at - 1].strip()
        if not any(f in function and (t == "*" or t == line_text) for f, t in allowed):
            print(f"{source}:{at}: reached by no test, and not in {listing}: {line_text}  ({function})")
            bad += 1
    print(f"unreached: {len(missed)} lines, {len(missed) - bad} of them listed with their reason")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
