# The commands that the README and the man page print, for the tests to run
# as printed: a change to the docs is a change to what is tested.  Sourced.
#
# recipe FILE MARK prints the command in FILE's code (README.md's fenced
# blocks, a man page's .nf/.fi blocks with its escapes undone) whose first
# line holds MARK, a fixed string, or that follows a comment line holding
# it; a line ending in &&, | or \ goes on to the next.  It fails when no
# command matches, so that a recipe taken out of the docs fails its test.
recipe() {
  awk -v mark="$2" -v troff="$(case $1 in *.1) echo 1 ;; esac)" '
    /^[ \t]*```/ { code = !code; next }
    troff && /^\.nf/ { code = 1; next }
    troff && /^\.fi/ { code = 0; next }
    !code { next }
    {
      line = $0
      if (troff) {
        gsub(/\\-/, "-", line)
        gsub(/\\f[IRBP]/, "", line)
        gsub(/\\e/, "\\", line)
      }
      if (!taking && line ~ /^[ \t]*#/) {
        if (index(line, mark)) after = 1
        next
      }
      if (!taking && !after && !index(line, mark)) next
      taking = 1
      print line
      if (line !~ /(&&|\||\\)[ \t]*$/) { found = 1; exit }
    }
    END { exit !found }
  ' "$1" || { echo "recipe: no command for \"$2\" in $1" >&2; return 1; }
}

# by_name PROG puts PROG's folder first on PATH: the docs call it by name,
# as a user would.
by_name() {
  PATH=$(dirname "$1"):$PATH
  export PATH
}
