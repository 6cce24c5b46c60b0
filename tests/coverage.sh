#!/bin/sh
# Line and branch coverage of test.cpp by the whole test suite.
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
llvm-cov report -show-branch-summary -instr-profile=$b/all.profdata \
  $b/str2ints -object $b/tests/str2ints_faults -object $b/tests/unit_tests test.cpp
