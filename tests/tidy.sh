#!/bin/sh
# clang-tidy's checks of .clang-tidy on the program and its tests, from a
# compilation database of their own (build/tidy); any warning fails.
# usage: tests/tidy.sh   (from the top of the tree)
set -eu
cmake -S . -B build/tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
status=0
for f in test.cpp tests/unit.cpp tests/process.cpp tests/faults.cpp tests/write_streams.cpp; do
  clang-tidy -p build/tidy --quiet "$f" || status=1
done
[ $status -eq 0 ] && echo "tidy: no warning"
exit $status
