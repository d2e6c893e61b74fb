#!/bin/sh
# `make install`: installs the build's program, check, manuals, unit and
# copyright under PREFIX (DESTDIR stages it elsewhere), and keeps with the
# install the record its uninstall goes by: CMake's install manifest and
# the directories the install made, in PREFIX/share/cat9555. Under a prefix
# systemd does not search (other than /usr and /usr/local) the unit is
# linked into /etc/systemd/system the systemd way (`systemctl link`);
# systemd, when it runs, is told.
#
#   tools/install.sh BUILD_DIR PREFIX
set -eu

tools=$(dirname "$0")
. "$tools/prefix.sh"
check_prefix "make install" "$2" || exit 2
build=$1
prefix=$2
base=$(prefix_base "$prefix")
root=${DESTDIR:-}
record=$base/share/cat9555
unit=$base/lib/systemd/system/cat9555.service

# The directories this install makes: those of a staged install that are
# not there yet, and the record's own; with those an earlier install over
# this prefix made (its record is replaced).
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage/root cmake --install "$build" --prefix "$prefix" --component cat9555 \
  >"$stage/log" 2>&1 || {
  cat "$stage/log" >&2
  echo "make install: could not stage the install" >&2
  exit 1
}
{
  (cd "$stage/root" && find . -mindepth 1 -type d | sed 's/^\.//')
  echo "$record"
} | sort -u | while IFS= read -r dir; do
  [ -d "$root$dir" ] || printf '%s\n' "$dir"
done >"$stage/made"
if [ -f "$root$record/made_directories.txt" ]; then
  cat "$root$record/made_directories.txt" >>"$stage/made"
fi
# The files an earlier install put there stay on the record too.
: >"$stage/earlier"
if [ -f "$root$record/install_manifest.txt" ]; then
  cp "$root$record/install_manifest.txt" "$stage/earlier"
fi

cmake --install "$build" --prefix "$prefix" --component cat9555
mkdir -p "$root$record"
# CMake's manifest names the installed files without DESTDIR, one a line.
{
  sed '$a\' "$build/install_manifest_cat9555.txt"
  cat "$stage/earlier"
} | sort -u >"$root$record/install_manifest.txt"
sort -u "$stage/made" >"$root$record/made_directories.txt"
echo "-- Recorded: $root$record/install_manifest.txt, made_directories.txt"

if [ -z "$root" ] && command -v systemctl >/dev/null; then
  case $prefix in
  /usr | /usr/local) ;;
  *) systemctl link "$unit" || echo "make install: systemctl link $unit failed;" \
    "systemd does not find the unit under $prefix" >&2 ;;
  esac
fi
"$tools/tell-systemd.sh" installed "$unit"
