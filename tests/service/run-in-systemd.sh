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

start_systemd_root service "$mirror"

say "installing the program and its unit as make install does"
DESTDIR=$root timeout 600 make --no-print-directory install RUN_DIR=build/service PREFIX=/usr/local \
  >"$work/install.log" 2>&1 || {
  tail -n 20 "$work/install.log" >&2
  fail "make install"
}
unit=$root/usr/local/lib/systemd/system/cat9555.service
[[ -f $unit && -x $root/usr/local/bin/cat9555 ]] || fail "make install put no unit or program in the root"

say "booting the container"
boot_container "$root" "$work/console.log"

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
