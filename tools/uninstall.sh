#!/bin/sh
# `make uninstall`: removes exactly what `make install` recorded under the
# prefix (PREFIX/share/cat9555: CMake's install manifest and the
# directories the install made), under DESTDIR if set: each recorded file
# under the prefix, then the record, then each directory the install made,
# deepest first, where it is empty. Nothing else is touched: not another
# install's files, not a package's. systemd stops and disables the service
# first (which takes away the link `make install` made for a prefix systemd
# does not search), and is told after.
#
#   tools/uninstall.sh PREFIX
set -eu

tools=$(dirname "$0")
. "$tools/prefix.sh"
check_prefix "make uninstall" "${1-}" || exit 2
prefix=$1
base=$(prefix_base "$prefix")
root=${DESTDIR:-}
record=$base/share/cat9555
manifest=$root$record/install_manifest.txt
made=$root$record/made_directories.txt
unit=$base/lib/systemd/system/cat9555.service

if [ ! -f "$manifest" ] || [ ! -f "$made" ]; then
  echo "make uninstall: no record of an install under $prefix ($manifest); nothing removed" >&2
  exit 1
fi

if grep -qxF "$unit" "$manifest" && [ -e "$root$unit" ]; then
  "$tools/tell-systemd.sh" removing "$unit"
fi

while IFS= read -r file; do
  case $file in
  "$base"/*) ;;
  *) continue ;;  # not under the prefix: never this install's
  esac
  if [ -L "$root$file" ] || { [ -e "$root$file" ] && [ ! -d "$root$file" ]; }; then
    rm -f "$root$file"
    echo "removed $root$file"
  fi
done <"$manifest"

# The link `systemctl link` made, where systemctl could not take it away.
link=/etc/systemd/system/cat9555.service
if [ -z "$root" ] && [ -L "$link" ] && [ "$(readlink "$link")" = "$unit" ]; then
  rm -f "$link"
  echo "removed $link"
fi

dirs=$(sort -r "$made")
rm -f "$manifest" "$made"
echo "removed $manifest"
echo "removed $made"
# Deepest first; a directory that holds anything else stays.
printf '%s\n' "$dirs" | while IFS= read -r dir; do
  if [ -n "$dir" ] && [ -d "$root$dir" ] && rmdir "$root$dir" 2>/dev/null; then
    echo "removed $root$dir/"
  fi
done

"$tools/tell-systemd.sh" removed "$unit"
exit 0
