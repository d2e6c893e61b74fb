# The prefix `make install` and `make uninstall` work under, checked before
# anything is done: an absolute, normalised path without a control
# character, so that the install and its uninstall name the same files and
# no list of them can be split or bent. Sourced; `check_prefix WHAT PREFIX`
# says what is wrong in one line on standard error ("make install: ...")
# and returns 1.

check_prefix() {
  what=$1
  prefix=$2
  why=""
  case $prefix in
  "") why="is empty" ;;
  *[[:cntrl:]]*) why="has a control character" ;;
  /) ;;
  //* | *//* | */ | */./* | */. | */../* | */..) why="is not normalised (no //, . or .. in it, no / at its end)" ;;
  /*) ;;
  *) why="is not an absolute path" ;;
  esac
  [ -z "$why" ] && return 0
  shown=$(printf '%s' "$prefix" | tr '[:cntrl:]' '?')
  echo "$what: PREFIX '$shown' $why; nothing done" >&2
  return 1
}

# The prefix with no / at its end ("" for /), for joining paths.
prefix_base() {
  case $1 in
  /) printf '' ;;
  *) printf '%s' "$1" ;;
  esac
}
