#!/bin/sh
# The program on other processors, under qemu-user: built for arm64 (no SSE2,
# so the plain forms) and for s390x (big-endian), and the native executable
# on emulated x86-64 processors: a baseline one (qemu64: SSE2 only, so the
# sse2 form) and Haswell (AVX2 without AVX-512: the avx2 form).  Each runs every test stream and
# must print the same bytes as the native program.
# usage: cross.sh STR2INTS WRITE_STREAMS SOURCE
set -eu
prog=$1 write_streams=$2 source=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/s" "$dir/want"
"$write_streams" "$dir/s"
printf '%099d\n%0100d\n%098d\n1 2\0 3\n\0\n1 2\r\n-2147483649 2147483648\n\n7' 5 6 7 >"$dir/s/edges"
for f in "$dir"/s/*; do
  "$prog" <"$f" >"$dir/want/${f##*/}"
done

flags="-std=c++20 -O2 -static -Wall -Wextra"
aarch64-linux-gnu-g++ $flags "$source" -o "$dir/str2ints-arm64"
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
check "arm64" qemu-aarch64 "$dir/str2ints-arm64"
check "s390x (big-endian)" qemu-s390x "$dir/str2ints-s390x"
check "x86-64 on qemu64" qemu-x86_64 -cpu qemu64 "$prog"
check "x86-64 on Haswell" qemu-x86_64 -cpu Haswell "$prog"
echo "cross: $((runs - fail)) passed, $fail failed"
[ $fail -eq 0 ]
