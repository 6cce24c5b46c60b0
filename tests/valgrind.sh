#!/bin/sh
# memcheck on the program: no error and no leak on ordinary input, on short
# lines taken by the window (ending in a field too long for its lanes), on a
# long line, and on the out-of-memory and read-error paths.
# usage: valgrind.sh STR2INTS STR2INTS_FAULTS EXAMPLE
prog=$1 faults=$2 example=$3
log=$(mktemp) long=$(mktemp) short=$(mktemp)
trap 'rm -f "$log" "$long" "$short"' EXIT
head -c 300000 /dev/zero | tr '\0' '7' >"$long"
i=0
while [ $i -lt 5 ]; do   # one window, whose last field is converted alone
  printf '1 -2 x\t3\n\n \n%s\n7 -%070d5\n' $i 0
  i=$((i + 1))
done >"$short"

# Fails on valgrind's own reports, whatever the program's status.
check() {
  input=$1; shift
  valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all "$@" <"$input" >/dev/null 2>"$log"
  if [ $? -eq 99 ] || grep -qv '^str2ints: ' "$log"; then
    cat "$log"
    exit 1
  fi
}

check "$example" "$prog"
check "$short" "$prog"
check "$long" "$prog"
STR2INTS_FAIL_ALLOC=3 check "$example" "$faults"
STR2INTS_FAIL_READ=40 check "$example" "$faults"
echo "memcheck clean"
