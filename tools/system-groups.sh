#!/bin/sh
# After `make install`: the groups gpio and i2c made where they are missing,
# as the installed cat9555.conf (sysusers.d) says, and the GPIO chips and I2C
# adapters already there given to them by the installed udev rule.
#
#   tools/system-groups.sh PREFIX
#
# systemd-sysusers and udev find the files under /usr and /usr/local; under
# any other prefix the sysusers.d file is handed over by its path, and the
# udev rule is not read (Raspberry Pi OS's own rules give the nodes to the
# groups there).
#
# A DESTDIR that is a whole system (it has an /etc/group) gets its groups in
# that root; a staging directory is left alone, and so is udev.
set -eu

root=${DESTDIR:-}
[ -z "$root" ] || [ -e "$root/etc/group" ] || exit 0
case ${1:-/usr/local} in
/usr | /usr/local) conf=cat9555.conf ;;
/) conf=/lib/sysusers.d/cat9555.conf ;;
*) conf=$1/lib/sysusers.d/cat9555.conf ;;
esac

if command -v systemd-sysusers >/dev/null 2>&1; then
  systemd-sysusers ${root:+--root="$root"} "$conf"
else
  # No systemd (a chroot, a container): the same two groups, by hand.
  for group in gpio i2c; do
    grep -q "^$group:" "$root/etc/group" && continue
    groupadd ${root:+--prefix "$root"} --system "$group"
    echo "make install: made the system group $group" >&2
  done
fi

if [ -z "$root" ] && [ -e /run/udev/control ] && command -v udevadm >/dev/null 2>&1; then
  udevadm control --reload
  udevadm trigger --action=change --subsystem-match=gpio --subsystem-match=i2c-dev
fi
exit 0
