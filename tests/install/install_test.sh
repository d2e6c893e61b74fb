#!/bin/bash
# `make install` and `make uninstall` as a user runs them, each case in a
# temporary directory of its own, under DESTDIR or (as root) in a mount
# namespace whose systemd unit directories are empty tmpfs mounts, so that
# nothing of the machine's is touched:
#
#   install_test.sh SOURCE_DIR BUILD_DIR CASE
#
#   refused-prefixes  an empty, relative, non-normalised or control-character
#                     PREFIX: one line, nothing configured, nothing installed
#   in-its-prefix     `cmake --install --prefix P` puts the unit under P and
#                     nothing in /etc/systemd/system (root)
#   only-its-own      each PREFIX of a table installed and uninstalled under
#                     DESTDIR leaves the root as it was: another install's
#                     files, a staged /etc/passwd and directories that were
#                     there stay, the ones the install made go
#   systemd-words     an install under a prefix systemd does not search is
#                     linked; only ANOTHER unit is warned about, at install
#                     and uninstall (root)
# Exit 77: skipped, with the reason on standard error.
set -euo pipefail

source_dir=$1
build_dir=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
skip() {
  echo "skipped: $*" >&2
  exit 77
}
need_root_namespace() {
  [[ $(id -u) == 0 ]] || skip "needs root, for a mount namespace of its own"
  unshare -m true 2>/dev/null || skip "unshare -m is not allowed here"
}
# A listing of every path under a root, with its kind.
listing() { (cd "$1" && find . -mindepth 1 -printf '%y %p\n' | LC_ALL=C sort); }
# `make install` or `make uninstall` of the source tree, the program built in
# the case's own directory.
run_make() { make -s -C "$source_dir" RUN_DIR="$work/run" "$@"; }

# The mount namespace's systemd directories: empty, and systemd looks as if
# it were not running, so that systemctl works on the files alone.
in_namespace() {
  local script=$1
  shift
  unshare -m bash -euo pipefail -c '
    mount --make-rprivate /
    for dir in /etc/systemd/system /usr/local/lib/systemd/system /usr/lib/systemd/system \
      /lib/systemd/system /run/systemd; do
      if [[ -d $dir ]]; then mount -t tmpfs cat9555-test "$dir"; fi
    done
    '"$script" "$@"
}

case $case_name in
refused-prefixes)
  prefixes=("" "opt/cat9555" "/opt//cat9555" "/opt/cat9555/" "//opt" "/opt/./cat9555"
    "/opt/../cat9555" "/opt/cat9555/.." $'/opt/cat\n9555' $'/opt/cat\t9555' $'/opt/\e[31m')
  for prefix in "${prefixes[@]}"; do
    shown=$(printf '%q' "$prefix")
    for how in "make install" "make uninstall" "tools/uninstall.sh"; do
      status=0
      if [[ $how == tools/* ]]; then
        DESTDIR=$work/root "$source_dir/tools/uninstall.sh" "$prefix" 2>"$work/err" || status=$?
      else
        run_make "${how#make }" PREFIX="$prefix" DESTDIR="$work/root" 2>"$work/err" || status=$?
      fi
      [[ $status != 0 ]] || fail "$how PREFIX=$shown: exit status 0"
      # make's own "*** [...] Error 2" is the one line more.
      said=$(grep -v '^make\(\[[0-9]*\]\)\{0,1\}: \*\*\*' "$work/err" || true)
      [[ $(wc -l <<<"$said") == 1 && $said == "${how#tools/}: PREFIX "*"; nothing done" ]] ||
        [[ $how == tools/* && $said == "make uninstall: PREFIX "*"; nothing done" ]] ||
        fail "$how PREFIX=$shown said:"$'\n'"$(cat "$work/err")"
      [[ ! -e $work/root && ! -e $work/run ]] || fail "$how PREFIX=$shown did something"
    done
  done
  echo "ok: ${#prefixes[@]} prefixes refused by make install, make uninstall and tools/uninstall.sh"
  ;;

in-its-prefix)
  need_root_namespace
  prefix=$work/prefix
  in_namespace '
    cmake --install "$0" --prefix "$1" --component cat9555 >"$2/install.log" 2>&1
    listing=$(ls -A /etc/systemd/system)
    [[ -z $listing ]] || { echo "FAILED: /etc/systemd/system has $listing" >&2; exit 1; }
  ' "$build_dir" "$prefix" "$work" || fail "cmake --install --prefix $prefix"$'\n'"$(tail -5 "$work/install.log")"
  unit=$prefix/lib/systemd/system/cat9555.service
  [[ -f $unit ]] || fail "no unit at $unit"
  grep -qx "ExecStart=$prefix/bin/cat9555" "$unit" || fail "the unit does not run $prefix/bin/cat9555"
  echo "ok: cmake --install --prefix P: the unit in P/lib/systemd/system, /etc/systemd/system empty"
  ;;

only-its-own)
  for prefix in /opt/cat9555 / "/opt/cat 9555" /usr/local; do
    root=$work/root
    rm -rf "$root"
    # Another install's program, a staged passwd, a directory that was there.
    mkdir -p "$root/usr/local/bin" "$root/etc" "$root/opt/other" "$root/usr/local/share/man/man1"
    echo "another install" >"$root/usr/local/bin/cat9555-other"
    echo "root:x:0:0::/root:/bin/sh" >"$root/etc/passwd"
    [[ $prefix == /usr/local ]] || echo "another install" >"$root/usr/local/bin/cat9555"
    before=$(listing "$root")
    run_make install PREFIX="$prefix" DESTDIR="$root" >"$work/install.log" 2>&1 ||
      fail "make install PREFIX='$prefix'"$'\n'"$(tail -5 "$work/install.log")"
    base=${prefix%/}
    [[ -x $root$base/bin/cat9555 && -f $root$base/lib/systemd/system/cat9555.service ]] ||
      fail "make install PREFIX='$prefix' did not install under the prefix:"$'\n'"$(listing "$root")"
    run_make uninstall PREFIX="$prefix" DESTDIR="$root" >"$work/uninstall.log" 2>&1 ||
      fail "make uninstall PREFIX='$prefix'"$'\n'"$(cat "$work/uninstall.log")"
    after=$(listing "$root")
    [[ $after == "$before" ]] || fail "make uninstall PREFIX='$prefix' left the root changed:"$'\n'"$(
      diff <(echo "$before") <(echo "$after"))"
  done
  status=0
  run_make uninstall PREFIX=/opt/cat9555 DESTDIR="$root" 2>"$work/err" || status=$?
  [[ $status != 0 ]] && grep -q "^make uninstall: no record of an install under /opt/cat9555" "$work/err" ||
    fail "make uninstall with nothing installed: status $status, $(cat "$work/err")"
  echo "ok: make install and make uninstall leave the root as it was, for 4 prefixes"
  ;;

systemd-words)
  need_root_namespace
  command -v systemctl >/dev/null || skip "no systemctl"
  prefix=$work/prefix
  unit=$prefix/lib/systemd/system/cat9555.service
  other=/usr/local/lib/systemd/system/cat9555.service
  export SYSTEMD_OFFLINE=1
  in_namespace '
    work=$0 unit=$1 other=$2
    make -s -C "$3" RUN_DIR="$work/run" install PREFIX="$work/prefix" >"$work/1.log" 2>&1
    if grep "another unit" "$work/1.log" >&2; then echo "FAILED: warned of its own unit" >&2; exit 1; fi
    [[ $(readlink /etc/systemd/system/cat9555.service) == "$unit" ]] ||
      { echo "FAILED: the unit is not linked" >&2; ls -l /etc/systemd/system >&2; exit 1; }
    mkdir -p "${other%/*}"
    cp "$unit" "$other"
    make -s -C "$3" RUN_DIR="$work/run" install PREFIX="$work/prefix" >"$work/2.log" 2>&1
    grep -q "^make install: another unit is installed, $other;" "$work/2.log" ||
      { echo "FAILED: not warned of $other" >&2; cat "$work/2.log" >&2; exit 1; }
    if grep "another unit is installed, /etc" "$work/2.log" >&2; then
      echo "FAILED: warned of its own link" >&2; exit 1
    fi
    make -s -C "$3" RUN_DIR="$work/run" uninstall PREFIX="$work/prefix" >"$work/3.log" 2>&1
    grep -q "^make uninstall: another unit remains, $other " "$work/3.log" ||
      { echo "FAILED: not told that $other remains" >&2; cat "$work/3.log" >&2; exit 1; }
    listing=$(ls -A /etc/systemd/system)
    [[ -z $listing ]] || { echo "FAILED: /etc/systemd/system keeps $listing" >&2; exit 1; }
    [[ ! -e $work/prefix ]] || { echo "FAILED: $work/prefix is left" >&2; exit 1; }
  ' "$work" "$unit" "$other" "$source_dir" || fail "make install and uninstall under $prefix"
  echo "ok: linked, warned of another unit only, at install and at uninstall"
  ;;

*)
  fail "no case $case_name"
  ;;
esac
