#!/bin/sh
# str2ints on several cores through GNU parallel gives the same bytes as one
# process: the input cut at newlines by --pipepart (a file) and by --pipe (a
# stream), in small blocks, and the outputs joined in order by -k.
# usage: parallel.sh STR2INTS WRITE_STREAMS
set -eu
prog=$1 write_streams=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/s"
"$write_streams" "$dir/s"

# Lines at the edges of a chunk, zero bytes and carriage returns, then the
# random streams, then a last line without a newline.
{
  printf '%099d\n%0100d\n%098d\n' 5 6 7
  printf '1 2\0 3\n\0\n1 2\r\n-2147483649 2147483648\n\n\n'
  cat "$dir"/s/0* "$dir"/s/1* "$dir"/s/2*
  printf '\n7'
} >"$dir/edges"
cat "$dir"/s/* >"$dir/big"   # the large streams too: a line of a million digits

fail=0
check() {  # name, file, command reading the file
  name=$1 file=$2; shift 2
  "$prog" <"$file" >"$dir/want"
  if ! "$@" >"$dir/got" || ! cmp -s "$dir/got" "$dir/want"; then
    echo "FAIL: $name on $(basename "$file")"
    cmp "$dir/got" "$dir/want" || true
    fail=1
  fi
}
par="parallel --will-cite -k"
for f in "$dir/edges" "$dir/big"; do
  block=$([ "$f" = "$dir/edges" ] && echo 3k || echo 200k)
  check "--pipepart --block $block" "$f" $par --pipepart -a "$f" --block "$block" "$prog"
  check "--pipepart --block -1" "$f" $par --pipepart -a "$f" --block -1 "$prog"
  check "--pipe --block $block" "$f" sh -c "$par --pipe --block $block '$prog' <'$f'"
done
[ $fail -eq 0 ] && echo "GNU parallel: same bytes as one process"
exit $fail
