# What the service scripts share: their messages, the machine's Debian
# mirror, the removal of their work directory, and a root booted under
# systemd-nspawn. Sourced, with `tool` set to the script's name for its
# messages.

say() { echo "$tool: $*" >&2; }
fail() {
  say "FAILED: $*"
  exit 1
}

# The first mirror of the machine's own apt sources, deb822 or one-line.
first_mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    sed -n -e 's/^URIs: *\([^ ]*\).*/\1/p' \
      -e 's/^deb  *\(\[[^]]*\]  *\)\{0,1\}\([a-z]*:[^ ]*\).*/\2/p' "$file"
  done | sed -n 1p
}

# Removes the work directory, but never while anything is still mounted
# under it: rm would go into that mount.
remove_work() {
  local work=$1
  if findmnt -rn -o TARGET | grep -q "^$work"; then
    say "mounts are left under $work; not removing it"
  else
    rm -rf --one-file-system "$work"
  fi
}

# A root booted under systemd-nspawn: its systemd-nspawn and its systemd.
nspawn_pid=""
pid1=""

# The work directory of a script that boots a root: WORK, made by
# start_systemd_root; the root itself is $work/root.
work=""
root=""

# Whatever happens, the container is powered off and its work directory
# and cgroups removed.
cleanup_systemd_root() {
  local status=$?
  set +e
  stop_container
  remove_cgroups
  [[ -n $work ]] && remove_work "$work"
  exit "$status"
}

# A fresh work directory /var/tmp/cat9555-NAME.XXXXXX with a Debian 12
# minbase root and systemd in it, from MIRROR; removed again at exit.
start_systemd_root() {
  local name=$1 mirror=$2
  work=$(mktemp -d "/var/tmp/cat9555-$name.XXXXXX")
  root=$work/root
  trap cleanup_systemd_root EXIT
  trap 'exit 130' INT TERM
  say "debootstrap from $mirror"
  timeout 900 debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm \
    "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log" >&2
    fail "debootstrap"
  }
}

# A command in the booted root: in_container CMD..., or in_container_for
# SECONDS CMD... for one that takes longer than 30 s.
in_container() { timeout 30 nsenter -t "$pid1" -a "$@"; }
in_container_for() {
  local seconds=$1
  shift
  timeout "$seconds" nsenter -t "$pid1" -a "$@"
}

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

# Boots ROOT with systemd-nspawn (its own /dev, no network), its console
# into LOG, and waits for its systemd to be up.
boot_container() {
  local root=$1 log=$2
  SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 setsid systemd-nspawn -D "$root" --register=no --keep-unit \
    --private-network --system-call-filter=bpf -b </dev/null >"$log" 2>&1 &
  nspawn_pid=$!
  wait_for 20 find_pid1 || { tail -n 20 "$log" >&2; fail "no systemd in the container"; }
  wait_for 60 in_container systemctl is-system-running --wait || true
  local state
  state=$(in_container systemctl is-system-running || true)
  [[ $state == running || $state == degraded ]] || fail "the container's systemd is $state"
}
find_pid1() {
  local p
  for p in $(pgrep -P "$nspawn_pid"); do
    [[ $(cat "/proc/$p/comm" 2>/dev/null) == systemd ]] && pid1=$p && return 0
  done
  return 1
}

# Powers the container off (kills systemd-nspawn if it will not go), if one
# was started.
stop_container() {
  [[ -n $nspawn_pid ]] || return 0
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
  return 0
}
