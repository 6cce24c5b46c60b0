#!/bin/sh
# str2ints on several cores through GNU parallel gives the same bytes as one
# process, by every route the README gives: a file cut by --pipepart with the
# outputs ordered by -k, into per-job files joined in order by cat, and
# through --files; a stream cut by --pipe; input already in parts.  The
# routes over ssh are in machines.sh.
# usage: parallel.sh STR2INTS WRITE_STREAMS
set -eu
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") write_streams=$2
PATH=$(dirname "$prog"):$PATH   # the recipes call it by name, as a user would
export PATH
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
# Joins the per-part outputs in $1 in the order of their job numbers.
join_parts() {
  ls "$1" | sort -t. -k2n | sed "s|^|$1/|" | xargs cat
}

par="parallel --will-cite -k"
for f in "$dir/edges" "$dir/big"; do
  block=$([ "$f" = "$dir/edges" ] && echo 3k || echo 200k)
  check "--pipepart --block $block" "$f" $par --pipepart -a "$f" --block "$block" "$prog"
  check "--pipepart --block -1" "$f" $par --pipepart -a "$f" --block -1 "$prog"
  check "--pipe --block $block" "$f" sh -c "$par --pipe --block $block '$prog' <'$f'"
  # --files with -k: the names of the outputs in order, joined by cat.
  check "--files -k, joined by cat" "$f" sh -c "$par --pipepart -a '$f' --block $block --files --tmpdir '$dir' '$prog' |
    xargs sh -c 'cat \"\$@\" && rm -f \"\$@\"' sh"
  check "--pipepart -S : -k" "$f" $par --pipepart -a "$f" --block "$block" -S : "$prog"

  # The README's recipes into files, each run twice in the same folder, as
  # a user would, the second time after big.txt changed (its lines in the
  # reverse order): the second run must give the new output, neither
  # reading nor joining what the first left.  Job numbers pass 9 on both
  # inputs, so joining by name would fail.
  rm -rf "$dir/w" && mkdir "$dir/w"
  tac "$f" >"$dir/changed"
  for input in "$f" "$dir/changed"; do
    cp "$input" "$dir/w/big.txt"
    # One file per job in out/, joined in the order of the job numbers.
    check "--pipepart into out/{#}, on $(basename "$input")" "$input" sh -c "cd '$dir/w' &&
      rm -rf out out.txt && mkdir out &&
      parallel --will-cite --halt soon,fail=1 --pipepart -a big.txt --block $block 'str2ints > out/{#}' &&
      ls out | sort -n | sed 's|^|out/|' | xargs cat > out.tmp && mv out.tmp out.txt && cat out.txt"
    # The input cut into parts first, each part's output beside it.
    check "parts/*.in into parts/*.out, on $(basename "$input")" "$input" sh -c "cd '$dir/w' &&
      rm -rf parts out.txt && mkdir parts && split -n l/12 -d --additional-suffix=.in big.txt parts/part. &&
      parallel --will-cite --halt soon,fail=1 'str2ints < {} > {.}.out' ::: parts/*.in &&
      ls parts/*.in | sed 's/\\.in\$/.out/' | xargs cat > out.tmp && mv out.tmp out.txt && cat out.txt"
  done
done
[ $fail -eq 0 ] && echo "GNU parallel: same bytes as one process by every route"
exit $fail
