#!/bin/sh
# `make uninstall`: removes exactly what `make install` installs for the
# prefix. The install is made again into a fresh staging directory, and each
# file it holds is removed from DESTDIR (or /); then the directories that are
# the program's own, now empty: cat9555's under share/doc, and under a prefix
# other than /usr and /usr/local every directory of the install up to the
# prefix itself. systemd stops and disables the service first, and is told
# after.
#
#   tools/uninstall.sh BUILD_DIR PREFIX
set -eu

build=$1
prefix=$(printf %s "$2" | sed "s:/*$::")
root=${DESTDIR:-}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --component cat9555 >"$stage.log" 2>&1 || {
  cat "$stage.log" >&2
  rm -f "$stage.log"
  echo "make uninstall: could not list what make install installs" >&2
  exit 1
}
rm -f "$stage.log"

unit=$(cd "$stage" && find . -name cat9555.service | sed 's/^\.//')
[ -n "$unit" ] && [ -e "$root$unit" ] && tools/tell-systemd.sh removing "$unit"

(cd "$stage" && find . ! -type d | sed 's/^\.//') | while read -r file; do
  if [ -e "$root$file" ] || [ -L "$root$file" ]; then
    rm -f "$root$file"
    echo "removed $root$file"
  fi
done

own_prefix=true
case $prefix in
/usr | /usr/ | /usr/local | /usr/local/) own_prefix=false ;;
esac
# Deepest first.
(cd "$stage" && find . -mindepth 1 -type d | sed 's/^\.//' | sort -r) | while read -r dir; do
  case $dir in
  */cat9555) ;;
  "$prefix"/*) $own_prefix || continue ;;
  *) continue ;;
  esac
  [ -d "$root$dir" ] && rmdir "$root$dir" 2>/dev/null && echo "removed $root$dir/"
done
if $own_prefix && [ -d "$root$prefix" ]; then
  rmdir "$root$prefix" 2>/dev/null && echo "removed $root$prefix/"
fi

[ -n "$unit" ] && tools/tell-systemd.sh removed "$unit"
exit 0
