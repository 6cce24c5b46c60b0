#!/bin/sh
# Line and branch coverage of test.cpp by the whole test suite, and the
# lines no test reaches held to the list of those that none can reach here
# (tests/unreached.txt, with the reason of each).
# usage: tests/coverage.sh   (from the top of the tree)
set -eu
rm -rf build/coverage/profiles
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j2 >/dev/null
# Under a file size limit the profile itself cannot be written, so that test
# is left out; the same write-error path runs with /dev/full.
ctest --preset coverage -j2 -E write_fails_after_k_bytes >/dev/null
llvm-profdata merge -sparse -o build/coverage/all.profdata build/coverage/profiles/*.profraw
b=build/coverage
objects="$b/str2ints"
for exe in $b/tests/str2ints_* $b/tests/unit_tests; do objects="$objects -object $exe"; done
llvm-cov report -show-branch-summary -instr-profile=$b/all.profdata $objects test.cpp
llvm-cov export -format=lcov -instr-profile=$b/all.profdata $objects test.cpp >$b/test.lcov 2>/dev/null
python3 tests/unreached.py $b/test.lcov test.cpp tests/unreached.txt
