#!/bin/sh
# Tells a running systemd about the unit `make install` or `make uninstall`
# put in place or took away, and warns when another cat9555.service on
# systemd's path would win over the one installed (or be left in its place):
# another, never UNIT itself nor a link to it.
#
#   tools/tell-systemd.sh installed|removing|removed UNIT
#
# Nothing is done under DESTDIR (a staged install, another root).
set -eu

what=$1
unit=$2
[ -z "${DESTDIR:-}" ] || exit 0
running=false
[ -d /run/systemd/system ] && running=true

# systemd's unit directories, first the one that wins.
others() {
  for dir in /etc/systemd/system /run/systemd/system /usr/local/lib/systemd/system \
    /usr/lib/systemd/system /lib/systemd/system; do
    file=$dir/cat9555.service
    [ -e "$file" ] || continue
    [ "$file" = "$unit" ] && continue
    # /lib is /usr/lib on a merged /usr.
    [ "$file" -ef "$unit" ] && continue
    echo "$file"
  done
}

case $what in
installed)
  if $running; then systemctl daemon-reload; fi
  for file in $(others); do
    echo "make install: another unit is installed, $file; systemd uses the first of" \
      "/etc/systemd/system, /usr/local/lib/systemd/system and /usr/lib/systemd/system" \
      "(systemctl cat cat9555 shows which)" >&2
  done
  ;;
removing)
  command -v systemctl >/dev/null || exit 0
  # The links `systemctl enable` made go with the unit; a running service
  # stops. Offline (a chroot) systemctl still removes the links.
  if $running; then
    systemctl disable --now cat9555.service >/dev/null 2>&1 || true
  else
    systemctl disable cat9555.service >/dev/null 2>&1 || true
  fi
  ;;
removed)
  if $running; then systemctl daemon-reload; fi
  for file in $(others); do
    echo "make uninstall: another unit remains, $file (systemctl cat cat9555)" >&2
  done
  ;;
*)
  echo "usage: $0 installed|removing|removed UNIT" >&2
  exit 2
  ;;
esac
