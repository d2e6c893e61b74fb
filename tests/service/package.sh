#!/usr/bin/env bash
# The Debian package and `make install` on a fresh Debian 12 root, booted
# under systemd-nspawn with the build tools and lintian, the source tree
# copied in (without build/). Checks that
#   - `make package` builds it and `apt install ./build/package/*.deb`
#     installs it; lintian reports no error or warning; it holds the
#     manual page and the copyright; it makes the groups gpio and i2c,
#     which plain Debian lacks; systemd knows the unit at once and
#     has not enabled or started it; `cat9555 --help` runs;
#   - enabled and started, `apt remove` stops it and leaves no unit, and
#     `apt purge` no link;
#   - `make install PREFIX=/opt/cat9555` puts the unit under the prefix and
#     links it where systemd finds it (`systemctl enable --now cat9555` works), and `make uninstall
#     PREFIX=/opt/cat9555` leaves no file of the install.
# Run as root from the source tree; needs debootstrap, systemd-container and
# the Debian mirror (first argument, else the first in /etc/apt/sources.list*);
# about five minutes and 700 MB under /var/tmp, all of it removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=package
# shellcheck source=tests/service/common.sh
source tests/service/common.sh

mirror=${1:-$(first_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}

start_systemd_root package "$mirror"
# The tools in a second step: debootstrap cannot configure all of lintian's
# dependencies in its own order. systemd-nspawn gives apt a /dev and /proc
# of the root's own, on the host's network.
say "installing the build tools and lintian in the root"
timeout 1200 systemd-nspawn -q -D "$root" --register=no --keep-unit </dev/null \
  sh -c 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    g++ cmake make dpkg-dev file lintian man-db' >"$work/apt-tools.log" 2>&1 || {
  tail -n 20 "$work/apt-tools.log" >&2
  fail "apt-get install of the build tools"
}
mkdir -p "$root/src/cat9555"
tar -c --exclude=./build --exclude=./.git . | tar -x -C "$root/src/cat9555"

say "booting the container"
boot_container "$root" "$work/console.log"

# A shell command in the source tree, as root with a plain environment.
in_tree() {
  in_container_for 900 env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    sh -c "cd /src/cat9555 && $1"
}
# Files named after the program anywhere but the source tree.
leftovers() {
  in_container find / -xdev \( -path /src -o -path /proc -o -path /sys \) -prune -o \
    -name '*cat9555*' -print
}
unit_state() { in_container systemctl show -p "$1" --value cat9555.service; }

say "make package"
in_tree "make package" >"$work/package.log" 2>&1 || {
  tail -n 20 "$work/package.log" >&2
  fail "make package"
}
deb=$(cd "$root/src/cat9555" && echo build/package/cat9555_*.deb)
contents=$(in_tree "dpkg-deb -c $deb")
say "$deb holds:"$'\n'"$(awk '!/\/$/ { print "  " $NF }' <<<"$contents")"
for file in ./usr/share/man/man1/cat9555.1.gz ./usr/share/man/man1/cat9555-check.1.gz \
  ./usr/share/doc/cat9555/copyright ./usr/bin/cat9555 ./usr/bin/cat9555-check \
  ./usr/lib/systemd/system/cat9555.service ./usr/lib/sysusers.d/cat9555.conf \
  ./usr/lib/udev/rules.d/60-cat9555.rules; do
  grep -q " $file\$" <<<"$contents" || fail "the package holds no $file"
done
depends=$(in_tree "dpkg-deb -f $deb Depends")
say "Depends: $depends"
grep -q lgpio <<<"$depends" && fail "off the Pi the package depends on lgpio: $depends"

lintian_out=$(in_tree "lintian $deb 2>&1" | grep -v '^running with root privileges' || true)
say "lintian: ${lintian_out:-nothing to report}"
grep -E '^[EW]: ' <<<"$lintian_out" && fail "lintian reports errors or warnings"
say "ok: lintian reports no error or warning; the package holds the manual page and the copyright"

in_tree "apt install -y ./$deb" >"$work/apt-install.log" 2>&1 || {
  tail -n 20 "$work/apt-install.log" >&2
  fail "apt install ./$deb"
}
[[ $(unit_state LoadState) == loaded ]] || fail "systemd does not know the unit after the install"
[[ $(unit_state UnitFileState) == disabled && $(unit_state ActiveState) == inactive ]] ||
  fail "the package enabled or started the service: $(unit_state UnitFileState), $(unit_state ActiveState)"
for page in cat9555 cat9555-check; do
  warnings=$(in_tree "MANWIDTH=80 man --warnings -l /usr/share/man/man1/$page.1.gz 2>&1 >/dev/null")
  [[ -z $warnings ]] || fail "man --warnings on $page(1): $warnings"
done
in_tree "cat9555 --help" | grep -q '^Usage: cat9555' || fail "cat9555 --help"
# Plain Debian has neither group: the package's postinst made them.
in_container getent group gpio i2c >/dev/null || fail "apt install did not make the groups gpio and i2c"
say "ok: apt install; the groups gpio and i2c made; systemd knows the unit, neither enabled nor started; the manuals render"

in_container systemctl enable --now cat9555 >/dev/null 2>&1 || fail "systemctl enable --now cat9555"
wait_for 10 test "$(unit_state ActiveState)" = active || fail "the service did not start"
in_tree "apt remove -y cat9555" >"$work/apt-remove.log" 2>&1 || fail "apt remove cat9555"
[[ $(unit_state ActiveState) == inactive ]] || fail "apt remove left the service $(unit_state ActiveState)"
[[ $(unit_state LoadState) == not-found ]] || fail "systemd still has the unit: $(unit_state LoadState)"
[[ -z $(in_container find / -xdev \( -path /src -o -path /proc \) -prune -o -name cat9555.service -type f -print) ]] ||
  fail "apt remove left a unit file"
in_tree "apt purge -y cat9555" >"$work/apt-purge.log" 2>&1 || fail "apt purge cat9555"
left=$(leftovers)
[[ -z $left ]] || fail "apt purge left"$'\n'"$left"
say "ok: apt remove stopped the service and left no unit; apt purge left nothing"

in_tree "make install PREFIX=/opt/cat9555" >"$work/install.log" 2>&1 || {
  tail -n 20 "$work/install.log" >&2
  fail "make install PREFIX=/opt/cat9555"
}
in_container systemctl enable --now cat9555 || fail "systemctl enable --now cat9555 after make install"
wait_for 10 test "$(unit_state ActiveState)" = active || fail "the installed service did not start"
grep -qx 'ExecStart=/opt/cat9555/bin/cat9555' "$root/opt/cat9555/lib/systemd/system/cat9555.service" ||
  fail "the unit in /opt/cat9555/lib/systemd/system does not name /opt/cat9555/bin/cat9555"
[[ $(readlink "$root/etc/systemd/system/cat9555.service") == /opt/cat9555/lib/systemd/system/cat9555.service ]] ||
  fail "the unit is not linked into /etc/systemd/system"
# This start's lines only: the package's service printed the same before.
printed() {
  in_container journalctl "_SYSTEMD_INVOCATION_ID=$(unit_state InvocationID)" -o cat --no-pager |
    grep -q '^cfg_port1:ff'
}
wait_for 15 printed || fail "the program under /opt/cat9555 printed nothing to the journal"
say "ok: make install PREFIX=/opt/cat9555; systemctl enable --now cat9555 runs it"
in_tree "make uninstall PREFIX=/opt/cat9555" >"$work/uninstall.log" 2>&1 || {
  tail -n 20 "$work/uninstall.log" >&2
  fail "make uninstall PREFIX=/opt/cat9555"
}
say "make uninstall:"$'\n'"$(grep '^removed ' "$work/uninstall.log" | sed 's/^/  /')"
left=$(leftovers)
[[ -z $left ]] || fail "make uninstall left"$'\n'"$left"
[[ -e $root/opt/cat9555 ]] && fail "make uninstall left /opt/cat9555"
[[ $(unit_state LoadState) == not-found && $(unit_state ActiveState) == inactive ]] ||
  fail "after make uninstall systemd has the unit $(unit_state LoadState), $(unit_state ActiveState)"
say "ok: make uninstall PREFIX=/opt/cat9555 stopped the service and left no file of the install"
say "passed"
