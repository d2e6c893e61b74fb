#!/usr/bin/env bash
# The systemd unit under a real systemd: boots a fresh Debian 12 root in
# systemd-nspawn, installs the program (on the simulated board) and its unit
# there as `make install` does, and checks that
#   - the install made the groups gpio and i2c, which plain Debian lacks;
#   - the unit starts and stays active, no restart (no 216/GROUP), its
#     process in both groups, and the program's first lines reach the journal;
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
for file in /usr/local/lib/sysusers.d/cat9555.conf /usr/local/lib/udev/rules.d/60-cat9555.rules; do
  [[ -f $root$file ]] || fail "make install put no $file in the root"
done

say "booting the container"
boot_container "$root" "$work/console.log"

# Plain Debian has neither group: the install made them, in the root.
gid() { in_container getent group "$1" | cut -d: -f3; }
gpio_gid=$(gid gpio)
i2c_gid=$(gid i2c)
[[ -n $gpio_gid && -n $i2c_gid ]] || fail "make install did not make the groups gpio and i2c"
say "ok: make install made the groups gpio ($gpio_gid) and i2c ($i2c_gid)"
journal() { in_container journalctl -t cat9555 -o cat --no-pager | grep -v '^lgpio-sim: ' || true; }
has_lines() { [[ $(journal | grep -c -x -F "$1") -ge $2 ]]; }

say "starting the unit"
in_container systemctl daemon-reload
in_container systemctl start cat9555
wait_for 15 has_lines "port 1:ff" 1 || {
  journal >&2
  in_container systemctl status --no-pager cat9555 >&2 || true
  fail "the program's lines did not reach the journal"
}
# Still the first start a few seconds on: a unit whose groups are missing
# fails with 216/GROUP and is restarted every 2 s.
sleep 5
show() { in_container systemctl show -p "$1" --value cat9555; }
state="ActiveState=$(show ActiveState) SubState=$(show SubState) NRestarts=$(show NRestarts) ExecMainStatus=$(show ExecMainStatus)"
[[ $state == "ActiveState=active SubState=running NRestarts=0 ExecMainStatus=0" ]] ||
  fail "the unit is not running since its first start: $state"
pid=$(show MainPID)
groups=$(in_container sed -n 's/^Groups:[[:space:]]*//p' "/proc/$pid/status")
uid=$(in_container stat -c %u "/proc/$pid")
say "$state; its process $pid runs as uid $uid (the unit's own user, UID=$(show UID)) with the groups $groups"
[[ " $groups " == *" $gpio_gid "* && " $groups " == *" $i2c_gid "* ]] ||
  fail "the program's process is not in both groups gpio ($gpio_gid) and i2c ($i2c_gid): $groups"
[[ $uid != 0 && $uid == "$(show UID)" ]] || fail "the program runs as uid $uid"
say "ok: the unit starts and stays active, as its own user in gpio and i2c"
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

# What the groups spare it: without i2c, as on plain Debian before the
# install made it, systemd cannot start the program at all.
say "removing the group i2c"
in_container groupdel i2c
in_container systemctl restart cat9555 || true
refused() { [[ $(show ExecMainStatus) == 216 ]]; }
wait_for 15 refused || fail "without the group i2c the unit did not fail with 216/GROUP: $(show ExecMainStatus)"
say "ok: without the group i2c it fails with status=216/GROUP, ActiveState=$(show ActiveState)"
say "passed"
