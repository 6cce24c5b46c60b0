#!/bin/sh
# Line and branch coverage of test.cpp by the whole test suite.
# usage: tests/coverage.sh   (from the top of the tree)
# Runs under a file size limit leave broken profiles; they are left out.
set -eu
rm -rf build/coverage/profiles
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j2 >/dev/null
ctest --preset coverage -j2 >/dev/null
for f in build/coverage/profiles/*.profraw; do
  llvm-profdata show "$f" >/dev/null 2>&1 || rm "$f"
done
llvm-profdata merge -sparse -o build/coverage/all.profdata build/coverage/profiles/*.profraw
b=build/coverage
llvm-cov report -show-branch-summary -instr-profile=$b/all.profdata \
  $b/str2ints -object $b/tests/str2ints_faults -object $b/tests/unit_tests test.cpp
