#!/bin/sh
# The program on other processors, under qemu-user: built for arm64 (the
# neon form, and held to the plain one) and for s390x (big-endian: the
# plain form), and the native executable on emulated x86-64 processors: a
# baseline one (qemu64: SSE2 only, so the sse2 form) and Haswell (AVX2
# without AVX-512: the avx2 form).  Each runs every test stream, and a
# random one of 4 MB, and must print the same bytes as the native program.
# On arm64 the unit tests run too (every form against the plain one and the
# model), built from GoogleTest's sources where they are installed.
# usage: cross.sh STR2INTS WRITE_STREAMS SOURCE [UNIT_TESTS_SOURCE]
set -eu
prog=$1 write_streams=$2 source=$3 unit=${4:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/s" "$dir/want"
"$write_streams" "$dir/s"
printf '%099d\n%0100d\n%098d\n1 2\0 3\n\0\n1 2\r\n-2147483649 2147483648\n\n7' 5 6 7 >"$dir/s/edges"
# Digits, spaces, signs, white space and newlines in random order, the same
# on every run.
awk 'BEGIN { srand(20261215); a = "0123456789990000 1 2  -+\n\t\ra-"; n = length(a)
             for (i = 0; i < 4000000; i++) printf "%s", substr(a, int(rand() * n) + 1, 1) }' >"$dir/s/random"
for f in "$dir"/s/*; do
  "$prog" <"$f" >"$dir/want/${f##*/}"
done

flags="-std=c++20 -O2 -static -Wall -Wextra"
aarch64-linux-gnu-g++ $flags "$source" -o "$dir/str2ints-arm64"
aarch64-linux-gnu-g++ $flags -DSTR2INTS_FORM=0 "$source" -o "$dir/str2ints-arm64-plain"
s390x-linux-gnu-g++ $flags "$source" -o "$dir/str2ints-s390x"

fail=0 runs=0
check() {  # name, then the command that runs the program
  name=$1; shift
  for f in "$dir"/s/*; do
    runs=$((runs + 1))
    if ! "$@" <"$f" >"$dir/got" || ! cmp -s "$dir/got" "$dir/want/${f##*/}"; then
      echo "FAIL: $name on stream ${f##*/}"
      fail=$((fail + 1))
    fi
  done
  echo "$name: $(ls "$dir/s" | wc -l) streams checked"
}
check "arm64 (neon)" qemu-aarch64 "$dir/str2ints-arm64"
check "arm64 (plain)" qemu-aarch64 "$dir/str2ints-arm64-plain"
check "s390x (big-endian)" qemu-s390x "$dir/str2ints-s390x"
check "x86-64 on qemu64" qemu-x86_64 -cpu qemu64 "$prog"
check "x86-64 on Haswell" qemu-x86_64 -cpu Haswell "$prog"
gtest=/usr/src/googletest/googletest
if [ -n "$unit" ] && [ -f "$gtest/src/gtest-all.cc" ]; then
  runs=$((runs + 1))
  aarch64-linux-gnu-g++ -std=c++20 -O2 -static -pthread -I"$gtest/include" -I"$gtest" \
    "$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc" "$unit" -Wl,--wrap=read -o "$dir/unit-arm64" 2>"$dir/unit.log" ||
    { cat "$dir/unit.log"; exit 1; }
  if qemu-aarch64 "$dir/unit-arm64" >"$dir/unit.out" 2>&1; then
    echo "arm64 unit tests: $(tail -n 1 "$dir/unit.out")"
  else
    cat "$dir/unit.out"
    echo "FAIL: arm64 unit tests"
    fail=$((fail + 1))
  fi
else
  echo "arm64 unit tests: left out (GoogleTest's sources not found at $gtest)"
fi
echo "cross: $((runs - fail)) passed, $fail failed"
[ $fail -eq 0 ]
