#!/bin/sh
# str2ints on several cores through GNU parallel gives the same bytes as one
# process, by every route the README gives: a file cut by --pipepart with the
# outputs ordered by -k, into per-part files joined in order by cat, and
# through --files; a stream cut by --pipe; parts of a file run with -S and
# --trc as on other machines (here ':', this machine).
# usage: parallel.sh STR2INTS WRITE_STREAMS
set -eu
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") write_streams=$2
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
  # Per-part files, no -k: each job writes its own file, cat joins them.
  rm -rf "$dir/parts" && mkdir "$dir/parts"
  parallel --will-cite --pipepart -a "$f" --block "$block" "$prog > $dir/parts/out.{#}"
  check "--pipepart into out.{#}, joined by cat" "$f" join_parts "$dir/parts"
  # --files with -k: the names of the outputs in order, joined by cat.
  check "--files -k, joined by cat" "$f" sh -c "$par --pipepart -a '$f' --block $block --files --tmpdir '$dir' '$prog' |
    xargs sh -c 'cat \"\$@\" && rm -f \"\$@\"' sh"
  # As on many machines: parts cut at newlines, each sent to a host with
  # --trc and its output brought back; ':' is this machine.
  rm -rf "$dir/hosts" && mkdir "$dir/hosts"
  (cd "$dir/hosts" && split -n l/5 -d "$f" part. &&
    parallel --will-cite -S : --trc {}.out "$prog < {} > {}.out" ::: part.0? 2>/dev/null)
  check "parts on hosts (-S : --trc)" "$f" sh -c "cat '$dir'/hosts/part.0?.out"
  check "--pipepart -S : -k" "$f" $par --pipepart -a "$f" --block "$block" -S : "$prog"
done
[ $fail -eq 0 ] && echo "GNU parallel: same bytes as one process by every route"
exit $fail
