#!/bin/sh
# The figures a user reads in both the README and the man page are the same
# figures: the start's cost, where the allocator's trade turns, the address
# space each build needs and what is seen below it, the many-core speed-up.
# Each figure is found in both texts by the words around it; a figure that
# one text drops or changes alone fails.  The address space the program asks
# for is also held to the number the build sets.
# usage: figures.sh README MANPAGE CMAKELISTS
set -eu
readme=$1 manpage=$2 cmakelists=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
no() { echo "FAIL: $*"; fail=1; }

# Each text as one line of words: the README without its code marks, the man
# page as it reads (requests dropped, fonts and escapes undone).
tr -d '`*' <"$readme" | tr -s ' \n' '  ' >"$dir/readme"
awk '
  /^\.(B|I|BR|IR|RB|RI) / {
    macro = $1; sub(/^\.[A-Z]+ /, "")
    if (macro ~ /^\.(BR|IR|RB|RI)$/) { gsub(/" "/, ""); gsub(/ /, "") }
    gsub(/"/, ""); print; next
  }
  /^\./ { print ""; next }
  { print }
' "$manpage" | sed 's/\\-/-/g; s/\\f[IRBP]//g; s/\\e/\\/g' | tr -s ' \n' '  ' >"$dir/man"

# name|pattern: an extended regular expression whose match holds the figure.
figures='start, times the CPU|takes [0-9.]+ to [0-9.]+ times the CPU time
start, ms|[0-9]+ to [0-9]+ ms more
trade, lines of one value|lines of one value from about [0-9]+ MiB
trade, lines of several values|lines of several values from about [0-9]+ MiB
trade, below|[Bb]elow [0-9]+ MiB the C library
address space needed|needs [0-9]+ MB of address space
jemalloc maps|jemalloc maps [0-9]+ MB
address space asked for|asks for [0-9]+ MB
out of memory from|[Ff]rom about [0-9]+ MB up to [0-9]+ MB
the loader from|[Ff]rom about [0-9]+ to [0-9]+ MB the loader
the kernel below|below about [0-9]+ MB the kernel
the C library build|malloc runs in [0-9]+ MB
many cores, files|ran at [0-9.]+ times one process into
many cores, joined|at [0-9.]+ times once they are joined
pipe blocks|[0-9]+ to [0-9]+ times slower'
while IFS='|' read -r name pattern; do
  a=$(grep -oE "$pattern" "$dir/readme" | sed 's/^[A-Z]/\L&/' | sort -u | tr '\n' ';')
  b=$(grep -oE "$pattern" "$dir/man" | sed 's/^[A-Z]/\L&/' | sort -u | tr '\n' ';')
  if [ -z "$a" ]; then no "$name: not in $(basename "$readme")"
  elif [ -z "$b" ]; then no "$name: not in $(basename "$manpage")"
  elif [ "$a" != "$b" ]; then no "$name: README '$a', man page '$b'"
  fi
done <<EOF
$figures
EOF

# The space asked for before the allocator starts, as the build sets it.
bytes=$(sed -n 's/^set(STR2INTS_MALLOC_START \([0-9]*\) .*/\1/p' "$cmakelists")
mb=$(grep -oE 'asks for [0-9]+ MB' "$dir/readme" | head -1 | grep -oE '[0-9]+')
[ -n "$bytes" ] && [ "$((bytes / 1048576))" = "$mb" ] ||
  no "the build asks for ${bytes:-?} bytes, the docs say $mb MB"

[ $fail -eq 0 ] && echo "figures: README and man page give the same figures"
exit $fail
