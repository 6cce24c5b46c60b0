#!/bin/sh
# The many-machine routes of the README over real ssh: two machines made on
# this one, each an sshd of its own at its own loopback address (127.0.0.2,
# 127.0.0.3), logged into as a user of its own whose home is that machine's
# disk.  Every route must give, joined in input order, the bytes of one
# process, run twice in the same folder; and the route with --retries must
# survive a machine killed mid-run and jobs that fail on one machine, while a
# failure it cannot recover from ends non-zero, names the failed part and
# joins nothing.
# Needs root (it makes two users and starts two sshd), sshd, ssh, rsync and
# GNU parallel; everything it makes is removed at the end, also on failure.
# With --time FILE, it times the routes on FILE instead, beside one process,
# and prints the figures (the machines share this machine's cores: this is
# what the transfers cost, not a speed-up).
# The README's recipe and its check of the machines are taken from its text
# as printed (tests/recipes.sh), host1 and host2 being m1 and m2.
# usage: machines.sh STR2INTS WRITE_STREAMS README [--time FILE [ROUNDS]]
set -eu
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") write_streams=$2 readme=$3
timefile=${5:-} rounds=${6:-3}
[ "${4:-}" != --time ] || [ -n "$timefile" ] ||
  { echo "usage: $0 STR2INTS WRITE_STREAMS README [--time FILE [ROUNDS]]"; exit 2; }
. "$(dirname "$0")/recipes.sh"
readme_stream=$(recipe "$readme" 'Many machines')
readme_check=$(recipe "$readme" 'for h in host1 host2')
as_here() { printf '%s\n' "$1" | sed 's/host1/m1/g; s/host2/m2/g'; }
if [ "$(id -u)" != 0 ]; then
  echo "machines: not root, left out (it makes users and starts sshd)"
  exit 77
fi
sshd=/usr/sbin/sshd
for c in "$sshd" ssh ssh-keygen rsync parallel useradd userdel; do
  command -v "$c" >/dev/null || { echo "machines: $c not found, left out"; exit 77; }
done

dir=$(mktemp -d /tmp/str2ints-machines.XXXXXX)
chmod 755 "$dir"   # the machines' users reach their homes through it
hosts="m1 m2" users="" made_run=""
port=$((20000 + $$ % 20000))

# The machine's number, its sshd's pid, and stopping it with every process
# of its user: the machine is gone, as if switched off.
sshd_pid() { cat "$dir/$1/sshd.pid" 2>/dev/null || true; }
power_off() {
  pid=$(sshd_pid "$1")
  if [ -n "$pid" ]; then
    pkill -9 -P "$pid" 2>/dev/null || true
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/$1/sshd.pid"
  pkill -9 -u "s2i$1x$$" 2>/dev/null || true
}
power_on() {
  "$sshd" -f "$dir/$1/sshd_config" -E "$dir/$1/sshd.log"
  for _ in $(seq 50); do [ -s "$dir/$1/sshd.pid" ] && return; sleep 0.1; done
}
cleanup() {
  for h in $hosts; do power_off "$h"; done
  for u in $users; do userdel "$u" 2>/dev/null || true; done
  [ -z "$made_run" ] || rmdir /run/sshd 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# sshd wants its privilege separation folder; made only if missing.
if [ ! -d /run/sshd ]; then mkdir -m 755 /run/sshd; made_run=1; fi
ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key"
cp "$dir/user_key.pub" "$dir/authorized_keys"
chmod 644 "$dir/authorized_keys"
: >"$dir/ssh_config"
n=1
for h in $hosts; do
  n=$((n + 1))
  u=s2i${h}x$$
  mkdir -p "$dir/$h/home/bin"
  useradd -M -d "$dir/$h/home" -s /bin/sh "$u"
  users="$users $u"
  usermod -p '*' "$u"   # unlocked for keys, with no password that works
  cp "$prog" "$dir/$h/home/bin/str2ints"
  chown -R "$u" "$dir/$h/home"
  cat >"$dir/$h/sshd_config" <<EOF
ListenAddress 127.0.0.$n:$port
HostKey $dir/host_key
PidFile $dir/$h/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
AllowUsers $u
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
SetEnv PATH=$dir/$h/home/bin:/usr/bin:/bin
MaxStartups 100
MaxSessions 100
EOF
  cat >>"$dir/ssh_config" <<EOF
Host $h
  HostName 127.0.0.$n
  User $u
EOF
  power_on "$h"
done
cat >>"$dir/ssh_config" <<EOF
Host *
  Port $port
  IdentityFile $dir/user_key
  IdentitiesOnly yes
  UserKnownHostsFile /dev/null
  StrictHostKeyChecking no
  BatchMode yes
  LogLevel ERROR
EOF
export PARALLEL_SSH="ssh -F $dir/ssh_config"
for h in $hosts; do
  [ "$($PARALLEL_SSH "$h" 'command -v str2ints')" = "$dir/$h/home/bin/str2ints" ] ||
    { echo "machines: $h is not reachable"; exit 1; }
done
# The README's check of the machines, its ssh with the test's settings.
ready=$(sh -c "$(as_here "$readme_check" | sed 's/ssh -o/$PARALLEL_SSH -o/')" 2>&1)
[ -z "$ready" ] || { echo "machines: the README's check says: $ready"; exit 1; }

# ':' is this machine, as in the README: it takes parts too, from its own
# folder, with str2ints on its PATH.
S="-S :,m1,m2"
PATH=$(dirname "$prog"):$PATH
export PATH
par="parallel --will-cite"
# The README's routes for parts.  Both clear what an earlier run left, retry
# a failed job on another machine, stop at a job that fails on every one,
# and write out.txt only when every job ran.  $retry is what a fault test
# takes away.
retry="--retries 3"
# The README's route sends each part, brings its output back on the job's
# own ssh stream, in the order of the parts (-k): a job counts only when its
# output is in.  The parts are cut from big.txt afresh, as in the README.
cut_parts() {
  rm -rf parts out.txt && mkdir parts && split -n l/${nparts:-12} -d --additional-suffix=.in big.txt parts/part.
}
stream_route() {   # the README's recipe; a fault test takes its --retries away
  eval "$(as_here "$readme_stream" | sed "s/--retries 3/$retry/")"
}
# Each part sent, its output left in a file beside it and brought back by
# --trc after the job; the join stops at a part whose output is missing.
trc_route() {
  cut_parts &&
    $par $S $retry --halt soon,fail=1 --joblog jobs.log --trc {.}.out 'str2ints < {} > {.}.out' ::: parts/*.in &&
    ls parts/*.in | sed 's/\.in$/.out/' | xargs cat >out.tmp && mv out.tmp out.txt
}

if [ -n "$timefile" ]; then
  w=$dir/time nparts=24
  mkdir -p "$w/parts"
  ln -s "$(cd "$(dirname "$timefile")" && pwd)/$(basename "$timefile")" "$w/big.txt"
  split -n l/24 -d --additional-suffix=.in "$w/big.txt" "$w/parts/part."
  bytes=$(wc -c <"$w/big.txt")
  cd "$w"
  routes="one stream_route trc_route pipepart"
  one() { str2ints <big.txt >out.txt; }
  pipepart() { $par --pipepart -a big.txt --block -2 -k $S $retry str2ints >out.txt; }
  for r in $routes; do : >"$dir/t.$r"; done
  for _ in $(seq "$rounds"); do
    for r in $routes; do
      start=$(date +%s.%N)
      $r
      awk "BEGIN { print $(date +%s.%N) - $start }" >>"$dir/t.$r"
      [ $r = one ] && mv out.txt want.txt || cmp -s out.txt want.txt || { echo "$r differs"; exit 1; }
    done
  done
  echo "wall time on $((bytes >> 20)) MiB in 24 parts (the README's route: 40), -S :,m1,m2 (two machines over ssh on loopback), median of $rounds rounds"
  for r in $routes; do
    med=$(sort -n "$dir/t.$r" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    [ $r = one ] && base=$med
    awk -v r="$r" -v t="$med" -v b="$bytes" -v one="$base" \
      'BEGIN { printf "%-13s %8.2f s %7.0f MB/s %6.2fx one process\n", r, t, b / t / 1e6, one / t }'
  done
  exit 0
fi

# The input: lines at the edges of a chunk, zero bytes, the test streams and
# a random stream, cut at newlines into 12 parts (more than 9, so that job
# numbers and names sort apart), and what one process makes of it.
mkdir "$dir/s"
"$write_streams" "$dir/s"
{
  printf '%099d\n%0100d\n%098d\n1 2\0 3\n\0\n1 2\r\n' 5 6 7
  cat "$dir"/s/*
  printf '7'
} >"$dir/big.txt"
rm -rf "$dir/s"
"$prog" <"$dir/big.txt" >"$dir/want"
# The same input changed, its lines in the reverse order, for second runs.
tac "$dir/big.txt" >"$dir/changed.txt"
"$prog" <"$dir/changed.txt" >"$dir/want.changed"
make_parts() {  # folder: the input, cut into parts/part.NN.in
  rm -rf "$1" && mkdir -p "$1/parts"
  cp "$dir/big.txt" "$1/"
  split -n l/12 -d --additional-suffix=.in "$1/big.txt" "$1/parts/part."
}

fail=0
no() { echo "FAIL: $*"; fail=1; }
same() {  # name, file[, what one process made of its input]
  cmp -s "$2" "${3:-$dir/want}" ||
    no "$1: output differs from one process ($(wc -c <"$2" 2>/dev/null || echo no file) bytes against $(wc -c <"${3:-$dir/want}"))"
}
left_on() {  # name: the parts and outputs sent to the machines are gone
  for h in $hosts; do
    [ -z "$(ls "$dir/$h/home/parts" 2>/dev/null)" ] || no "$1: parts left on $h"
  done
}
# The machines that ran the jobs of the last run in a folder (the joblog
# keeps the last try of each job; its second field is the host).
ran_on() { awk 'NR > 1 { print $2 }' "$1/jobs.log" | sort -u | tr '\n' ' '; }

# Each route, twice in the same folder, the second time after big.txt
# changed: the second run gives the new output.
for route in stream trc; do
  w=$dir/$route
  make_parts "$w"
  for run in 1 2; do
    want=$dir/want
    if [ $run = 2 ]; then cp "$dir/changed.txt" "$w/big.txt"; want=$dir/want.changed; fi
    (cd "$w" && ${route}_route) 2>"$dir/err" || no "$route run $run: $(cat "$dir/err")"
    same "$route run $run" "$w/out.txt" "$want"
    left_on "$route run $run"
    [ "$(ran_on "$w")" = ": m1 m2 " ] || no "$route run $run: jobs ran on $(ran_on "$w")"
  done
done

# Parts already where every machine sees them at the same path (a shared
# folder, as NFS gives): --wd runs each job there; nothing is sent.
w=$dir/shared
make_parts "$w"
chmod 777 "$w" "$w/parts"
for run in 1 2; do
  (cd "$w" && rm -f parts/*.out out.txt &&
    $par $S $retry --halt soon,fail=1 --wd "$w" 'str2ints < {} > {.}.out' ::: parts/*.in &&
    ls parts/*.in | sed 's/\.in$/.out/' | xargs cat >out.tmp && mv out.tmp out.txt) 2>"$dir/err" ||
    no "--wd run $run: $(cat "$dir/err")"
  same "--wd run $run" "$w/out.txt"
done

# One file cut into blocks on this machine, each sent through ssh to a job,
# and the outputs in order through -k.
w=$dir/pipepart
make_parts "$w"
for run in 1 2; do
  (cd "$w" && $par --pipepart -a big.txt --block -2 -k $S $retry str2ints >out.txt) 2>"$dir/err" ||
    no "--pipepart -S -k run $run: $(cat "$dir/err")"
  same "--pipepart -S -k run $run" "$w/out.txt"
done

# A machine lost while parts are on it: its sshd and all its processes
# killed as soon as m2 holds a part.  Sets $lost_status.
lose_m2() {  # route
  w=$dir/lost-$1-${retry:+retry}
  make_parts "$w"
  (cd "$w" && ${1}_route) 2>"$dir/err" &
  job=$!
  for _ in $(seq 2000); do
    ls "$dir"/m2/home/parts/*.in >/dev/null 2>&1 && break
    sleep 0.01
  done
  ls "$dir"/m2/home/parts/*.in >/dev/null 2>&1 || no "$1: m2 never held a part"
  power_off m2
  lost_status=0
  wait "$job" || lost_status=$?
  power_on m2
  rm -rf "$dir"/m2/home/parts
}
lose_m2 stream
[ $lost_status -eq 0 ] || no "machine lost: status $lost_status: $(cat "$dir/err")"
same "machine lost" "$w/out.txt"
# With --trc a job can end well and its output still not come back, when the
# machine goes between the two: then the join stops and names the part.
lose_m2 trc
if [ $lost_status -eq 0 ]; then
  same "machine lost, --trc" "$w/out.txt"
else
  grep -q 'parts/part\.[0-9]*\.out' "$dir/err" && [ ! -e "$w/out.txt" ] ||
    no "machine lost, --trc: status $lost_status, but no missing part named, or out.txt joined: $(cat "$dir/err")"
fi
# Without the retry the loss fails the route, loudly, and nothing is joined:
# the output is never silently short.
retry=""
lose_m2 stream
[ $lost_status -ne 0 ] || no "machine lost without --retries: the route ended with status 0"
[ ! -e "$w/out.txt" ] || no "machine lost without --retries: out.txt was written"
# and the recipe removes what it made: its input and jobs.log stay.
left=$(ls -A "$w" | grep -vx 'big.txt\|jobs.log' | tr '\n' ' ')
[ -z "$left" ] || no "machine lost without --retries: left $left"
[ -s "$w/jobs.log" ] || no "machine lost without --retries: no jobs.log"
retry="--retries 3"

# The routes that send no part ahead (--wd, --pipepart -S) lose a machine
# while one of its jobs runs: m2's str2ints waits a second before it
# starts, and m2 is switched off as soon as a process of its user runs.
# With --retries the job runs again elsewhere and every part is back.
real=$dir/m2/home/bin/str2ints
mv "$real" "$dir/m2/str2ints"
printf '#!/bin/sh\nsleep 1\nexec %s\n' "$dir/m2/str2ints" >"$real"
chmod 755 "$real"
wd_route() {
  rm -f parts/*.out out.txt &&
    $par $S $retry --halt soon,fail=1 --wd "$PWD" 'str2ints < {} > {.}.out' ::: parts/*.in &&
    ls parts/*.in | sed 's/\.in$/.out/' | xargs cat >out.tmp && mv out.tmp out.txt
}
pipepart_route() {
  rm -f out.txt && $par --pipepart -a big.txt --block -2 -k $S $retry str2ints >out.tmp && mv out.tmp out.txt
}
for route in wd pipepart; do
  w=$dir/lost-$route
  make_parts "$w"
  chmod 777 "$w" "$w/parts"
  (cd "$w" && ${route}_route) 2>"$dir/err" &
  job=$!
  for _ in $(seq 2000); do
    pgrep -u "s2im2x$$" sleep >/dev/null && break
    sleep 0.01
  done
  pgrep -u "s2im2x$$" sleep >/dev/null || no "machine lost, $route: m2 never ran a job"
  power_off m2
  lost_status=0
  wait "$job" || lost_status=$?
  power_on m2
  if [ $route = pipepart ] && [ $lost_status -eq 0 ] && ! cmp -s "$w/out.txt" "$dir/want"; then
    # Known with GNU parallel 20221122: the lost job's block is not sent
    # again, and the route ends with status 0 and its output missing.  Said
    # in bench/results.md; neither README gives this route across machines.
    echo "machines: --pipepart -S lost a machine's block and ended with status 0, as known"
    continue
  fi
  [ $lost_status -eq 0 ] || no "machine lost, $route: status $lost_status: $(cat "$dir/err")"
  same "machine lost, $route" "$w/out.txt"
done
mv "$dir/m2/str2ints" "$real"

# A job that fails on one machine: its str2ints missing; then its disk full
# (a file size limit on everything it writes), which only the --trc route
# meets: the other writes into its ssh stream.
real=$dir/m2/home/bin/str2ints
mv "$real" "$dir/m2/str2ints"
for route in stream trc; do
  w=$dir/missing-$route
  make_parts "$w"
  (cd "$w" && ${route}_route) 2>"$dir/err" || no "str2ints missing on m2, $route: $(cat "$dir/err")"
  same "str2ints missing on m2, $route" "$w/out.txt"
  case "$(ran_on "$w")" in *m2*) no "str2ints missing on m2, $route: jobs ended on $(ran_on "$w")";; esac
done
printf '#!/bin/sh\necho >>"$HOME/tried"\nulimit -f 16\nexec %s\n' "$dir/m2/str2ints" >"$real"
chmod 755 "$real"
w=$dir/full
make_parts "$w"
(cd "$w" && trc_route) 2>"$dir/err" || no "disk full on m2: $(cat "$dir/err")"
same "disk full on m2" "$w/out.txt"
[ -s "$dir/m2/home/tried" ] || no "disk full on m2: no job was tried there"

# No machine can run it: the route ends non-zero, names a failed part, and
# writes no out.txt.
rm -f "$real"
mv "$dir/m1/home/bin/str2ints" "$dir/m1/str2ints"
# (A str2ints installed in /usr/bin or /bin, the package's, would be found
# there: the case is then left out.)
installed=$(PATH=/usr/bin:/bin command -v str2ints || true)
if [ -n "$installed" ]; then
  echo "machines: $installed is installed, so no machine is without str2ints: that case is left out"
else
  for route in stream trc; do
    w=$dir/none-$route
    make_parts "$w"
    if (PATH=/usr/bin:/bin && cd "$w" && ${route}_route) 2>"$dir/err"; then no "str2ints nowhere, $route: status 0"; fi
    grep -q 'parts/part\.[0-9]*\.in' "$dir/err" || no "str2ints nowhere, $route: no failed part named: $(cat "$dir/err")"
    [ ! -e "$w/out.txt" ] || no "str2ints nowhere, $route: out.txt was written"
  done
fi

[ $fail -eq 0 ] && echo "machines: every route over ssh gives the bytes of one process, and survives a lost machine and failed jobs"
exit $fail
