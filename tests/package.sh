#!/bin/sh
# The Debian package as a user meets it: its executable hardened as Debian
# builds its packages, then installed with dpkg, run on the example, its man
# page found, and removed again with nothing left behind.  Needs root and
# dpkg; it installs into the system, so CI runs it, not ctest.
# usage: package.sh DEB STR2INTS EXAMPLE   (STR2INTS: the build the package holds)
set -eu
deb=$1 prog=$2 example=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
no() { echo "FAIL: $*"; fail=1; }

if dpkg -s str2ints >/dev/null 2>&1; then
  echo "str2ints is installed already; this test would replace and remove it"
  exit 1
fi

# The packaged executable, unpacked and read without installing it.
dpkg-deb -x "$deb" "$dir/root"
exe=$dir/root/usr/bin/str2ints
readelf -h "$exe" | grep -q 'Type:.*DYN' || no "not a position-independent executable"
readelf -d "$exe" | grep -q 'FLAGS_1.*PIE' || no "no PIE flag"
readelf -d "$exe" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || no "no BIND_NOW"
readelf -lW "$exe" | grep -q GNU_RELRO || no "no RELRO segment"
readelf --dyn-syms -W "$exe" | grep -q __stack_chk_fail || no "no stack protector"
if [ "$(uname -m)" = x86_64 ]; then
  # Indirect-branch tracking: main and str2ints begin with endbr64 in the
  # build, and the package holds that build, stripped: as many endbr64.
  for f in main _Z8str2intsPcPPiS0_; do   # str2ints, by its C++ name
    objdump -d "$prog" | grep -A1 "<$f>:\$" | grep -q endbr64 || no "$f does not begin with endbr64"
  done
  [ "$(objdump -d "$exe" | grep -c endbr64)" -eq "$(objdump -d "$prog" | grep -c endbr64)" ] ||
    no "the packaged executable has other endbr64 than the build"
fi
doc=$dir/root/usr/share/doc/str2ints
[ -f "$doc/copyright" ] || no "no copyright file"
[ -f "$doc/README.md" ] || no "no README"
# Every file the README links to is in the package beside it.
for link in $(grep -o '](\([^)#:]*\)' "$doc/README.md" | sed 's/^](//'); do
  [ -f "$doc/$link" ] || no "the README links to $link, which the package lacks"
done
# The installed README is for someone who has the package, not the source:
# every file of the source tree that it names is in the package too (a
# path with its folders beside the README, a file of the top by its name
# anywhere in the package, compressed or not).
src=$(cd "$(dirname "$0")/.." && pwd)
for f in $(git -C "$src" ls-files 2>/dev/null || (cd "$src" && find . -type f ! -path './.git/*' ! -path './build/*' | sed 's|^\./||')); do
  case $f in
    */*) grep -qF "$f" "$doc/README.md" && [ ! -f "$doc/$f" ] && no "the installed README names $f, which the package lacks" ;;
    *) grep -qE "(^|[^A-Za-z0-9_./-])$(echo "$f" | sed 's/\./\\./g')([^A-Za-z0-9_-]|\$)" "$doc/README.md" &&
         [ -z "$(find "$dir/root" -name "$f" -o -name "$f.gz" | head -1)" ] &&
         no "the installed README names $f, which the package lacks" ;;
  esac
done
grep -q '^<!--\|^-->' "$doc/README.md" && no "the installed README holds the source tree's marks"
# An allocator linked in from its archive is in the executable: its license
# is in the copyright file, and the package depends on no library of it.
if grep -aq '<jemalloc>' "$exe"; then
  grep -q 'jemalloc' "$doc/copyright" || no "the executable holds jemalloc, its copyright file does not name it"
  grep -q 'Redistributions in binary form must reproduce' "$doc/copyright" ||
    no "the copyright file lacks the allocator's license"
  dpkg-deb -f "$deb" Depends | grep -q jemalloc && no "Depends names jemalloc, which the executable holds"
fi
gzip -dc "$doc/changelog.gz" | head -1 | grep -q '^str2ints (' || no "no Debian changelog"
# The man page sends the reader to the README where the package puts it.
gzip -dc "$dir/root/usr/share/man/man1/str2ints.1.gz" | grep -q '/usr/share/doc/str2ints/README\.md' ||
  no "the man page does not point to the installed README"
# lintian: nothing but the maintainer address, which stays while the project has no real one.
if command -v lintian >/dev/null; then
  lintian "$deb" 2>/dev/null | grep -v 'bogus-mail-host' | grep . && no "lintian reports more than the maintainer address"
else
  echo "package: lintian not found, its check is left out"
fi
dpkg-deb -f "$deb" Section | grep -qx utils || no "section is not utils"
# Every library the executable needs is in a package that Depends names
# (the allocator's among them, when the build links one).
for so in $(readelf -d "$exe" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p'); do
  pkg=$(dpkg -S "*/$(uname -m)-linux-gnu/$so" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$pkg" ] || { no "no package holds $so"; continue; }
  dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | grep -q "^ *$pkg\( \|\$\)" || no "Depends does not name $pkg (for $so)"
done

# Installed, run, found by man, removed.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}')
dpkg -i "$deb" >/dev/null
"$prog" <"$example" >"$dir/want"
/usr/bin/str2ints <"$example" >"$dir/got" || no "installed str2ints failed"
cmp -s "$dir/got" "$dir/want" || no "installed str2ints prints other bytes than the build"
[ "$(man -w str2ints)" = /usr/share/man/man1/str2ints.1.gz ] || no "man -w str2ints: $(man -w str2ints 2>&1)"
dpkg -r str2ints >/dev/null
dpkg -s str2ints >/dev/null 2>&1 && [ "$(dpkg-query -W -f='${Status}' str2ints)" != "deinstall ok config-files" ] &&
  no "still installed after dpkg -r"
for f in $files; do
  [ ! -e "$f" ] || no "$f left after dpkg -r"
done
[ ! -e /usr/share/doc/str2ints ] || no "/usr/share/doc/str2ints left after dpkg -r"

[ $fail -eq 0 ] && echo "package: $(basename "$deb") hardened, installed, run, found by man, removed"
exit $fail
