#!/usr/bin/env bash
# The README's quick start as a newcomer runs it, on fresh Debian 12 roots
# (debootstrap --variant=minbase), each in a chroot with a small /dev of its
# own (a tmpfs with null, zero, full, random, urandom and tty) and /proc:
#   1. the off-Pi commands of the README's first code block, as written
#      (as root, so without `sudo`), from its first line: its `git clone`
#      fetches the code, from a repository of the source tree made for the
#      test in place of the project's address, and its `cd` goes into it;
#      `make run` must print the five expected lines before Ctrl-C, and
#      `make test` must pass;
#   2. with only g++, cmake and make: `make run` works; `make test` names
#      GoogleTest, `make package` names dpkg-dev and file, `make picture`,
#      `make bench`, `make lint` and `make fuzz` each name what they lack,
#      and `make install` warns that the program is linked against the
#      simulated board.
# Run as root from the source tree; needs debootstrap and the Debian mirror
# (first argument, else the first in /etc/apt/sources.list*); about five
# minutes and 1.5 GB under /var/tmp, all of it removed at the end. Prints
# each step's time.
#
# The host's /dev is never bound into a root: it is a devtmpfs shared by
# every mount of it, so removing the root would remove the machine's nodes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
tool=quick-start
# shellcheck source=tests/service/common.sh
source tests/service/common.sh

mirror=${1:-$(first_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d /var/tmp/cat9555-quick-start.XXXXXX)

unmount_root() {
  local root=$1
  mountpoint -q "$root/proc" && umount "$root/proc"
  mountpoint -q "$root/dev" && umount "$root/dev"
  return 0
}
cleanup() {
  local status=$? root
  set +e
  for root in "$work"/*/; do [[ -d $root ]] && unmount_root "${root%/}"; done
  remove_work "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Where the steps run in the root; the quick start's own `cd` moves it.
dir=/root/cat9555

# Runs a script (standard input) as root in the root, in $dir.
in_root() {
  local root=$1 seconds=$2 node name major minor
  if ! mountpoint -q "$root/dev"; then
    mount -t tmpfs -o mode=755,nosuid,size=1m tmpfs "$root/dev"
    for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
      read -r name major minor <<<"$node"
      mknod -m 666 "$root/dev/$name" c "$major" "$minor"
    done
    mount -t proc proc "$root/proc"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
  fi
  cat >"$root/root/step.sh"
  timeout "$seconds" chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive DIR="$dir" /bin/bash -c 'cd "$DIR" && . /root/step.sh'
}

# Runs one step (standard input) in the root, timed, into the given log.
step() {
  local root=$1 seconds=$2 label=$3 log=$4 start status
  start=$(date +%s.%N)
  set +e
  in_root "$root" "$seconds" >"$log" 2>&1
  status=$?
  set -e
  say "$(printf '%-56s exit %3d %7.1f s' "$label" "$status" \
    "$(echo "$(date +%s.%N) $start" | awk '{print $1 - $2}')")"
  return "$status"
}
# Fails unless the log holds the text.
expect_message() {
  grep -q -F "$2" "$1" || {
    tail -n 20 "$1" >&2
    fail "$(basename "$1" .log) did not say: $2"
  }
}

# `make run` until the five lines are out (or 600 s), then Ctrl-C: SIGINT
# to its process group, as a terminal sends it.
make_run_script() {
  cat <<'EOF'
set -m
make run >/tmp/run.out 2>/tmp/run.err &
for _ in $(seq 6000); do
  [[ $(grep -c . /tmp/run.out) -ge 5 ]] && break
  kill -0 $! 2>/dev/null || break
  sleep 0.1
done
kill -INT -- -$! 2>/dev/null
wait $!
echo "make run: exit $?" >&2
cat /tmp/run.err >&2
head -n 5 /tmp/run.out >/tmp/run.first
EOF
}
check_run() {
  local root=$1
  printf 'open pi gpiochip\ncfg_port0:0 \r\ncfg_port1:ff \r\nport 1:0\r\nport 1:ff\r\n' >"$work/expected"
  cmp -s "$work/expected" "$root/tmp/run.first" || {
    cat -A "$root/tmp/run.first" >&2
    fail "make run did not print the five expected lines"
  }
}

say "debootstrap --variant=minbase bookworm from $mirror"
timeout 900 debootstrap --variant=minbase bookworm "$work/fresh" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  fail "debootstrap (see $work/debootstrap.log)"
# The source tree as the working tree holds it: copied into the minimal
# root, and committed to a repository in the fresh one, which the quick
# start's `git clone` fetches from.
mkdir "$work/tree"
git -C "$source" ls-files -z | (cd "$source" && tar --null -T - -cf -) | tar -x -C "$work/tree"
cp -a "$work/fresh" "$work/minimal"
cp -a "$work/tree" "$work/minimal/root/cat9555"
git init -q "$work/tree"
git -C "$work/tree" add -A
git -C "$work/tree" -c user.name=quick-start -c user.email=quick-start@localhost commit -q -m "the source tree"
git clone -q --bare "$work/tree" "$work/fresh/srv/cat9555.git"

# 1. The README's first code block, line by line.
# shellcheck disable=SC2016 # the backquotes are the code fence's, not a command
commands=$(sed -n '/^## Quick start/,/^## /p' README.md | sed -n '/^```/,/^```/p' | sed '1d;/^```/,$d')
[[ -n $commands ]] || fail "no code block under the README's Quick start"
root=$work/fresh
dir=/root
n=0
cloned=false
while IFS= read -r line; do
  line=${line%%#*}
  line=${line//sudo /}
  read -r line <<<"$line" || true # trims the blanks around it
  [[ -n $line ]] || continue
  n=$((n + 1))
  if [[ $line =~ ^git\ clone\ ([^ ]+)(\ .*)?$ ]]; then
    # The project's address, fetched from the test's repository of it.
    line="git clone /srv/cat9555.git${BASH_REMATCH[2]}"
    cloned=true
  fi
  if [[ $line =~ ^cd\ ([^ ]+)$ ]]; then
    dir=$dir/${BASH_REMATCH[1]}
    [[ -d $root$dir ]] || fail "$line: no such directory after the lines before it"
    say "$line"
    continue
  fi
  if [[ $line == "make run" ]]; then
    make_run_script | step "$root" 900 "$line (Ctrl-C after five lines)" "$work/fresh-$n.log" || true
    check_run "$root"
  else
    echo "$line" | step "$root" 2400 "$line" "$work/fresh-$n.log" || {
      tail -n 30 "$work/fresh-$n.log" >&2
      fail "$line"
    }
  fi
done <<<"$commands"
$cloned || fail "the quick start has no git clone that gets the code"
say "ok: the quick start, as written"
unmount_root "$root"

# 2. Only the compiler, CMake and make.
root=$work/minimal
dir=/root/cat9555
echo "apt update && apt install -y g++ cmake make" |
  step "$root" 900 "apt update && apt install -y g++ cmake make" "$work/minimal-apt.log" ||
  fail "apt install"
make_run_script | step "$root" 900 "make run (Ctrl-C after five lines)" "$work/minimal-run.log" || true
check_run "$root"
echo "make test" | step "$root" 600 "make test, without GoogleTest" "$work/minimal-test.log" &&
  fail "make test passed without GoogleTest"
expect_message "$work/minimal-test.log" "The tests need GoogleTest: sudo apt install libgtest-dev"
echo "make package" | step "$root" 600 "make package, without dpkg-dev and file" "$work/minimal-package.log" &&
  fail "make package passed without dpkg-dev and file"
expect_message "$work/minimal-package.log" "make package needs dpkg-dev and file"
for target in picture bench lint fuzz; do
  echo "make $target" | step "$root" 120 "make $target, without its packages" "$work/minimal-$target.log" &&
    fail "make $target passed without its packages"
  expect_message "$work/minimal-$target.log" "make $target needs "
done
echo "make install" | step "$root" 600 "make install" "$work/minimal-install.log" || fail "make install"
expect_message "$work/minimal-install.log" "linked against the simulated board"
say "ok: make run with only g++, cmake and make; make test, package, picture, bench, lint, fuzz and install say what they need"
say "passed"
