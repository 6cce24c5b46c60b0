#!/bin/sh
# str2ints on several cores through GNU parallel gives the same bytes as one
# process: by every recipe of the README and the man page, taken from their
# text as printed (tests/recipes.sh), each run twice in one folder, the
# second time on changed input, then once with a job killed, which must
# fail loudly and leave nothing behind (no out.txt, no parts); and by the
# routes that --files and -S : give.  The routes over ssh are in machines.sh.
# usage: parallel.sh STR2INTS WRITE_STREAMS README MANPAGE
set -eu
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") write_streams=$2 readme=$3 manpage=$4
. "$(dirname "$0")/recipes.sh"
by_name "$prog"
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

# The recipes: README.md's name their input big.txt, the man page's file
# (and command, the program that writes the input).
readme_file=$(recipe "$readme" 'A file, on all cores')
readme_parts=$(recipe "$readme" 'The input cut into parts first')
man_file=$(recipe "$manpage" 'rm -rf out out.txt')
man_stream=$(recipe "$manpage" '--block -1 -k str2ints')
man_pipe=$(recipe "$manpage" '--pipe --block 10M' | sed 's/command |/cat file |/')

# A str2ints whose first run is killed, as a job lost to a signal or to the
# out-of-memory killer; the others run the real one.
mkdir "$dir/killing"
printf '#!/bin/sh
mkdir "%s/killed" 2>/dev/null && kill -9 $$
exec "%s"
' "$dir" "$prog" >"$dir/killing/str2ints"
chmod 755 "$dir/killing/str2ints"

# Six jobs at once, as on a machine of six cores, so that the recipes meet
# job numbers past 9, which sort apart from their names.
PARALLEL=-j6
export PARALLEL
par="parallel --will-cite -k"
for f in "$dir/edges" "$dir/big"; do
  block=$([ "$f" = "$dir/edges" ] && echo 3k || echo 200k)
  # --files with -k: the names of the outputs in order, joined by cat.
  check "--files -k, joined by cat" "$f" sh -c "$par --pipepart -a '$f' --block $block --files --tmpdir '$dir' '$prog' |
    xargs sh -c 'cat \"\$@\" && rm -f \"\$@\"' sh"
  check "--pipepart -S : -k" "$f" $par --pipepart -a "$f" --block "$block" -S : "$prog"

  # Each recipe twice in the same folder, as a user would, the second time
  # after the input changed (its lines in the reverse order): the second
  # run must give the new output, neither reading nor joining what the
  # first left.
  tac "$f" >"$dir/changed"
  for r in readme_file readme_parts man_file man_stream man_pipe; do
    eval "cmd=\$$r"
    rm -rf "$dir/w" && mkdir "$dir/w"
    for input in "$f" "$dir/changed"; do
      cp "$input" "$dir/w/big.txt"
      cp "$input" "$dir/w/file"
      check "$r, run on $(basename "$input")," "$input" sh -c "cd '$dir/w' && { $cmd; } 2>'$dir/err' && cat out.txt"
    done
    # A job killed: the recipe says so (a message, a status not 0), and
    # leaves no out.txt, neither the last one nor a part of this one.
    rm -rf "$dir/killed"
    status=0
    (cd "$dir/w" && PATH=$dir/killing:$PATH sh -c "$cmd") 2>"$dir/err" || status=$?
    [ -d "$dir/killed" ] || { echo "FAIL: $r: no job was killed"; fail=1; }
    if [ $status -eq 0 ] || [ ! -s "$dir/err" ] || [ -e "$dir/w/out.txt" ]; then
      echo "FAIL: $r with a job killed: status $status, message '$(cat "$dir/err")', out.txt $([ -e "$dir/w/out.txt" ] && echo left || echo gone)"
      fail=1
    fi
    # and it cleans up after itself: the folder holds the inputs alone.
    left=$(ls -A "$dir/w" | grep -vx 'big.txt\|file' | tr '\n' ' ')
    [ -z "$left" ] || { echo "FAIL: $r with a job killed left $left"; fail=1; }
  done
done
[ $fail -eq 0 ] && echo "GNU parallel: same bytes as one process by every route"
exit $fail
