#!/usr/bin/env bash
# The systemd unit under a real systemd: boots a fresh Debian 12 root in
# systemd-nspawn, installs the program (on the simulated board) and its unit
# there as `make install` does, and checks that
#   - the unit starts the program, whose first lines reach the journal;
#   - its board probe runs: with a Raspberry Pi 5's /proc/cpuinfo bound over
#     the real one, it opens chip 4 and, the board having none, says
#     `gpiochip4 open failed`;
#   - systemd restarts it once after a crash (NRestarts=1).
# Run as root from the source tree; needs debootstrap, systemd-container and
# the Debian mirror (first argument, else the first in /etc/apt/sources.list*);
# about a minute and 250 MB under /var/tmp, all of it removed at the end.
#
# The root gets a /dev of its own from systemd-nspawn: the host's /dev is
# never bound into it (removing the root would remove the machine's nodes).
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=run-in-systemd
# shellcheck source=tests/service/common.sh
source tests/service/common.sh

mirror=${1:-$(first_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d /var/tmp/cat9555-service.XXXXXX)
root=$work/root
nspawn_pid=""
pid1=""

in_container() { timeout 30 nsenter -t "$pid1" -a "$@"; }

# systemd-nspawn --keep-unit makes the cgroups payload and supervisor under
# this process's own, in the unified hierarchy and in systemd's named one,
# and leaves them behind.
remove_cgroups() {
  local target fstype options path sub
  while read -r target fstype options; do
    if [[ $fstype == cgroup2 ]]; then
      path=$(sed -n 's/^0:://p' /proc/self/cgroup)
    elif [[ ,$options, == *,name=systemd,* ]]; then
      path=$(sed -n 's/^[0-9]*:name=systemd://p' /proc/self/cgroup)
    else
      continue
    fi
    for sub in payload supervisor; do
      [[ -d $target$path/$sub ]] || continue
      find "$target$path/$sub" -depth -type d -exec rmdir {} + 2>/dev/null
      [[ -d $target$path/$sub ]] && say "could not remove the cgroup $target$path/$sub"
    done
  done < <(findmnt -rn -t cgroup,cgroup2 -o TARGET,FSTYPE,OPTIONS)
  return 0
}

cleanup() {
  local status=$?
  set +e
  if [[ -n $nspawn_pid ]]; then
    [[ -n $pid1 ]] && { in_container systemctl poweroff --no-block >/dev/null 2>&1 ||
      kill -s SIGRTMIN+4 "$pid1"; }
    for _ in $(seq 100); do
      kill -0 "$nspawn_pid" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$nspawn_pid" 2>/dev/null; then
      say "the container did not power off; stopping systemd-nspawn"
      kill -TERM "$nspawn_pid"
      sleep 2
      kill -KILL "$nspawn_pid" 2>/dev/null
    fi
    wait "$nspawn_pid" 2>/dev/null
  fi
  remove_cgroups
  remove_work "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a command (quietly) every 0.2 s for up to the given seconds.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 5))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

say "debootstrap from $mirror"
timeout 900 debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm \
  "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 20 "$work/debootstrap.log" >&2
  fail "debootstrap"
}

say "installing the program and its unit as make install does"
DESTDIR=$root timeout 600 make --no-print-directory install RUN_DIR=build/service PREFIX=/usr/local \
  >"$work/install.log" 2>&1 || {
  tail -n 20 "$work/install.log" >&2
  fail "make install"
}
unit=$root/usr/local/lib/systemd/system/cat9555.service
[[ -f $unit && -x $root/usr/local/bin/cat9555 ]] || fail "make install put no unit or program in the root"

say "booting the container"
SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 setsid systemd-nspawn -D "$root" --register=no --keep-unit \
  --private-network --system-call-filter=bpf -b </dev/null >"$work/console.log" 2>&1 &
nspawn_pid=$!
find_pid1() {
  local p
  for p in $(pgrep -P "$nspawn_pid"); do
    [[ $(cat "/proc/$p/comm" 2>/dev/null) == systemd ]] && pid1=$p && return 0
  done
  return 1
}
wait_for 20 find_pid1 || { tail -n 20 "$work/console.log" >&2; fail "no systemd in the container"; }
wait_for 60 in_container systemctl is-system-running --wait || true
state=$(in_container systemctl is-system-running || true)
[[ $state == running || $state == degraded ]] || fail "the container's systemd is $state"

in_container groupadd --system gpio
in_container groupadd --system i2c
journal() { in_container journalctl -t cat9555 -o cat --no-pager | grep -v '^lgpio-sim: ' || true; }
has_lines() { [[ $(journal | grep -c -x -F "$1") -ge $2 ]]; }

say "starting the unit"
in_container systemctl daemon-reload
in_container systemctl start cat9555
wait_for 15 has_lines "port 1:ff" 1 || {
  journal >&2
  fail "the program's lines did not reach the journal"
}
# The journal keeps each line without its trailing blank and carriage return.
expected=$'open pi gpiochip\ncfg_port0:0\ncfg_port1:ff\nport 1:0\nport 1:ff'
first=$(journal | head -n 5)
[[ $first == "$expected" ]] || fail "the journal starts"$'\n'"$first"$'\n'"not"$'\n'"$expected"
say "ok: the journal holds the program's first five lines"

say "crashing the program"
in_container systemctl kill -s SEGV cat9555
restarted() {
  [[ $(in_container systemctl show -p NRestarts --value cat9555) == 1 &&
    $(in_container systemctl show -p ActiveState --value cat9555) == active ]] &&
    has_lines "open pi gpiochip" 2
}
wait_for 15 restarted || {
  in_container systemctl status --no-pager cat9555 >&2
  fail "the unit is not back with NRestarts=1"
}
say "ok: back after SIGSEGV with NRestarts=1"

say "restarting on a Raspberry Pi 5's /proc/cpuinfo"
printf 'processor\t: 0\nHardware\t: BCM2835\nModel\t\t: Raspberry Pi 5 Model B Rev 1.0\n' \
  >"$root/etc/cat9555-test-cpuinfo"
mkdir -p "$root/etc/systemd/system/cat9555.service.d"
printf '[Service]\nBindReadOnlyPaths=/etc/cat9555-test-cpuinfo:/proc/cpuinfo\n' \
  >"$root/etc/systemd/system/cat9555.service.d/pi5.conf"
in_container systemctl daemon-reload
in_container systemctl restart cat9555
wait_for 15 has_lines "gpiochip4 open failed" 1 || {
  journal >&2
  fail "no 'gpiochip4 open failed' with a Pi 5's cpuinfo: the probe did not run"
}
say "ok: the probe read the Pi 5's cpuinfo and opened chip 4"
say "passed"
