#!/bin/sh
# The ways around what the program does not do, taken from README.md as it
# prints them and run on the cases that matter: long lines kept whole, tabs,
# 64-bit and decimal values, the two finders of fields whose text the
# program turns into less than it says, several files joined.
# usage: docs.sh STR2INTS README
set -eu
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") readme=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
. "$(dirname "$0")/recipes.sh"
by_name "$prog"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail=0
no() { echo "FAIL: $*"; fail=1; }
run() {  # mark of the README's command: runs it here, output to got
  cmd=$(recipe "$readme" "$1") || { no "no command for $1 in the README"; return 1; }
  sh -c "$cmd" >got 2>err || no "$cmd: status $?: $(cat err)"
}
# The values of the output lines, one a line, trace fields left out.
values() { sed 's/^\*[0-9]*\*\*[0-9]*\*//' "$1" | tr ' ' '\n' | sed '/^$/d'; }

# Long lines cut at their spaces: no number is cut in two, every piece is
# one chunk (at most 98 bytes and a newline), and a piece cut after a space
# adds one 0 at its end, so the values are the numbers with zeros among
# them.  Lines around the chunk's size, and a run of 120 digits.
{
  seq 1000 1100 | tr '\n' ' '; echo
  printf '%097d 7\n' 5
  printf '%096d 7\n' 5
  printf '%098d\n' 3
  seq 10000 10040 | tr '\n' ' ' | head -c 190; echo
  seq 2000 2020 | tr '\n' ' '; printf '\r '; seq 3000 3020 | tr '\n' ' '; echo   # fold without -b counts columns
} >big.txt
if run 'big.txt | str2ints'; then
  [ "$(values got | grep -v '^0$' | tr -d '\n')" = "$(tr -d '\r' <big.txt | tr ' \n' '\n\n' | sed '/^$/d' | sed 's/^0*//' | tr -d '\n')" ] ||
    no "fold: numbers cut: $(cat got)"
  [ "$(wc -l <got)" -eq "$(sh -c "$(recipe "$readme" 'big.txt | str2ints' | sed 's/|.*//')" | wc -l)" ] ||
    no "fold: a piece was more than one chunk"
fi

printf '1\t-2\t3\n\t\t4\n' >file.tsv
run '< file.tsv' && { [ "$(cat got)" = "$(printf '*3**5*1 -2 3 \n*3**2*0 0 4 \n')" ] || no "tr: $(cat got)"; }

# 64-bit integers exact, decimals as doubles of 15 significant digits,
# integers beyond 64 bits not exact, text as its leading number: what the
# README says of this way around.
printf '9007199254740993 -9223372036854775808 18446744073709551615\n1.5 -0.25 12abc abc\n3.14159265358979323 0.30000000000000004 100000000000000000000\n' >file
run 'perl' && {
  [ "$(cat got)" = "$(printf '9007199254740993 -9223372036854775808 18446744073709551615\n1.5 -0.25 12 0\n3.14159265358979 0.3 1e+20')" ] ||
    no "perl: $(cat got)"
}

# The finders, on a table of fields, each the middle one of its line
# ("1 FIELD 2"): its value from the program, and which finder names it
# (zero: it gives 0 without a digit; past: its text runs on past its
# number).  Then lines whose first or last field is the case.
table='|0|zero
-|0|zero
+|0|zero
+x|0|zero
abc|0|zero
-\t5|0|zero
+-1|0|zero
\t5|5|
\r\v\f7|7|
-0|0|
0|0|
007|7|
-12|-12|
+7|7|
99999999999|2147483647|
0x10|0|past
12a|12|past
1.5|1|past
1e5|1|past
1,000|1|past
12\t|12|past
-3-|-3|past'
echo "$table" | while IFS='|' read -r field value class; do printf '1 %b 2\n' "$field"; done >file
printf '\n5 \n 5\n-\n3 4\n4\r\n' >>file   # a carriage return ends the last
str2ints <file | values - >values
n=$(echo "$table" | wc -l)
i=0
echo "$table" | while IFS='|' read -r field value class; do
  i=$((i + 1))
  [ "$(sed -n "$((3 * i - 1))p" values)" = "$value" ] || echo "the program gives $(sed -n "$((3 * i - 1))p" values) for $field, not $value"
done >disagree
[ -s disagree ] && no "$(cat disagree)"
want_zero=$(echo "$table" | awk -F'|' '$3 == "zero" { print NR }'; for k in 1 2 3 4; do echo $((n + k)); done)
want_past=$(echo "$table" | awk -F'|' '$3 == "past" { print NR }'; echo $((n + 6)))
if run '$i !~'; then
  [ "$(cut -d: -f1 got)" = "$want_zero" ] || no "the finder of fields without a digit named lines $(cut -d: -f1 got | tr '\n' ' ')"
fi
if run '$i ~'; then
  [ "$(cut -d: -f1 got)" = "$want_past" ] || no "the finder of text past a number named lines $(cut -d: -f1 got | tr '\n' ' ')"
fi

# Files joined: a last line without its newline stays a line of its own.
printf '1 2' >a.txt
printf '3 4\n' >b.txt
run 'a.txt b.txt | str2ints' && { [ "$(cat got)" = "$(printf '*2**2*1 2 \n*2**2*3 4 ')" ] || no "sed -s: $(cat got)"; }

[ $fail -eq 0 ] && echo "docs: every way around the README prints does what it says"
exit $fail
