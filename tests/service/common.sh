# What the service scripts share: their messages, the machine's Debian
# mirror, and the removal of their work directory. Sourced, with `tool`
# set to the script's name for its messages.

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
